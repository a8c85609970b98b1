import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Glimmora

// The home screen: the moving picture under its overlays. All state lives in SlideShowScreenState.
// A focus scope: the slideshow keys act only while the screen has the focus, so a dialog or text field
// above it gets its own keys. None of its buttons takes the focus on a click: Space and the arrows stay with
// the screen whatever was clicked last, and every control has its key.
FocusScope {
    id: screen

    required property SettingsService settingsService
    required property GoogleAuthService authService
    required property DriveService driveService
    required property GooglePhotosService photosService
    property PhotoKeeper photoKeeper: null
    property EarlyLocalListings earlyListings: null

    // Asks the application root to put the settings page on top.
    signal settingsRequested

    // Back on top of the stack, at start or when the settings page has been closed.
    StackView.onActivated: show.settingsClosed()

    // A closed hand while dragging, an open hand while the picture can be dragged, else the arrow.
    readonly property int cursorShape: show.viewer.isDragging ? Qt.ClosedHandCursor : show.viewer.zoomedOrPanned ? Qt.OpenHandCursor : Qt.ArrowCursor
    // The state, for the panels made by loaders.
    readonly property SlideShowScreenState slideShow: show

    // The overlays join once the first picture is on screen, so their first frames and shader builds do not
    // hold it up; at once when there is a panel to show instead.
    property bool overlaysReady: false
    // The empty panel and the help are made only while they are shown.
    readonly property bool emptyShown: !show.reload.isLoading && show.playback.playlistLength === 0
    property bool helpShown: false
    // The loading panel counts once a frame has shown it: at start it is often made and dropped again before
    // any frame, as the first folder's pictures come at once.
    property bool loadingPanelDrawn: false
    readonly property bool overlaysWanted: slides.pictureDrawn || loadingPanelDrawn || emptyShown || (show.playback.currentSlide !== null && show.playback.currentSlide.undecodable)
    onOverlaysWantedChanged: if (overlaysWanted)
        overlaysReady = true
    Component.onCompleted: if (overlaysWanted)
        overlaysReady = true

    objectName: "slideShowScreen"
    focus: true
    Keys.onPressed: event => {
        // Any key wakes the quiet screen (the state's to decide), and does nothing else.
        if (show.quiet.isQuiet) {
            helpShown = false;
            event.accepted = show.handleKey(event.key, event.modifiers, event.isAutoRepeat, false);
            return;
        }
        // Any key closes the help, and does nothing else.
        if (helpShown) {
            helpShown = false;
            event.accepted = true;
            return;
        }
        if ((event.key === Qt.Key_Question || event.text === "?" || event.key === Qt.Key_F1) && !event.isAutoRepeat) {
            helpShown = true;
            event.accepted = true;
            return;
        }
        event.accepted = show.handleKey(event.key, event.modifiers, event.isAutoRepeat, (event.modifiers & Qt.KeypadModifier) !== 0);
    }

    Connections {
        target: screen.Window.window
        enabled: loadingPanel.status === Loader.Ready && !screen.loadingPanelDrawn

        function onFrameSwapped() {
            if (loadingPanel.status === Loader.Ready)
                screen.loadingPanelDrawn = true;
        }
    }

    FrameTimingSource {
        id: frameTimings

        window: screen.Window.window
    }

    SlideShowScreenState {
        id: show

        objectName: "slideShowState"
        settingsService: screen.settingsService
        authService: screen.authService
        driveService: screen.driveService
        photosService: screen.photosService
        photoKeeper: screen.photoKeeper
        earlyListings: screen.earlyListings
        frameTimingSource: frameTimings
        onSettingsRequested: screen.settingsRequested()
        onFocusRequested: screen.forceActiveFocus()
    }

    ScreenSaverInhibitor {
        active: show.keepsScreenAwake
    }

    // Under the pictures only where no picture covers them, and only where the window's own colour differs:
    // at start it would cost a frame of its own while the first picture is decoded.
    Rectangle {
        anchors.fill: parent
        visible: !slides.covers && !(screen.Window.window && Qt.colorEqual(screen.Window.window.color, color))
        color: Theme.background
    }

    // The mouse on the picture. The handlers lie under the overlays: a press, tap or drag that a control
    // takes never reaches them, and a wheel turn over a control comes down to them.
    // A tap is told from a double tap here: a single one counts only once the double-tap interval is over.
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: {
            if (tapCount >= 2) {
                singleTap.stop();
                show.viewer.doubleTap();
            } else {
                singleTap.restart();
            }
        }
    }
    Timer {
        id: singleTap

        objectName: "singleTap"
        interval: Qt.styleHints.mouseDoubleClickInterval
        onTriggered: show.viewer.tap()
    }
    // Every press, move and release of the left button goes to the state, which tells a drag from a shaky
    // click by its own threshold (a DragHandler's would be the platform's, per axis). Passive: it never takes
    // the point from the tap handler.
    PointHandler {
        acceptedButtons: Qt.LeftButton
        cursorShape: screen.cursorShape
        onActiveChanged: {
            if (active)
                show.viewer.pointerDown(point.position, point.pressedButtons);
            else
                show.viewer.pointerUp(point.position);
        }
        onPointChanged: if (active)
            show.viewer.pointerMove(point.position, point.pressedButtons)
    }
    // A wheel turn towards the screen's top (a positive delta) zooms in; a horizontal one counts as away.
    WheelHandler {
        target: null
        onWheel: event => show.viewer.scroll(Qt.point(event.x, event.y), -(event.angleDelta.y !== 0 ? event.angleDelta.y : event.pixelDelta.y), Qt.size(screen.width, screen.height))
    }
    // The hover handler gives the cursor while no button is down, the point handler while one is.
    HoverHandler {
        cursorShape: screen.cursorShape
    }

    SlideLayer {
        id: slides

        objectName: "slides"
        anchors.fill: parent
        visible: !show.quiet.isQuiet
        show: show
        topScrim: overlays.item ? overlays.item.topScrim : 0
        bottomScrim: overlays.item ? overlays.item.bottomScrim : 0
    }

    // Made in the background while loading, so a first picture already on its way at start does not wait
    // for it.
    Loader {
        id: loadingPanel

        anchors.fill: parent
        active: show.reload.isLoading
        asynchronous: true

        sourceComponent: LoadingPanel {
            show: screen.slideShow
        }
    }

    Loader {
        anchors.fill: parent
        active: screen.emptyShown

        sourceComponent: EmptyPanel {
            show: screen.slideShow
        }
    }

    // The overlays, made once the first picture is on screen (or a panel stands instead), a little at a
    // time: neither their making nor their first frames hold the picture up.
    Loader {
        id: overlays

        objectName: "overlays"
        anchors.fill: parent
        visible: !show.quiet.isQuiet
        active: screen.overlaysReady
        asynchronous: true

        sourceComponent: SlideShowOverlays {
            show: screen.slideShow
            picturesDrawScrims: slides.drawsScrims
        }
    }

    // Shortcut help, on ? or F1: every key and mouse action; any key or click closes it.
    Loader {
        anchors.fill: parent
        active: screen.helpShown

        sourceComponent: ShortcutHelp {
            onDismissed: screen.helpShown = false
        }
    }

    // The quiet hours: nothing lights the screen, not even the cursor. A click wakes it.
    Rectangle {
        objectName: "quietScreen"
        anchors.fill: parent
        z: 1000
        visible: show.quiet.isQuiet
        color: Theme.quietScreen

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            cursorShape: Qt.BlankCursor
            onPressed: show.wakeFromQuiet()
            onWheel: wheel => wheel.accepted = true
        }
    }
}
