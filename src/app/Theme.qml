pragma Singleton
import QtQuick

// The dark theme's colours; Material has no error or surface roles in Qt 6.4.
QtObject {
    readonly property color background: "#000000"
    readonly property color primary: "#FFC107"
    readonly property color textOnPrimary: "#000000"
    readonly property color secondary: "#FFD740"
    readonly property color textOnSecondary: "#000000"
    readonly property color error: "#CF6679"
    readonly property color textOnError: "#000000"
    readonly property color surface: "#121212"
    readonly property color textOnSurface: "#FFFFFF"
}
