import QtQuick
import Glimmora

// The zoom badge with its way back to playback, or the stutter badge (never both), centred in a band as wide
// as the window. The owner places the band.
Item {
    id: badges

    required property SlideShowScreenState show
    required property bool zoomShown
    required property bool stutterShown
    // The widest a badge may be before its text wraps.
    required property real maxWidth

    readonly property real badgeWidth: zoomShown ? zoomBadge.width : stutterBadge.width

    height: zoomShown ? zoomBadge.height : stutterBadge.height

    Badge {
        id: zoomBadge

        objectName: "zoomBadge"
        visible: badges.zoomShown
        anchors.horizontalCenter: parent.horizontalCenter
        maxWidth: badges.maxWidth
        border.color: Theme.primary
        border.width: 1.5
        icon: "zoom"
        text: "Nagyítás: " + badges.show.viewer.zoomPercent + "% • ⏸️ Vetítés szüneteltetve"

        Chip {
            objectName: "resumeChip"
            color: Theme.primary
            icon: "black/play"
            text: "Folytatás [Szóköz]"
            textColor: Theme.textOnPrimary
            onClicked: badges.show.viewer.resetPanAndZoom(true)
        }
    }

    Badge {
        id: stutterBadge

        objectName: "stutterBadge"
        visible: badges.stutterShown
        anchors.horizontalCenter: parent.horizontalCenter
        maxWidth: badges.maxWidth
        icon: "speed"
        text: "⚡ Akadozás észlelve • Mozgás sebessége lelassítva (FPS védelem)"
    }
}
