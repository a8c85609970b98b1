import QtQuick
import QtQuick.Controls
import Glimmora

// The settings button, the name and the safe-mode and favourites chips. Where `room` is short, the chips
// shorten to their emoji first, then the name goes; in the narrowest windows the row wraps.
Flow {
    id: topBar

    required property SlideShowScreenState show
    // The width the row may take.
    required property real room
    required property bool narrow

    readonly property real fullWidth: settingsButton.width + title.implicitWidth + modeChip.fullWidth + favoritesChip.fullWidth + 3 * spacing
    readonly property bool chipsShort: fullWidth > room
    readonly property bool titleShown: !chipsShort || settingsButton.width + title.implicitWidth + modeChip.compactWidth + favoritesChip.compactWidth + 3 * spacing <= room

    objectName: "topBar"
    // One pixel to spare, so rounding never wraps a row that fits.
    width: Math.min(room, 1 + settingsButton.width + (titleShown ? title.implicitWidth + spacing : 0) + 2 * spacing + (chipsShort ? modeChip.compactWidth + favoritesChip.compactWidth : modeChip.fullWidth + favoritesChip.fullWidth))
    spacing: narrow ? 8 : 14

    RoundButton {
        id: settingsButton

        objectName: "settingsButton"
        focusPolicy: Qt.NoFocus // qmllint disable property type
        icon.source: "qrc:/qt/qml/Glimmora/icons/settings.svg"
        flat: true
        ToolTip.visible: hovered
        ToolTip.text: "Beállítások [S]"
        onClicked: topBar.show.openSettings()
    }
    Text {
        id: title

        visible: topBar.titleShown
        height: 48
        verticalAlignment: Text.AlignVCenter
        text: "Glimmora"
        color: Theme.textOnSurface
        font.pixelSize: 28
        font.bold: true
    }
    Chip {
        id: modeChip

        objectName: "modeChip"
        y: 9
        compact: topBar.chipsShort
        color: topBar.show.curation.safeModeOnly ? Theme.safe : Theme.nsfw
        emoji: topBar.show.curation.safeModeOnly ? "🛡️" : "🔞"
        text: topBar.show.curation.safeModeOnly ? "SAFE MODE" : "NSFW ON"
        hint: "Pánik: [P]"
        onClicked: topBar.show.curation.toggleSafeMode()
    }
    Chip {
        id: favoritesChip

        objectName: "favoritesChip"
        y: 9
        compact: topBar.chipsShort
        color: topBar.show.curation.favoritesOnly ? Theme.primary : Theme.favouritesIdle
        emoji: topBar.show.curation.favoritesOnly ? "⭐" : "☆"
        text: topBar.show.curation.favoritesOnly ? "KEDVENCEK AKTÍV" : "KEDVENCEK"
        textColor: topBar.show.curation.favoritesOnly ? Theme.textOnPrimary : Theme.favouritesIdleText
        hint: "[F]"
        hintColor: topBar.show.curation.favoritesOnly ? Theme.hintOnPrimary : Theme.hintText
        onClicked: topBar.show.curation.toggleFavoritesOnly()
    }
}
