import QtQuick
import QtQuick.Layouts
import Glimmora

// With the controls hidden: the safe-mode chip, and under it a pause mark, as nothing else then tells that
// playback stands still (the zoom badge says it while zoomed).
ColumnLayout {
    id: compact

    required property SlideShowScreenState show
    readonly property alias chip: compactModeChip

    visible: !show.showControls

    Chip {
        id: compactModeChip

        objectName: "compactModeChip"
        Layout.alignment: Qt.AlignRight // qmllint disable property type
        opacity: 0.75
        fontSize: 11
        color: compact.show.safeModeOnly ? Theme.safe : Theme.nsfw
        emoji: compact.show.safeModeOnly ? "🛡️" : "🔞"
        text: compact.show.safeModeOnly ? "SAFE" : "NSFW"
        onClicked: compact.show.toggleSafeMode()
    }
    Rectangle {
        objectName: "pauseMark"
        visible: compact.show.isPaused && !compact.show.zoomedOrPanned
        Layout.alignment: Qt.AlignRight // qmllint disable property type
        implicitWidth: 32
        implicitHeight: 32
        radius: 16
        color: Theme.disc
        opacity: 0.75

        Icon {
            anchors.centerIn: parent
            name: "pause"
            size: 20
        }
    }
}
