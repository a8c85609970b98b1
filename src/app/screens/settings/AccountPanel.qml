import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Glimmora

// The Google account: who is signed in, and the buttons to sign in, give a waiting sign-in up or sign out.
Panel {
    id: panel

    required property SettingsScreenState settings

    // "Kijelentkezés" was pressed; the page asks before signing out.
    signal signOutRequested

    Item {
        width: parent.width
        implicitHeight: Math.max(accountTexts.implicitHeight, accountButtons.height)

        // One icon a state: name and tint switched by two bindings would pass through a pair
        // that has no file.
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: panel.settings.isSignedIn
            name: "account_circle"
            tint: "green"
            size: 32
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: !panel.settings.isSignedIn
            name: "no_accounts"
            tint: "grey"
            size: 32
        }
        Column {
            id: accountTexts

            anchors.left: parent.left
            anchors.leftMargin: 48
            anchors.right: accountButtons.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Text {
                width: parent.width
                text: panel.settings.isSignedIn ? "Google Fiók csatlakoztatva" : "Nincs Google fiók csatlakoztatva"
                color: Theme.textOnSurface
                font.pixelSize: 16
                font.bold: true
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                text: panel.settings.isSignedIn ? "A Google Drive és Google Fotók források aktívak" : "Jelentkezz be a felhőbeli képeid és albumaid eléréséhez"
                color: Theme.faintText
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
        }
        Item {
            id: accountButtons

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: panel.settings.isSignedIn ? signOutButton.implicitWidth : signInButton.implicitWidth + (cancelSignInButton.visible ? cancelSignInButton.implicitWidth + 8 : 0)
            height: Math.max(signOutButton.implicitHeight, signInButton.implicitHeight)

            Button {
                id: signOutButton

                anchors.right: parent.right
                visible: panel.settings.isSignedIn
                text: "Kijelentkezés"
                flat: true
                Material.foreground: Theme.errorText
                Keys.onReturnPressed: signOutButton.clicked()
                onClicked: panel.signOutRequested()

                FocusRing {
                }
            }
            PrimaryButton {
                id: signInButton

                anchors.right: parent.right
                visible: !panel.settings.isSignedIn
                enabled: !panel.settings.isSigningIn
                text: "Bejelentkezés"
                // The label gives way to a spinner while the browser sign-in runs.
                display: panel.settings.isSigningIn ? AbstractButton.IconOnly : AbstractButton.TextBesideIcon
                icon.source: panel.settings.isSigningIn ? "" : "qrc:/qt/qml/Glimmora/icons/login.svg"
                Keys.onReturnPressed: signInButton.clicked()
                onClicked: panel.settings.signIn()

                BusyIndicator {
                    objectName: "signInSpinner"
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    visible: panel.settings.isSigningIn
                    running: panel.settings.isSigningIn
                }

                FocusRing {
                }
            }
            // Gives up a sign-in whose browser never comes back.
            Button {
                id: cancelSignInButton

                objectName: "cancelSignInButton"
                anchors.right: signInButton.left
                anchors.rightMargin: 8
                visible: !panel.settings.isSignedIn && panel.settings.isSigningIn
                text: "Megszakítás"
                flat: true
                Keys.onReturnPressed: cancelSignInButton.clicked()
                onClicked: panel.settings.cancelSignIn()
            }
        }
    }
}
