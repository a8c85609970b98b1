import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Glimmora

// The application root: the dark theme and the screen stack, whose home is the slideshow.
Item {
    id: root

    required property GlimmoraApp app

    anchors.fill: parent

    Material.theme: Material.Dark
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.background
    Material.foreground: Theme.textOnSurface

    // The slideshow covers the window on its own; the background is drawn only where another screen, or a
    // change of screens, may leave it uncovered.
    Rectangle {
        anchors.fill: parent
        visible: screens.busy || screens.currentItem !== slideShow
        color: Theme.background
    }

    StackView {
        id: screens

        objectName: "screens"
        anchors.fill: parent
        initialItem: SlideShowScreen {
            id: slideShow

            // Sized here rather than by the stack: a stack restores the size of an item it did not size when it
            // is torn down, which at exit would wake the screen's bindings after their context is gone.
            width: screens.width
            height: screens.height
            settingsService: root.app.settingsService
            authService: root.app.authService
            driveService: root.app.driveService
            photosService: root.app.photosService
            photoKeeper: root.app.photoKeeper
            earlyListings: root.app.earlyListings
            onSettingsRequested: {
                screens.push(settingsPage, {
                        "settingsService": root.app.settingsService,
                        "authService": root.app.authService,
                        "driveService": root.app.driveService,
                        "photosService": root.app.photosService,
                        "photoKeeper": root.app.photoKeeper
                    });
            }
        }
    }

    Component {
        id: settingsPage

        SettingsScreen {
            onCloseRequested: StackView.view.pop()
        }
    }
}
