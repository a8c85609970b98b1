import QtQuick
import Glimmora

// The home screen.
Item {
    id: screen

    required property SettingsService settingsService
    required property GoogleAuthService authService
    required property GooglePhotosService photosService

    objectName: "slideShowScreen"

    Rectangle {
        anchors.fill: parent
        color: "black"
    }
}
