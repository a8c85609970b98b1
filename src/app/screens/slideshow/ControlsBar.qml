import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Glimmora

// Previous, play or pause, next: a rounded bar at the bottom right.
Rectangle {
    id: toolbar

    required property SlideShowScreenState show

    objectName: "toolbar"
    width: toolRow.implicitWidth + 12
    height: toolRow.implicitHeight + 8
    radius: height / 2
    color: Theme.overlayPanel

    RowLayout {
        id: toolRow

        anchors.centerIn: parent
        spacing: 2

        RoundButton {
            objectName: "skipPreviousButton"
            focusPolicy: Qt.NoFocus // qmllint disable property type
            icon.source: "qrc:/qt/qml/Glimmora/icons/skip_previous.svg"
            flat: true
            ToolTip.visible: hovered
            ToolTip.text: "Előző kép [←]"
            onClicked: toolbar.show.playback.manualPrevious()
        }
        RoundButton {
            objectName: "playPauseButton"
            focusPolicy: Qt.NoFocus // qmllint disable property type
            icon.source: toolbar.show.playback.isPaused ? "qrc:/qt/qml/Glimmora/icons/play.svg" : "qrc:/qt/qml/Glimmora/icons/pause.svg"
            icon.color: Theme.primary
            flat: true
            ToolTip.visible: hovered
            ToolTip.text: toolbar.show.playback.isPaused ? "Lejátszás [Szóköz]" : "Szünet [Szóköz]"
            onClicked: toolbar.show.playback.togglePlayPause()
        }
        RoundButton {
            objectName: "skipNextButton"
            focusPolicy: Qt.NoFocus // qmllint disable property type
            icon.source: "qrc:/qt/qml/Glimmora/icons/skip_next.svg"
            flat: true
            ToolTip.visible: hovered
            ToolTip.text: "Következő kép [→]"
            onClicked: toolbar.show.playback.manualNext()
        }
    }
}
