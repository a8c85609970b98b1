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
        color: compact.show.curation.safeModeOnly ? Theme.safe : Theme.nsfw
        emoji: compact.show.curation.safeModeOnly ? "🛡️" : "🔞"
        text: compact.show.curation.safeModeOnly ? "SAFE" : "NSFW"
        onClicked: compact.show.curation.toggleSafeMode()
    }
    Rectangle {
        objectName: "pauseMark"
        visible: compact.show.playback.isPaused && !compact.show.viewer.zoomedOrPanned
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
