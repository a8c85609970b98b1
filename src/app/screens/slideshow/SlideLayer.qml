import QtQuick
import Glimmora

// The pictures on screen: the current slide and, while a cross-fade runs, the incoming one over it, drawn
// together by one SlideView; the faint broken-picture sign for a slide that could not be decoded. Nothing
// at all of an NSFW picture while safe mode is on, from the very next frame.
Item {
    id: layer

    required property SlideShowScreenState show
    readonly property bool currentHidden: show.curation.currentHidden
    readonly property bool incomingHidden: show.curation.incomingHidden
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
        slide: layer.show.playback.currentSlide
        incoming: layer.show.playback.nextSlide
        fade: layer.show.playback.fadeOpacity
        slideHidden: layer.currentHidden
        incomingHidden: layer.incomingHidden
        zoomScale: layer.show.viewer.zoomScale
        panX: layer.show.viewer.panX
        panY: layer.show.viewer.panY
        speedFactor: layer.show.playback.adaptivePerformance ? layer.show.playback.motionSpeedFactor : 1
        wholePortraits: layer.show.settingsService !== null && layer.show.settingsService.wholePortraits
        lowQuality: layer.show.playback.isStuttering
        topScrim: layer.topScrim
        bottomScrim: layer.bottomScrim
    }

    Icon {
        anchors.centerIn: parent
        visible: layer.show.playback.currentSlide !== null && layer.show.playback.currentSlide.undecodable && !layer.currentHidden
        name: "broken_image"
        size: 48
        opacity: 0.24
    }
    Icon {
        anchors.centerIn: parent
        visible: layer.show.playback.nextSlide !== null && layer.show.playback.nextSlide.undecodable && !layer.incomingHidden
        name: "broken_image"
        size: 48
        opacity: 0.24 * layer.show.playback.fadeOpacity
    }
}
