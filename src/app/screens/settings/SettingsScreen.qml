import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Glimmora

// The settings page over the slideshow. Its panels come with the settings screen; for now it is the frame.
Page {
    id: page

    required property SettingsService settingsService
    required property GoogleAuthService authService
    required property GooglePhotosService photosService

    // Asks the owner to take the page off the stack.
    signal closeRequested

    objectName: "settingsScreen"
    focus: true
    background: Rectangle {
        color: Theme.background
    }

    header: ToolBar {
        Material.background: Theme.surface

        Row {
            anchors.fill: parent
            spacing: 8

            ToolButton {
                objectName: "backButton"
                icon.source: "qrc:/qt/qml/Glimmora/icons/arrow_back.svg"
                onClicked: page.closeRequested()
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: "Glimmora Beállítások"
                font.pixelSize: 20
                font.bold: true
            }
        }
        ToolButton {
            anchors.right: parent.right
            anchors.rightMargin: 8
            text: "Mentés"
            icon.source: "qrc:/qt/qml/Glimmora/icons/check.svg"
            onClicked: page.closeRequested()
        }
    }

    Keys.onEscapePressed: page.closeRequested()
}
