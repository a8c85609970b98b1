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
    required property GooglePhotosService photosService

    // Asks the application root to put the settings page on top.
    signal settingsRequested

    // Back on top of the stack, at start or when the settings page has been closed.
    StackView.onActivated: show.settingsClosed()

    readonly property color safeGreen: Theme.safe
    readonly property color nsfwRed: Theme.nsfw
    readonly property color likeBlue: Theme.like
    readonly property color lovePink: Theme.love
    readonly property color panel: Qt.rgba(0.07, 0.07, 0.07, 0.92)

    // The overlays never cover one another, at any window size. A badge stands in the header's row where it fits
    // between the top bar and the clock and below them otherwise; the message bar stands just above the bottom
    // controls; where the height is short, the side arrows give way first (the toolbar has the same steps), then
    // the picture panel's lines from the bottom up, then the toolbar.
    readonly property bool narrow: width < 720 || height < 500
    readonly property real edge: narrow ? 10 : 28
    readonly property real gap: narrow ? 6 : 12
    readonly property bool zoomBadgeShown: show.viewer.zoomedOrPanned
    readonly property bool stutterBadgeShown: show.playback.isStuttering && show.playback.adaptivePerformance && !show.viewer.zoomedOrPanned
    // The overlays join once the first picture is on screen, so their first frames and shader builds do not
    // hold it up; at once when there is a panel to show instead.
    property bool overlaysReady: false
    // The empty panel and the help are made only while they are shown.
    readonly property bool emptyShown: !show.reload.isLoading && show.playback.playlistLength === 0
    property bool helpShown: false
    readonly property bool overlaysWanted: slides.pictureDrawn || loadingPanel.status === Loader.Ready || emptyShown
                                           || (show.playback.currentSlide !== null && show.playback.currentSlide.undecodable)
    onOverlaysWantedChanged: if (overlaysWanted) overlaysReady = true
    Component.onCompleted: if (overlaysWanted) overlaysReady = true

    // A line of the help: keys and what they do.
    component HelpLine: Row {
        property string keys
        property string action

        spacing: 16

        Text {
            width: 190
            horizontalAlignment: Text.AlignRight
            text: parent.keys
            color: Theme.primary
            font.pixelSize: 15
            font.bold: true
        }
        Text {
            text: parent.action
            color: "white"
            font.pixelSize: 15
        }
    }

    objectName: "slideShowScreen"
    focus: true
    Keys.onPressed: event => {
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
        event.accepted = show.handleKey(event.key, event.modifiers, event.isAutoRepeat,
                                        (event.modifiers & Qt.KeypadModifier) !== 0);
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
        photosService: screen.photosService
        frameTimingSource: frameTimings
        onSettingsRequested: screen.settingsRequested()
        onFocusRequested: screen.forceActiveFocus()
    }

    ScreenSaverInhibitor {
        active: show.keepsScreenAwake
    }

    PointerListener {
        id: pointerListener

        target: screen
        dragging: show.viewer.isDragging
        grabbable: show.viewer.zoomedOrPanned
        onPressed: (position, buttons) => show.viewer.pointerDown(position, buttons)
        onMoved: (position, buttons) => show.viewer.pointerMove(position, buttons)
        onReleased: position => show.viewer.pointerUp(position)
        onScrolled: (position, deltaY) => show.viewer.scroll(position, deltaY, Qt.size(screen.width, screen.height))
        onTapped: show.viewer.tap()
        onDoubleTapped: show.viewer.doubleTap()
    }

    // Under the pictures only where no picture covers them.
    Rectangle {
        anchors.fill: parent
        visible: !slides.covers
        color: "black"
    }

    // Taps on the picture; taps on the controls above never reach it.
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: (eventPoint, button) => pointerListener.handleTap(tapCount)
    }

    SlideLayer {
        id: slides

        objectName: "slides"
        anchors.fill: parent
        show: show
    }

    // Loading panel: made in the background while loading, so a first picture already on its way at start
    // does not wait for it.
    Loader {
        id: loadingPanel

        anchors.fill: parent
        active: show.reload.isLoading
        asynchronous: true

        sourceComponent: Item {
            Rectangle {
                objectName: "loadingPanel"
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 520)
                height: loadingColumn.implicitHeight + 56
                radius: 16
                color: screen.panel

                Column {
                    id: loadingColumn

                    anchors.centerIn: parent
                    width: parent.width - 48
                    spacing: 20

                    // Turned in steps by the state: a running animation would draw a frame at every tick.
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "progress"
                        accent: true
                        size: 48
                        rotation: show.reload.spinnerTurn * 45
                    }
                    Text {
                        objectName: "loadingText"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: show.reload.statusMessage !== "" ? show.reload.statusMessage : "Betöltés..."
                        color: "white"
                        font.pixelSize: 16
                    }
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 12

                        Button {
                            focusPolicy: Qt.NoFocus
                            text: "Megszakítás"
                            icon.source: "qrc:/qt/qml/Glimmora/icons/close.svg"
                            flat: true
                            onClicked: show.reload.cancelLoading()
                        }
                        PrimaryButton {
                            focusPolicy: Qt.NoFocus
                            text: "Beállítások"
                            icon.source: "qrc:/qt/qml/Glimmora/icons/settings.svg"
                            onClicked: show.reload.openSettingsFromLoading()
                        }
                    }
                }
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: screen.emptyShown

        sourceComponent: Item {
            // A playlist that became empty (favourites only, nothing liked) leaves its last picture behind:
            // on its dark backdrop the empty panel reads on any picture.
            Rectangle {
                objectName: "emptyBackdrop"
                anchors.centerIn: emptyPanel
                width: emptyPanel.width + 48
                height: emptyPanel.height + 48
                radius: 16
                color: screen.panel
            }

            // Empty panel
            Column {
                id: emptyPanel

                objectName: "emptyPanel"
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 560)
                spacing: 18

                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "photo_library"
                    size: Math.min(96, screen.height / 5)
                    opacity: 0.25
                }
                Text {
                    objectName: "emptyText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: show.reload.statusMessage !== "" ? show.reload.statusMessage : "Nincsenek képek a beállított forrásban."
                    color: Qt.rgba(1, 1, 1, 0.8)
                    font.pixelSize: 18
                }
                PrimaryButton {
                    focusPolicy: Qt.NoFocus
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Beállítások megnyitása"
                    icon.source: "qrc:/qt/qml/Glimmora/icons/settings.svg"
                    onClicked: show.openSettings()
                }
            }
        }
    }

    // The overlays, made once the first picture is on screen (or a panel stands instead), a little at a
    // time: neither their making nor their first frames hold the picture up.
    Loader {
        objectName: "overlays"
        anchors.fill: parent
        active: screen.overlaysReady
        asynchronous: true

        sourceComponent: Item {
            id: overlay

            readonly property real headerBottom: show.showControls
                                                 ? Math.max(topBar.y + topBar.height, clock.visible ? clock.y + clock.height : 0)
                                                 : compactModeChip.y + compactModeChip.height
            readonly property real upperBottom: Math.max(headerBottom, screen.zoomBadgeShown || screen.stutterBadgeShown
                                                                       ? badgeSlot.y + badgeSlot.height : 0)
            // Where the bottom controls may begin: below the upper overlays and below the message bar over them.
            readonly property real lowerRoomTop: upperBottom + screen.gap
                                                 + (show.messageBar.visible ? messageBar.height + screen.gap : 0)
            // The top of the bottom controls that are shown.
            readonly property real lowerTop: Math.min(toolbar.visible ? toolbar.y : height,
                                                      picturePanel.visible ? picturePanel.y : height)

            // The scrims behind the controls, which the slide view shades into the pictures where it can.
            Binding {
                target: slides
                property: "topScrim"
                value: controls.visible ? topScrimRect.height : 0
            }
            Binding {
                target: slides
                property: "bottomScrim"
                value: controls.visible ? bottomScrimRect.height : 0
            }

            // The zoom and the stutter badge (never both) at the top centre.
            Item {
                id: badgeSlot

                readonly property real badgeWidth: screen.zoomBadgeShown ? zoomBadge.width : stutterBadge.width
                readonly property real badgeLeft: (screen.width - badgeWidth) / 2
                readonly property real badgeRight: (screen.width + badgeWidth) / 2
                // The free part of the header's row: between the top bar and the clock, or left of the compact chip.
                readonly property real rowLeft: show.showControls ? topBar.x + topBar.width + screen.gap : screen.edge
                readonly property real rowRight: (show.showControls ? (clock.visible ? clock.x : screen.width - screen.edge)
                                                                    : compactModeChip.x) - screen.gap
                readonly property bool inRow: badgeLeft >= rowLeft && badgeRight <= rowRight
                // Below the header: right under the top bar, or under the clock where the badge reaches below it.
                readonly property real belowHeader: show.showControls
                                                    ? Math.max(topBar.y + topBar.height,
                                                               clock.visible && badgeRight > clock.x - screen.gap
                                                               ? clock.y + clock.height : 0)
                                                    : compactModeChip.y + compactModeChip.height

                width: screen.width
                height: screen.zoomBadgeShown ? zoomBadge.height : stutterBadge.height
                y: inRow ? Math.min(26, screen.edge) : belowHeader + screen.gap

                // Zoom badge
                Badge {
                    id: zoomBadge

                    objectName: "zoomBadge"
                    visible: screen.zoomBadgeShown
                    anchors.horizontalCenter: parent.horizontalCenter
                    maxWidth: screen.width - 2 * screen.edge
                    border.color: Theme.primary
                    border.width: 1.5
                    icon: "zoom"
                    text: "Nagyítás: " + show.viewer.zoomPercent + "% • ⏸️ Vetítés szüneteltetve"

                    Chip {
                        objectName: "resumeChip"
                        color: Theme.primary
                        icon: "black/play"
                        text: "Folytatás [Szóköz]"
                        textColor: Theme.textOnPrimary
                        onClicked: show.viewer.resetPanAndZoom(true)
                    }
                }

                // Stutter badge
                Badge {
                    id: stutterBadge

                    objectName: "stutterBadge"
                    visible: screen.stutterBadgeShown
                    anchors.horizontalCenter: parent.horizontalCenter
                    maxWidth: screen.width - 2 * screen.edge
                    icon: "speed"
                    text: "⚡ Akadozás észlelve • Mozgás sebessége lelassítva (FPS védelem)"
                }
            }

            // Controls
            Item {
                id: controls

                objectName: "controls"
                anchors.fill: parent
                visible: show.showControls

                // The scrims behind the controls' texts: shaded into the pictures by the slide view where it can,
                // drawn as layers of their own otherwise.
                Rectangle {
                    id: topScrimRect

                    visible: !slides.drawsScrims
                    anchors.top: parent.top
                    width: parent.width
                    height: Math.min(140, parent.height / 2)
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.7) }
                        GradientStop { position: 1; color: "transparent" }
                    }
                }
                Rectangle {
                    id: bottomScrimRect

                    visible: !slides.drawsScrims
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: Math.min(120, parent.height / 2)
                    gradient: Gradient {
                        GradientStop { position: 0; color: "transparent" }
                        GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.7) }
                    }
                }

                // Top bar: where its row is short, the chips shorten to their emoji first, then the title goes; in the
                // narrowest windows it wraps.
                Flow {
                    id: topBar

                    readonly property real room: Math.max(0, parent.width - 2 * screen.edge
                                                             - (clock.visible ? clock.width + 2 * screen.gap : 0))
                    readonly property real fullWidth: settingsButton.width + title.implicitWidth + modeChip.fullWidth
                                                      + favoritesChip.fullWidth + 3 * spacing
                    readonly property bool chipsShort: fullWidth > room
                    readonly property bool titleShown: !chipsShort || settingsButton.width + title.implicitWidth
                                                       + modeChip.compactWidth + favoritesChip.compactWidth + 3 * spacing <= room

                    objectName: "topBar"
                    x: screen.edge
                    y: screen.edge
                    // One pixel to spare, so rounding never wraps a row that fits.
                    width: Math.min(room, 1 + settingsButton.width + (titleShown ? title.implicitWidth + spacing : 0) + 2 * spacing
                                          + (chipsShort ? modeChip.compactWidth + favoritesChip.compactWidth
                                                        : modeChip.fullWidth + favoritesChip.fullWidth))
                    spacing: screen.narrow ? 8 : 14

                    RoundButton {
                        id: settingsButton

                        objectName: "settingsButton"
                        focusPolicy: Qt.NoFocus
                        icon.source: "qrc:/qt/qml/Glimmora/icons/settings.svg"
                        flat: true
                        ToolTip.visible: hovered
                        ToolTip.text: "Beállítások [S]"
                        onClicked: show.openSettings()
                    }
                    Text {
                        id: title

                        visible: topBar.titleShown
                        height: 48
                        verticalAlignment: Text.AlignVCenter
                        text: "Glimmora"
                        color: "white"
                        font.pixelSize: 28
                        font.bold: true
                    }
                    Chip {
                        id: modeChip

                        objectName: "modeChip"
                        y: 9
                        compact: topBar.chipsShort
                        color: show.curation.safeModeOnly ? screen.safeGreen : screen.nsfwRed
                        emoji: show.curation.safeModeOnly ? "🛡️" : "🔞"
                        text: show.curation.safeModeOnly ? "SAFE MODE" : "NSFW ON"
                        hint: "Pánik: [P]"
                        onClicked: show.curation.toggleSafeMode()
                    }
                    Chip {
                        id: favoritesChip

                        objectName: "favoritesChip"
                        y: 9
                        compact: topBar.chipsShort
                        color: show.curation.favoritesOnly ? Theme.primary : Qt.rgba(0.15, 0.15, 0.15, 0.9)
                        emoji: show.curation.favoritesOnly ? "⭐" : "☆"
                        text: show.curation.favoritesOnly ? "KEDVENCEK AKTÍV" : "KEDVENCEK"
                        textColor: show.curation.favoritesOnly ? "black" : "#BDBDBD"
                        hint: "[F]"
                        hintColor: show.curation.favoritesOnly ? Qt.rgba(0, 0, 0, 0.7) : "#9E9E9E"
                        onClicked: show.curation.toggleFavoritesOnly()
                    }
                }

                // Clock
                Column {
                    id: clock

                    objectName: "clock"
                    visible: show.showClock
                    anchors.right: parent.right
                    anchors.rightMargin: screen.narrow ? screen.edge : 36
                    y: screen.edge

                    Text {
                        objectName: "clockText"
                        anchors.right: parent.right
                        text: show.playback.clockText
                        color: "white"
                        font.pixelSize: Math.min(56, screen.width / 12)
                        font.weight: Font.Thin
                    }
                    Text {
                        objectName: "dateText"
                        anchors.right: parent.right
                        text: show.playback.dateText
                        color: Qt.rgba(1, 1, 1, 0.8)
                        font.pixelSize: Math.min(18, screen.width / 30)
                    }
                }

                // Picture panel
                Column {
                    id: picturePanel

                    // Beside the toolbar where there is room for it, above it in narrow windows, so its names stay readable.
                    readonly property bool aboveToolbar: toolbar.visible
                                                         && parent.width - 2 * screen.edge - toolbar.width - 2 * screen.gap < 300
                    readonly property real room: parent.height - anchors.bottomMargin - overlay.lowerRoomTop
                    readonly property real namesHeight: Math.max(titleText.implicitHeight, sourceName.implicitHeight + 8)
                    readonly property bool namesShown: buttonFlow.height + spacing + namesHeight <= room
                    readonly property bool counterShown: namesShown && buttonFlow.height + namesHeight
                                                         + counterText.implicitHeight + 2 * spacing <= room

                    objectName: "picturePanel"
                    visible: show.showFileName && show.playback.currentSlide !== null && buttonFlow.height <= room
                    x: screen.edge
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: aboveToolbar ? toolbar.anchors.bottomMargin + toolbar.height + screen.gap
                                                       : screen.narrow ? screen.edge : 24
                    width: Math.max(0, parent.width - 2 * screen.edge
                                       - (toolbar.visible && !aboveToolbar ? toolbar.width + 2 * screen.gap : 0))
                    spacing: 8

                    Flow {
                        id: buttonFlow

                        readonly property bool buttonsShort: likeButton.fullWidth + loveButton.fullWidth + banButton.fullWidth
                                                             + nsfwButton.fullWidth + 3 * spacing > width

                        width: parent.width
                        spacing: 8

                        Chip {
                            id: likeButton

                            objectName: "likeButton"
                            compact: buttonFlow.buttonsShort
                            color: show.curation.currentRating === 1 ? screen.likeBlue : Qt.rgba(0.15, 0.15, 0.15, 0.85)
                            emoji: "👍"
                            text: "Tetszik [L]"
                            onClicked: show.curation.rateCurrentSlide(1)
                        }
                        Chip {
                            id: loveButton

                            objectName: "loveButton"
                            compact: buttonFlow.buttonsShort
                            color: show.curation.currentRating === 2 ? screen.lovePink : Qt.rgba(0.15, 0.15, 0.15, 0.85)
                            emoji: "❤️"
                            text: "Nagyon [K]"
                            onClicked: show.curation.rateCurrentSlide(2)
                        }
                        Chip {
                            id: banButton

                            objectName: "banButton"
                            compact: buttonFlow.buttonsShort
                            color: Qt.rgba(0.15, 0.15, 0.15, 0.85)
                            border.color: Theme.errorText
                            border.width: 1
                            emoji: "🚫"
                            text: "Kitiltás [B]"
                            textColor: Theme.errorText
                            onClicked: show.curation.banCurrentSlide()
                        }
                        Chip {
                            id: nsfwButton

                            objectName: "nsfwButton"
                            compact: buttonFlow.buttonsShort
                            color: show.curation.currentIsNsfw ? screen.nsfwRed : screen.safeGreen
                            emoji: show.curation.currentIsNsfw ? "🔞" : "🛡️"
                            text: show.curation.currentIsNsfw ? "NSFW [N]" : "Safe [N] (Váltás)"
                            onClicked: show.curation.toggleCurrentSlideNsfw()

                            HoverHandler {
                                id: nsfwHover
                            }
                            ToolTip.visible: nsfwHover.hovered
                            ToolTip.text: show.curation.currentIsNsfw ? "Visszaállítás Safe tartalomra [N]"
                                                             : "Megjelölés NSFW-ként és azonnali elrejtés [N]"
                        }
                    }
                    Row {
                        visible: picturePanel.namesShown
                        width: parent.width
                        spacing: 10

                        Rectangle {
                            id: sourceChip

                            visible: show.playback.currentSourceName !== ""
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(sourceRow.implicitWidth + 16, parent.width / 2)
                            height: sourceRow.implicitHeight + 8
                            radius: 4
                            color: "transparent"
                            border.color: Qt.rgba(1, 1, 1, 0.35)
                            clip: true

                            Row {
                                id: sourceRow

                                anchors.verticalCenter: parent.verticalCenter
                                x: 8
                                spacing: 6

                                Icon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "folder"
                                    accent: true
                                    size: 16
                                }
                                Text {
                                    id: sourceName

                                    objectName: "sourceName"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: show.playback.currentSourceName
                                    color: "white"
                                    font.pixelSize: 13
                                }
                            }
                        }
                        Text {
                            id: titleText

                            objectName: "titleText"
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - (sourceChip.visible ? sourceChip.width + parent.spacing : 0)
                            elide: Text.ElideMiddle
                            text: show.playback.currentTitle
                            color: "white"
                            font.pixelSize: 18
                            font.bold: true
                        }
                    }
                    Text {
                        id: counterText

                        objectName: "counterText"
                        visible: picturePanel.counterShown
                        width: parent.width
                        elide: Text.ElideRight
                        text: (show.playback.playlistLength > 0 ? (show.playback.currentIndex + 1) + " / " + show.playback.playlistLength + " kép | " : "")
                              + "[←/→] léptetés, [L/K] like, [B] ban, [N] Safe/NSFW, [F] kedvencek, [P] pánik"
                        color: Qt.rgba(1, 1, 1, 0.6)
                        font.pixelSize: 12
                    }
                }

                // Side arrows, vertically centred as far as the room between the upper and the lower overlays allows.
                // A faint dark disc keeps them visible on a white picture.
                Item {
                    id: arrowBand

                    readonly property real bandTop: overlay.upperBottom + screen.gap
                    readonly property real bandBottom: (show.messageBar.visible ? messageBar.y : overlay.lowerTop) - screen.gap
                    readonly property real arrowHeight: previousArrow.height
                    readonly property bool fits: bandBottom - bandTop >= arrowHeight
                    readonly property real arrowY: Math.max(bandTop, Math.min((parent.height - arrowHeight) / 2,
                                                                       bandBottom - arrowHeight))
                }
                RoundButton {
                    id: previousArrow

                    objectName: "previousArrow"
                    focusPolicy: Qt.NoFocus
                    visible: arrowBand.fits
                    x: screen.narrow ? 4 : 16
                    y: arrowBand.arrowY
                    icon.source: "qrc:/qt/qml/Glimmora/icons/chevron_left.svg"
                    icon.width: 32
                    icon.height: 32
                    flat: true
                    // Dark enough, with a light rim, to stand out on a bright picture too.
                    background: Rectangle {
                        radius: width / 2
                        color: Qt.rgba(0, 0, 0, previousArrow.hovered ? 0.7 : 0.5)
                        border.color: Qt.rgba(1, 1, 1, 0.35)
                        border.width: 1
                    }
                    ToolTip.visible: hovered
                    ToolTip.text: "Előző kép [←]"
                    onClicked: show.playback.manualPrevious()
                }
                RoundButton {
                    id: nextArrow

                    objectName: "nextArrow"
                    focusPolicy: Qt.NoFocus
                    visible: arrowBand.fits
                    anchors.right: parent.right
                    anchors.rightMargin: screen.narrow ? 4 : 16
                    y: arrowBand.arrowY
                    icon.source: "qrc:/qt/qml/Glimmora/icons/chevron_right.svg"
                    icon.width: 32
                    icon.height: 32
                    flat: true
                    // Dark enough, with a light rim, to stand out on a bright picture too.
                    background: Rectangle {
                        radius: width / 2
                        color: Qt.rgba(0, 0, 0, nextArrow.hovered ? 0.7 : 0.5)
                        border.color: Qt.rgba(1, 1, 1, 0.35)
                        border.width: 1
                    }
                    ToolTip.visible: hovered
                    ToolTip.text: "Következő kép [→]"
                    onClicked: show.playback.manualNext()
                }

                // Toolbar
                Rectangle {
                    id: toolbar

                    objectName: "toolbar"
                    visible: parent.height - anchors.bottomMargin - height >= overlay.lowerRoomTop
                    anchors.right: parent.right
                    anchors.rightMargin: screen.narrow ? screen.edge : 28
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: screen.narrow ? screen.edge : 20
                    width: toolRow.implicitWidth + 12
                    height: toolRow.implicitHeight + 8
                    radius: height / 2
                    color: screen.panel

                    Row {
                        id: toolRow

                        anchors.centerIn: parent
                        spacing: 2

                        RoundButton {
                            objectName: "skipPreviousButton"
                            focusPolicy: Qt.NoFocus
                            icon.source: "qrc:/qt/qml/Glimmora/icons/skip_previous.svg"
                            flat: true
                            ToolTip.visible: hovered
                            ToolTip.text: "Előző kép [←]"
                            onClicked: show.playback.manualPrevious()
                        }
                        RoundButton {
                            objectName: "playPauseButton"
                            focusPolicy: Qt.NoFocus
                            icon.source: show.playback.isPaused ? "qrc:/qt/qml/Glimmora/icons/play.svg"
                                                       : "qrc:/qt/qml/Glimmora/icons/pause.svg"
                            icon.color: Theme.primary
                            flat: true
                            ToolTip.visible: hovered
                            ToolTip.text: show.playback.isPaused ? "Lejátszás [Szóköz]" : "Szünet [Szóköz]"
                            onClicked: show.playback.togglePlayPause()
                        }
                        RoundButton {
                            objectName: "skipNextButton"
                            focusPolicy: Qt.NoFocus
                            icon.source: "qrc:/qt/qml/Glimmora/icons/skip_next.svg"
                            flat: true
                            ToolTip.visible: hovered
                            ToolTip.text: "Következő kép [→]"
                            onClicked: show.playback.manualNext()
                        }
                    }
                }
            }

            // Compact mode chip
            Chip {
                id: compactModeChip

                objectName: "compactModeChip"
                visible: !show.showControls
                anchors.right: parent.right
                anchors.rightMargin: screen.narrow ? screen.edge : 20
                y: screen.narrow ? screen.edge : 20
                opacity: 0.75
                fontSize: 11
                color: show.curation.safeModeOnly ? screen.safeGreen : screen.nsfwRed
                emoji: show.curation.safeModeOnly ? "🛡️" : "🔞"
                text: show.curation.safeModeOnly ? "SAFE" : "NSFW"
                onClicked: show.curation.toggleSafeMode()
            }

            // Pause mark: with the controls hidden nothing else tells that playback stands still (the zoom badge says
            // it while zoomed).
            Rectangle {
                objectName: "pauseMark"
                visible: show.playback.isPaused && !show.showControls && !show.viewer.zoomedOrPanned
                anchors.right: parent.right
                anchors.rightMargin: compactModeChip.anchors.rightMargin
                y: compactModeChip.y + compactModeChip.height + screen.gap
                width: 32
                height: 32
                radius: 16
                color: Qt.rgba(0, 0, 0, 0.5)
                opacity: 0.75

                Icon {
                    anchors.centerIn: parent
                    name: "pause"
                    size: 20
                }
            }

            // Just above the bottom controls that are shown.
            MessageBar {
                id: messageBar

                objectName: "messageBar"
                anchors.bottomMargin: overlay.lowerTop < screen.height ? screen.height - overlay.lowerTop + screen.gap
                                                                      : (screen.narrow ? screen.edge : 16)
                shown: show.messageBar.visible
                color: show.messageBar.color
                emoji: show.messageBar.emoji
                text: show.messageBar.text
            }
        }
    }

    // Shortcut help, on ? or F1: every key and mouse action; any key or click closes it.
    Loader {
        anchors.fill: parent
        active: screen.helpShown

        sourceComponent: Rectangle {
            id: help

            objectName: "help"
            color: Qt.rgba(0, 0, 0, 0.82)

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                onPressed: screen.helpShown = false
                onWheel: wheel => wheel.accepted = true
            }
            Flickable {
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, helpColumn.implicitWidth)
                height: Math.min(parent.height - 32, helpColumn.implicitHeight)
                contentWidth: helpColumn.implicitWidth
                contentHeight: helpColumn.implicitHeight
                interactive: false
                clip: true

                Column {
                    id: helpColumn

                    spacing: 6

                    Text {
                        text: "Billentyűk és egér"
                        color: "white"
                        font.pixelSize: 22
                        font.bold: true
                        bottomPadding: 8
                    }
                    HelpLine { keys: "→  Page Down  Enter"; action: "Következő kép" }
                    HelpLine { keys: "←  Page Up"; action: "Előző kép" }
                    HelpLine { keys: "Szóköz"; action: "Szünet / lejátszás" }
                    HelpLine { keys: "L"; action: "👍 Tetszik (3x gyakrabban), újra: semleges" }
                    HelpLine { keys: "K"; action: "❤️ Nagyon tetszik (6x gyakrabban), újra: semleges" }
                    HelpLine { keys: "B"; action: "🚫 Kitiltás a vetítésből" }
                    HelpLine { keys: "N"; action: "🛡️ Safe / 🔞 NSFW jelölés váltása" }
                    HelpLine { keys: "F"; action: "⭐ Csak kedvencek be / ki" }
                    HelpLine { keys: "P"; action: "Pánik: Safe mód be / ki" }
                    HelpLine { keys: "S"; action: "Beállítások" }
                    HelpLine { keys: "H"; action: "Vezérlők elrejtése / megjelenítése" }
                    HelpLine { keys: "F11"; action: "Teljes képernyő be / ki" }
                    HelpLine { keys: "Esc"; action: "Kilépés a teljes képernyőből" }
                    HelpLine { keys: "?  F1"; action: "Ez a súgó" }
                    Item {
                        width: 1
                        height: 10
                    }
                    HelpLine { keys: "Kattintás"; action: "Vezérlők elrejtése / megjelenítése" }
                    HelpLine { keys: "Dupla kattintás"; action: "Nagyítás 2,5x / vissza (szünetel)" }
                    HelpLine { keys: "Görgetés"; action: "Nagyítás és kicsinyítés az egér körül (szünetel)" }
                    HelpLine { keys: "Húzás"; action: "A kép mozgatása (szünetel)" }
                    Text {
                        text: "Bármely billentyű vagy kattintás bezárja ezt a súgót."
                        color: Theme.faintText
                        font.pixelSize: 13
                        topPadding: 12
                    }
                }
            }
        }
    }
}
