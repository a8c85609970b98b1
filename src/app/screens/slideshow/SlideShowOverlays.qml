import QtQuick
import QtQuick.Controls
import Glimmora

// The overlays over the pictures and the rules that keep them apart: they never cover one another, at any
// window size. A badge stands in the header's row where it fits between the top bar and the clock and below
// them otherwise; the message bar stands just above the bottom controls; where the height is short, the side
// arrows give way first (the toolbar has the same steps), then the picture panel's lines from the bottom up,
// then the toolbar.
Item {
    id: overlay

    required property SlideShowScreenState show
    // The pictures shade the controls' scrims in where they can; the overlays draw them otherwise.
    required property bool picturesDrawScrims
    // The scrims' heights while the controls are shown, for the pictures to shade.
    readonly property real topScrim: controls.visible ? topScrimRect.height : 0
    readonly property real bottomScrim: controls.visible ? bottomScrimRect.height : 0

    readonly property bool narrow: width < 720 || height < 500
    readonly property real edge: narrow ? 10 : 28
    readonly property real gap: narrow ? 6 : 12
    readonly property bool zoomBadgeShown: show.viewer.zoomedOrPanned
    readonly property bool stutterBadgeShown: show.playback.isStuttering && show.playback.adaptivePerformance && !show.viewer.zoomedOrPanned

    readonly property real headerBottom: show.showControls ? Math.max(topBar.y + topBar.height, clock.visible ? clock.y + clock.height : 0) : compact.y + compact.chip.height
    readonly property real upperBottom: Math.max(headerBottom, zoomBadgeShown || stutterBadgeShown ? badges.y + badges.height : 0)
    // Where the bottom controls may begin: below the upper overlays and below the message bar over them.
    readonly property real lowerRoomTop: upperBottom + gap + (show.messageBar.visible ? messageBar.height + gap : 0)
    // The top of the bottom controls that are shown.
    readonly property real lowerTop: Math.min(toolbar.visible ? toolbar.y : height, picturePanel.visible ? picturePanel.y : height)

    // The free part of the header's row: between the top bar and the clock, or left of the compact chip.
    readonly property real headerRowLeft: show.showControls ? topBar.x + topBar.width + gap : edge
    readonly property real headerRowRight: (show.showControls ? (clock.visible ? clock.x : width - edge) : compact.x + compact.chip.x) - gap
    readonly property real badgeLeft: (width - badges.badgeWidth) / 2
    readonly property real badgeRight: (width + badges.badgeWidth) / 2
    readonly property bool badgeInHeaderRow: badgeLeft >= headerRowLeft && badgeRight <= headerRowRight
    // Below the header: right under the top bar, or under the clock where the badge reaches below it.
    readonly property real belowHeader: show.showControls ? Math.max(topBar.y + topBar.height, clock.visible && badgeRight > clock.x - gap ? clock.y + clock.height : 0) : compact.y + compact.chip.height

    // The side arrows, vertically centred as far as the room between the upper and the lower overlays allows.
    readonly property real arrowBandTop: upperBottom + gap
    readonly property real arrowBandBottom: (show.messageBar.visible ? messageBar.y : lowerTop) - gap
    readonly property bool arrowsFit: arrowBandBottom - arrowBandTop >= previousArrow.height
    readonly property real arrowY: Math.max(arrowBandTop, Math.min((height - previousArrow.height) / 2, arrowBandBottom - previousArrow.height))

    ViewerBadges {
        id: badges

        show: overlay.show
        zoomShown: overlay.zoomBadgeShown
        stutterShown: overlay.stutterBadgeShown
        maxWidth: overlay.width - 2 * overlay.edge
        width: overlay.width
        y: overlay.badgeInHeaderRow ? Math.min(26, overlay.edge) : overlay.belowHeader + overlay.gap
    }

    Item {
        id: controls

        objectName: "controls"
        anchors.fill: parent
        visible: overlay.show.showControls

        // The scrims behind the controls' texts: shaded into the pictures by the slide view where it can,
        // drawn as layers of their own otherwise.
        Rectangle {
            id: topScrimRect

            visible: !overlay.picturesDrawScrims
            anchors.top: parent.top
            width: parent.width
            height: Math.min(140, parent.height / 2)
            gradient: Gradient {
                GradientStop {
                    position: 0
                    color: Theme.scrim
                }
                GradientStop {
                    position: 1
                    color: "transparent"
                }
            }
        }
        Rectangle {
            id: bottomScrimRect

            visible: !overlay.picturesDrawScrims
            anchors.bottom: parent.bottom
            width: parent.width
            height: Math.min(120, parent.height / 2)
            gradient: Gradient {
                GradientStop {
                    position: 0
                    color: "transparent"
                }
                GradientStop {
                    position: 1
                    color: Theme.scrim
                }
            }
        }

        TopBar {
            id: topBar

            show: overlay.show
            narrow: overlay.narrow
            room: Math.max(0, parent.width - 2 * overlay.edge - (clock.visible ? clock.width + 2 * overlay.gap : 0))
            anchors.left: parent.left
            anchors.leftMargin: overlay.edge
            anchors.top: parent.top
            anchors.topMargin: overlay.edge
        }

        ClockOverlay {
            id: clock

            show: overlay.show
            screenWidth: overlay.width
            anchors.right: parent.right
            anchors.rightMargin: overlay.narrow ? overlay.edge : 36
            anchors.top: parent.top
            anchors.topMargin: overlay.edge
        }

        // Beside the toolbar where there is room for it, above it in narrow windows, so its names stay readable.
        PictureInfoOverlay {
            id: picturePanel

            readonly property bool aboveToolbar: toolbar.visible && parent.width - 2 * overlay.edge - toolbar.width - 2 * overlay.gap < 300

            show: overlay.show
            room: parent.height - anchors.bottomMargin - overlay.lowerRoomTop
            anchors.left: parent.left
            anchors.leftMargin: overlay.edge
            anchors.bottom: parent.bottom
            anchors.bottomMargin: aboveToolbar ? toolbar.anchors.bottomMargin + toolbar.height + overlay.gap : overlay.narrow ? overlay.edge : 24
            width: Math.max(0, parent.width - 2 * overlay.edge - (toolbar.visible && !aboveToolbar ? toolbar.width + 2 * overlay.gap : 0))
        }

        SideArrow {
            id: previousArrow

            objectName: "previousArrow"
            visible: overlay.arrowsFit
            anchors.left: parent.left
            anchors.leftMargin: overlay.narrow ? 4 : 16
            y: overlay.arrowY
            icon.source: "qrc:/qt/qml/Glimmora/icons/chevron_left.svg"
            ToolTip.text: "Előző kép [←]"
            onClicked: overlay.show.playback.manualPrevious()
        }
        SideArrow {
            objectName: "nextArrow"
            visible: overlay.arrowsFit
            anchors.right: parent.right
            anchors.rightMargin: overlay.narrow ? 4 : 16
            y: overlay.arrowY
            icon.source: "qrc:/qt/qml/Glimmora/icons/chevron_right.svg"
            ToolTip.text: "Következő kép [→]"
            onClicked: overlay.show.playback.manualNext()
        }

        ControlsBar {
            id: toolbar

            show: overlay.show
            visible: parent.height - anchors.bottomMargin - height >= overlay.lowerRoomTop
            anchors.right: parent.right
            anchors.rightMargin: overlay.narrow ? overlay.edge : 28
            anchors.bottom: parent.bottom
            anchors.bottomMargin: overlay.narrow ? overlay.edge : 20
        }
    }

    CompactStatus {
        id: compact

        show: overlay.show
        spacing: overlay.gap
        anchors.right: parent.right
        anchors.rightMargin: overlay.narrow ? overlay.edge : 20
        anchors.top: parent.top
        anchors.topMargin: overlay.narrow ? overlay.edge : 20
    }

    // Just above the bottom controls that are shown.
    MessageBar {
        id: messageBar

        objectName: "messageBar"
        anchors.bottomMargin: overlay.lowerTop < overlay.height ? overlay.height - overlay.lowerTop + overlay.gap : (overlay.narrow ? overlay.edge : 16)
        shown: overlay.show.messageBar.visible
        color: overlay.show.messageBar.color
        emoji: overlay.show.messageBar.emoji
        text: overlay.show.messageBar.text
    }
}
