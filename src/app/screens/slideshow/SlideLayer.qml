import QtQml
import QtQuick
import Glimmora

// One slide on screen: the moving picture, or the faint broken-picture sign when it could not be decoded.
// Nothing at all for an NSFW picture while safe mode is on, from the very next frame.
Item {
    id: layer

    required property SlideShowScreenState show
    property SlideItem slide: null
    property bool hidden: false

    function refreshHidden() {
        hidden = slide !== null && show.hiddenBySafeMode(slide);
    }

    visible: slide !== null && !hidden
    onSlideChanged: refreshHidden()

    Connections {
        target: layer.show

        function onCurationChanged() {
            layer.refreshHidden();
        }
    }

    SlideView {
        anchors.fill: parent
        slide: layer.slide
        zoomScale: layer.show.zoomScale
        panOffset: layer.show.panOffset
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
