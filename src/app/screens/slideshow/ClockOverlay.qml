import QtQuick
import Glimmora

// The time and the date, right-aligned; both shrink with a narrow window.
Column {
    id: clock

    required property SlideShowScreenState show
    // The width the fonts are measured against.
    required property real screenWidth

    objectName: "clock"
    visible: show.showClock

    Text {
        objectName: "clockText"
        anchors.right: parent.right
        text: clock.show.playback.clockText
        color: Theme.textOnSurface
        font.pixelSize: Math.min(56, clock.screenWidth / 12)
        font.weight: Font.Thin
    }
    Text {
        objectName: "dateText"
        anchors.right: parent.right
        text: clock.show.playback.dateText
        color: Theme.softText
        font.pixelSize: Math.min(18, clock.screenWidth / 30)
    }
}
