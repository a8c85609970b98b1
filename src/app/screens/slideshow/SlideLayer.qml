import QtQuick
import Glimmora

// The pictures on screen: the current slide and, while a cross-fade runs, the incoming one over it, drawn
// together by one SlideView; the faint broken-picture sign for a slide that could not be decoded. Nothing
// at all of an NSFW picture while safe mode is on, from the very next frame.
Item {
    id: layer

    required property SlideShowScreenState show
    // Re-read at every curation change, so a picture just marked NSFW vanishes at the next frame.
    readonly property bool currentHidden: show.curationRevision >= 0 && show.currentSlide !== null
                                          && show.hiddenBySafeMode(show.currentSlide)
    readonly property bool incomingHidden: show.curationRevision >= 0 && show.nextSlide !== null
                                           && show.hiddenBySafeMode(show.nextSlide)
    // The controls' scrims, which the view shades into the pictures where it can (see drawsScrims).
    property real topScrim: 0
    property real bottomScrim: 0
    readonly property alias drawsScrims: view.drawsScrims
    // A picture fills the layer: nothing under it need be drawn.
    readonly property alias covers: view.covers
    readonly property alias pictureDrawn: view.pictureDrawn

    SlideView {
        id: view

        objectName: "slideView"
        anchors.fill: parent
        slide: layer.show.currentSlide
        incoming: layer.show.nextSlide
        fade: layer.show.fadeOpacity
        slideHidden: layer.currentHidden
        incomingHidden: layer.incomingHidden
        zoomScale: layer.show.zoomScale
        panX: layer.show.panX
        panY: layer.show.panY
        speedFactor: layer.show.adaptivePerformance ? layer.show.motionSpeedFactor : 1
        lowQuality: layer.show.isStuttering
        topScrim: layer.topScrim
        bottomScrim: layer.bottomScrim
    }

    Icon {
        anchors.centerIn: parent
        visible: layer.show.currentSlide !== null && layer.show.currentSlide.undecodable && !layer.currentHidden
        name: "broken_image"
        size: 48
        opacity: 0.24
    }
    Icon {
        anchors.centerIn: parent
        visible: layer.show.nextSlide !== null && layer.show.nextSlide.undecodable && !layer.incomingHidden
        name: "broken_image"
        size: 48
        opacity: 0.24 * layer.show.fadeOpacity
    }
}
