import QtQuick
import Glimmora

// One slide on screen: the moving picture, or the faint broken-picture sign when it could not be decoded.
// Nothing at all for an NSFW picture while safe mode is on, from the very next frame.
Item {
    id: layer

    required property SlideShowScreenState show
    property SlideItem slide: null
    // Re-read at every curation change, so a picture just marked NSFW vanishes at the next frame.
    readonly property bool hidden: show.curationRevision >= 0 && slide !== null && show.hiddenBySafeMode(slide)

    visible: slide !== null && !hidden

    SlideView {
        anchors.fill: parent
        slide: layer.slide
        zoomScale: layer.show.zoomScale
        panX: layer.show.panX
        panY: layer.show.panY
        speedFactor: layer.show.adaptivePerformance ? layer.show.motionSpeedFactor : 1
        lowQuality: layer.show.isStuttering
    }

    Icon {
        anchors.centerIn: parent
        visible: layer.slide !== null && layer.slide.undecodable
        name: "broken_image"
        size: 48
        opacity: 0.24
    }
}
