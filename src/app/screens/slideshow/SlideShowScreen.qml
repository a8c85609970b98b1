import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Glimmora

// The home screen: the moving picture under its overlays. All state lives in SlideShowScreenState.
// A focus scope: the slideshow keys act only while the screen has the focus, so a dialog or text field
// above it gets its own keys.
FocusScope {
    id: screen

    required property SettingsService settingsService
    required property GoogleAuthService authService
    required property GooglePhotosService photosService

    // Asks the application root to put the settings page on top.
    signal settingsRequested

    // The settings page has stored changed settings.
    function reloadSources() {
        show.settingsChangedByScreen();
    }

    // Back on top of the stack, at start or when the settings page has been closed.
    StackView.onActivated: show.settingsClosed()

    readonly property color safeGreen: "#2E7D32"
    readonly property color nsfwRed: "#C62828"
    readonly property color likeBlue: "#1976D2"
    readonly property color lovePink: "#D81B60"
    readonly property color panel: Qt.rgba(0.07, 0.07, 0.07, 0.92)

    objectName: "slideShowScreen"
    focus: true
    Keys.onPressed: event => {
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
        dragging: show.isDragging
        grabbable: show.zoomedOrPanned
        onPressed: (position, buttons) => show.pointerDown(position, buttons)
        onMoved: (position, buttons) => show.pointerMove(position, buttons)
        onReleased: position => show.pointerUp(position)
        onScrolled: (position, deltaY) => show.scroll(position, deltaY, Qt.size(screen.width, screen.height))
        onTapped: show.tap()
        onDoubleTapped: show.doubleTap()
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    // Taps on the picture; taps on the controls above never reach it.
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: (eventPoint, button) => pointerListener.handleTap(tapCount)
    }

    SlideLayer {
        objectName: "slides"
        anchors.fill: parent
        show: show
    }

    // Loading panel
    Rectangle {
        objectName: "loadingPanel"
        visible: show.isLoading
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

            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: show.isLoading
                Material.accent: Theme.primary
            }
            Text {
                objectName: "loadingText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: show.statusMessage !== "" ? show.statusMessage : "Betöltés..."
                color: "white"
                font.pixelSize: 16
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12

                Button {
                    text: "Megszakítás"
                    icon.source: "qrc:/qt/qml/Glimmora/icons/close.svg"
                    flat: true
                    onClicked: show.cancelLoading()
                }
                Button {
                    text: "Beállítások"
                    icon.source: "qrc:/qt/qml/Glimmora/icons/settings.svg"
                    highlighted: true
                    Material.accent: Theme.primary
                    Material.foreground: Theme.textOnPrimary
                    onClicked: show.openSettingsFromLoading()
                }
            }
        }
    }

    // Empty panel
    Column {
        objectName: "emptyPanel"
        visible: !show.isLoading && show.playlistLength === 0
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
            text: show.statusMessage !== "" ? show.statusMessage : "Nincsenek képek a beállított forrásban."
            color: Qt.rgba(1, 1, 1, 0.8)
            font.pixelSize: 18
        }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Beállítások megnyitása"
            icon.source: "qrc:/qt/qml/Glimmora/icons/settings.svg"
            highlighted: true
            Material.accent: Theme.primary
            Material.foreground: Theme.textOnPrimary
            onClicked: show.openSettings()
        }
    }

    // Zoom badge
    Badge {
        objectName: "zoomBadge"
        visible: show.zoomedOrPanned
        anchors.horizontalCenter: parent.horizontalCenter
        y: 26
        border.color: Theme.primary
        border.width: 1.5
        icon: "zoom"
        text: "Nagyítás: " + show.zoomPercent + "% • ⏸️ Vetítés szüneteltetve"

        Chip {
            objectName: "resumeChip"
            color: Theme.primary
            icon: "black/play"
            text: "Folytatás [Szóköz]"
            textColor: Theme.textOnPrimary
            onClicked: show.resetPanAndZoom(true)
        }
    }

    // Stutter badge
    Badge {
        objectName: "stutterBadge"
        visible: show.isStuttering && show.adaptivePerformance && !show.zoomedOrPanned
        anchors.horizontalCenter: parent.horizontalCenter
        y: 26
        icon: "speed"
        text: "⚡ Akadozás észlelve • Mozgás sebessége lelassítva (FPS védelem)"
    }

    // Controls
    Item {
        id: controls

        objectName: "controls"
        anchors.fill: parent
        visible: show.showControls

        Rectangle {
            anchors.top: parent.top
            width: parent.width
            height: Math.min(140, parent.height / 2)
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.7) }
                GradientStop { position: 1; color: "transparent" }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: Math.min(120, parent.height / 2)
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.7) }
            }
        }

        // Top bar
        Flow {
            objectName: "topBar"
            x: 28
            y: 28
            width: Math.max(0, parent.width - 56 - (clock.visible ? clock.width + 24 : 0))
            spacing: 14

            RoundButton {
                icon.source: "qrc:/qt/qml/Glimmora/icons/settings.svg"
                flat: true
                ToolTip.visible: hovered
                ToolTip.text: "Beállítások [S]"
                onClicked: show.openSettings()
            }
            Text {
                height: 48
                verticalAlignment: Text.AlignVCenter
                text: "Glimmora"
                color: "white"
                font.pixelSize: 28
                font.bold: true
            }
            Chip {
                objectName: "modeChip"
                y: 9
                color: show.safeModeOnly ? screen.safeGreen : screen.nsfwRed
                emoji: show.safeModeOnly ? "🛡️" : "🔞"
                text: show.safeModeOnly ? "SAFE MODE" : "NSFW ON"
                hint: "Pánik: [P]"
                onClicked: show.toggleSafeMode()
            }
            Chip {
                objectName: "favoritesChip"
                y: 9
                color: show.favoritesOnly ? Theme.primary : Qt.rgba(0.15, 0.15, 0.15, 0.9)
                emoji: show.favoritesOnly ? "⭐" : "☆"
                text: show.favoritesOnly ? "KEDVENCEK AKTÍV" : "KEDVENCEK"
                textColor: show.favoritesOnly ? "black" : "#BDBDBD"
                hint: "[F]"
                hintColor: show.favoritesOnly ? Qt.rgba(0, 0, 0, 0.7) : "#9E9E9E"
                onClicked: show.toggleFavoritesOnly()
            }
        }

        // Clock
        Column {
            id: clock

            objectName: "clock"
            visible: show.showClock
            anchors.right: parent.right
            anchors.rightMargin: 36
            y: 28

            Text {
                objectName: "clockText"
                anchors.right: parent.right
                text: show.clockText
                color: "white"
                font.pixelSize: Math.min(56, screen.width / 12)
                font.weight: Font.Thin
            }
            Text {
                objectName: "dateText"
                anchors.right: parent.right
                text: show.dateText
                color: Qt.rgba(1, 1, 1, 0.8)
                font.pixelSize: Math.min(18, screen.width / 30)
            }
        }

        // Picture panel
        Column {
            objectName: "picturePanel"
            visible: show.showFileName && show.currentSlide !== null
            x: 28
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            width: Math.max(0, parent.width - 56 - toolbar.width - 24)
            spacing: 8

            Flow {
                width: parent.width
                spacing: 8

                Chip {
                    objectName: "likeButton"
                    color: show.currentRating === 1 ? screen.likeBlue : Qt.rgba(0.15, 0.15, 0.15, 0.85)
                    emoji: "👍"
                    text: "Tetszik [L]"
                    onClicked: show.rateCurrentSlide(1)
                }
                Chip {
                    objectName: "loveButton"
                    color: show.currentRating === 2 ? screen.lovePink : Qt.rgba(0.15, 0.15, 0.15, 0.85)
                    emoji: "❤️"
                    text: "Nagyon [K]"
                    onClicked: show.rateCurrentSlide(2)
                }
                Chip {
                    objectName: "banButton"
                    color: Qt.rgba(0.15, 0.15, 0.15, 0.85)
                    border.color: "#EF5350"
                    border.width: 1
                    emoji: "🚫"
                    text: "Kitiltás [B]"
                    textColor: "#EF5350"
                    onClicked: show.banCurrentSlide()
                }
                Chip {
                    id: nsfwButton

                    objectName: "nsfwButton"
                    color: show.currentIsNsfw ? screen.nsfwRed : screen.safeGreen
                    emoji: show.currentIsNsfw ? "🔞" : "🛡️"
                    text: show.currentIsNsfw ? "NSFW [N]" : "Safe [N] (Váltás)"
                    onClicked: show.toggleCurrentSlideNsfw()

                    HoverHandler {
                        id: nsfwHover
                    }
                    ToolTip.visible: nsfwHover.hovered
                    ToolTip.text: show.currentIsNsfw ? "Visszaállítás Safe tartalomra [N]"
                                                     : "Megjelölés NSFW-ként és azonnali elrejtés [N]"
                }
            }
            Row {
                width: parent.width
                spacing: 10

                Rectangle {
                    id: sourceChip

                    visible: show.currentSourceName !== ""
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
                            objectName: "sourceName"
                            anchors.verticalCenter: parent.verticalCenter
                            text: show.currentSourceName
                            color: "white"
                            font.pixelSize: 13
                        }
                    }
                }
                Text {
                    objectName: "titleText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - (sourceChip.visible ? sourceChip.width + parent.spacing : 0)
                    elide: Text.ElideMiddle
                    text: show.currentTitle
                    color: "white"
                    font.pixelSize: 18
                    font.bold: true
                }
            }
            Text {
                objectName: "counterText"
                width: parent.width
                elide: Text.ElideRight
                text: (show.currentIndex + 1) + " / " + show.playlistLength
                      + " kép | [←/→] léptetés, [L/K] like, [B] ban, [N] Safe/NSFW, [F] kedvencek, [P] pánik"
                color: Qt.rgba(1, 1, 1, 0.6)
                font.pixelSize: 12
            }
        }

        // Side arrows
        RoundButton {
            objectName: "previousArrow"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            icon.source: "qrc:/qt/qml/Glimmora/icons/chevron_left.svg"
            icon.width: 32
            icon.height: 32
            flat: true
            ToolTip.visible: hovered
            ToolTip.text: "Előző kép [←]"
            onClicked: show.manualPrevious()
        }
        RoundButton {
            objectName: "nextArrow"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            icon.source: "qrc:/qt/qml/Glimmora/icons/chevron_right.svg"
            icon.width: 32
            icon.height: 32
            flat: true
            ToolTip.visible: hovered
            ToolTip.text: "Következő kép [→]"
            onClicked: show.manualNext()
        }

        // Toolbar
        Rectangle {
            id: toolbar

            objectName: "toolbar"
            anchors.right: parent.right
            anchors.rightMargin: 28
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            width: toolRow.implicitWidth + 12
            height: toolRow.implicitHeight + 8
            radius: height / 2
            color: screen.panel

            Row {
                id: toolRow

                anchors.centerIn: parent
                spacing: 2

                RoundButton {
                    icon.source: "qrc:/qt/qml/Glimmora/icons/skip_previous.svg"
                    flat: true
                    ToolTip.visible: hovered
                    ToolTip.text: "Előző kép [←]"
                    onClicked: show.manualPrevious()
                }
                RoundButton {
                    objectName: "playPauseButton"
                    icon.source: show.isPaused ? "qrc:/qt/qml/Glimmora/icons/play.svg"
                                               : "qrc:/qt/qml/Glimmora/icons/pause.svg"
                    icon.color: Theme.primary
                    flat: true
                    ToolTip.visible: hovered
                    ToolTip.text: show.isPaused ? "Lejátszás [Szóköz]" : "Szünet [Szóköz]"
                    onClicked: show.togglePlayPause()
                }
                RoundButton {
                    icon.source: "qrc:/qt/qml/Glimmora/icons/skip_next.svg"
                    flat: true
                    ToolTip.visible: hovered
                    ToolTip.text: "Következő kép [→]"
                    onClicked: show.manualNext()
                }
            }
        }
    }

    // Compact mode chip
    Chip {
        objectName: "compactModeChip"
        visible: !show.showControls
        anchors.right: parent.right
        anchors.rightMargin: 20
        y: 20
        opacity: 0.75
        fontSize: 11
        color: show.safeModeOnly ? screen.safeGreen : screen.nsfwRed
        emoji: show.safeModeOnly ? "🛡️" : "🔞"
        text: show.safeModeOnly ? "SAFE" : "NSFW"
        onClicked: show.toggleSafeMode()
    }

    MessageBar {
        objectName: "messageBar"
        shown: show.messageVisible
        color: show.messageColor
        emoji: show.messageEmoji
        text: show.messageText
    }
}
