import QtQuick
import Glimmora

// Nothing to show: the state's reason and the way to the settings. A playlist that became empty (favourites
// only, nothing liked) leaves its last picture behind: on its dark backdrop the panel reads on any picture.
Item {
    id: empty

    required property SlideShowScreenState show

    Rectangle {
        objectName: "emptyBackdrop"
        anchors.centerIn: emptyPanel
        width: emptyPanel.width + 48
        height: emptyPanel.height + 48
        radius: 16
        color: Theme.overlayPanel
    }

    Column {
        id: emptyPanel

        objectName: "emptyPanel"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 560)
        spacing: 18

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "photo_library"
            size: Math.min(96, empty.height / 5)
            opacity: 0.25
        }
        Text {
            objectName: "emptyText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: empty.show.reload.statusMessage !== "" ? empty.show.reload.statusMessage : "Nincsenek képek a beállított forrásban."
            color: Theme.softText
            font.pixelSize: 18
        }
        PrimaryButton {
            focusPolicy: Qt.NoFocus // qmllint disable property type
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Beállítások megnyitása"
            icon.source: "qrc:/qt/qml/Glimmora/icons/settings.svg"
            onClicked: empty.show.openSettings()
        }
    }
}
