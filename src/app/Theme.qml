pragma Singleton
import QtQuick

// The dark theme's colours; Material has no error or surface roles in Qt 6.4. Every text colour here meets
// WCAG AA against the background it is named for (checked by a test over these pairs).
QtObject {
    readonly property color background: "#000000"
    // The quiet hours: the screen gives no light at all.
    readonly property color quietScreen: "#000000"
    readonly property color primary: "#FFC107"
    readonly property color textOnPrimary: "#000000"
    readonly property color secondary: "#FFD740"
    readonly property color textOnSecondary: "#000000"
    readonly property color error: "#CF6679"
    readonly property color textOnError: "#000000"
    readonly property color surface: "#121212"
    readonly property color textOnSurface: "#FFFFFF"
    // Secondary texts and hints on the page, a panel or a dialog.
    readonly property color faintText: "#B3B3B3"
    readonly property color hintText: "#9E9E9E"
    // Red texts and outlines on the dark page: ban, sign-out, errors.
    readonly property color errorText: "#EF5350"

    // The meanings: safe, NSFW, like, strong like, neutral, favourites on and off. White text on all but
    // the amber of favourites, which takes dark text like every amber surface.
    readonly property color safe: "#2E7D32"
    readonly property color nsfw: "#C62828"
    readonly property color like: "#1976D2"
    readonly property color love: "#D81B60"
    readonly property color neutral: "#616161"
    readonly property color favourites: "#FFA000"
    readonly property color mixed: "#546E7A"
    // The darker marks of the Drive folder picker.
    readonly property color safeDark: "#1B5E20"
    readonly property color nsfwDark: "#8E1B1B"
    // Lighter safe and NSFW for texts on the page and in dialogs.
    readonly property color safeText: "#66BB6A"
    readonly property color nsfwText: "#EF5350"
    // The safe mode panel's wash, the Drive folder chips and a kept-picks highlight.
    readonly property color safeWash: Qt.rgba(0.18, 0.49, 0.2, 0.18)
    readonly property color nsfwWash: Qt.rgba(0.78, 0.16, 0.16, 0.18)
    readonly property color safeChip: Qt.rgba(0.18, 0.49, 0.2, 0.85)
    readonly property color nsfwChip: Qt.rgba(0.78, 0.16, 0.16, 0.85)
    readonly property color safeTextWash: Qt.rgba(0.4, 0.73, 0.42, 0.12)
    readonly property color primaryWash: Qt.rgba(1, 0.76, 0.03, 0.12)

    // White veils over the dark page: panels, rows, dividers and outlines, from faintest to strongest.
    readonly property color panelFill: Qt.rgba(1, 1, 1, 0.05)
    readonly property color rowFill: Qt.rgba(1, 1, 1, 0.06)
    readonly property color rowFillOff: Qt.rgba(1, 1, 1, 0.02)
    readonly property color rowFrameOff: Qt.rgba(1, 1, 1, 0.08)
    readonly property color panelFrame: Qt.rgba(1, 1, 1, 0.12)
    readonly property color rowKeyed: Qt.rgba(1, 1, 1, 0.12)
    readonly property color divider: Qt.rgba(1, 1, 1, 0.15)
    readonly property color rowFrame: Qt.rgba(1, 1, 1, 0.2)
    readonly property color disabledOutline: Qt.rgba(1, 1, 1, 0.25)
    readonly property color outline: Qt.rgba(1, 1, 1, 0.35)
    // Second lines inside rows and switches; chip hints.
    readonly property color subtitleText: Qt.rgba(1, 1, 1, 0.7)
    readonly property color chipHint: Qt.rgba(1, 1, 1, 0.75)
    // The dark rounded badges over a picture.
    readonly property color badgeBackground: Qt.rgba(0, 0, 0, 0.8)

    // One dialog style: a dark surface over a dark dim.
    readonly property color dialogSurface: "#1E1E1E"
    readonly property color dim: Qt.rgba(0, 0, 0, 0.6)

    // The slideshow's overlays, which stand on any picture.
    readonly property color overlayPanel: Qt.rgba(0.07, 0.07, 0.07, 0.92)
    readonly property color scrim: Qt.rgba(0, 0, 0, 0.7)
    readonly property color disc: Qt.rgba(0, 0, 0, 0.5)
    readonly property color discHovered: Qt.rgba(0, 0, 0, 0.7)
    readonly property color rim: Qt.rgba(1, 1, 1, 0.35)
    readonly property color helpDim: Qt.rgba(0, 0, 0, 0.82)
    readonly property color softText: Qt.rgba(1, 1, 1, 0.8)
    readonly property color counterText: Qt.rgba(1, 1, 1, 0.6)
    // A curation chip that is off, and the favourites chip while off; its key hint on the amber while on.
    readonly property color chipIdle: Qt.rgba(0.15, 0.15, 0.15, 0.85)
    readonly property color favouritesIdle: Qt.rgba(0.15, 0.15, 0.15, 0.9)
    readonly property color favouritesIdleText: "#BDBDBD"
    readonly property color hintOnPrimary: Qt.rgba(0, 0, 0, 0.7)

    // The keyboard focus ring: white outside, a dark edge inside, so it stands out on the page and on
    // any control, amber included.
    readonly property color focusRing: "#FFFFFF"
    readonly property color focusRingEdge: "#000000"

    // Relative luminance and contrast ratio as WCAG 2 defines them.
    function luminance(c: color): real {
        const channel = v => v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
    }
    function contrast(a: color, b: color): real {
        const la = luminance(a), lb = luminance(b);
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
    }
    // White or black, whichever reads better on `background`; for surfaces whose colour is chosen elsewhere.
    function textOn(background: color): color {
        const white = Qt.rgba(1, 1, 1, 1), black = Qt.rgba(0, 0, 0, 1);
        return contrast(white, background) >= contrast(black, background) ? white : black;
    }
}
