import QtQuick
import QtQuick.Controls
import Glimmora

// Google Drive: the switch, the button that opens the folder picker, and the chosen folders as chips that
// flip between Safe and NSFW.
Panel {
    id: panel

    required property SettingsScreenState settings

    SwitchLine {
        width: parent.width
        icon: "folder_shared"
        title: "Google Drive mappák (Rekurzív keresés)"
        subtitle: "A bepipált mappák és azok almappáinak képei"
        checked: panel.settings.draft.enableDrive
        onToggled: on => panel.settings.draft.enableDrive = on
    }
    Rectangle {
        visible: panel.settings.draft.enableDrive
        width: parent.width
        height: 1
        color: Theme.divider
    }
    Item {
        visible: panel.settings.draft.enableDrive
        width: parent.width
        implicitHeight: manageFoldersButton.implicitHeight

        Text {
            anchors.left: parent.left
            anchors.right: manageFoldersButton.left
            anchors.verticalCenter: parent.verticalCenter
            text: panel.settings.driveFolders.count >= 1 ? panel.settings.driveFolders.count + " mappa bejelölve" : "Még nincs mappa bejelölve."
            color: Theme.textOnSurface
            font.pixelSize: 14
            elide: Text.ElideRight
        }
        Button {
            id: manageFoldersButton

            anchors.right: parent.right
            enabled: panel.settings.isSignedIn
            text: "Mappák kezelése"
            icon.source: "qrc:/qt/qml/Glimmora/icons/check_box.svg"
            Keys.onReturnPressed: manageFoldersButton.clicked()
            onClicked: panel.settings.pickDriveFolders()

            FocusRing {
            }
        }
    }
    Text {
        visible: panel.settings.draft.enableDrive && panel.settings.driveFolders.count > 0
        width: parent.width
        text: "Kattints bármelyik mappára a 🛡️ Safe / 🔞 NSFW besorolás váltásához:"
        color: Theme.faintText
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }
    Flow {
        visible: panel.settings.draft.enableDrive && panel.settings.driveFolders.count > 0
        width: parent.width
        spacing: 8

        Repeater {
            model: panel.settings.driveFolders

            AbstractButton {
                id: driveChip

                required property int index
                required property string label
                required property string emoji
                required property string tooltip
                required property bool isNsfw

                text: driveChip.label
                implicitWidth: implicitContentWidth + 24
                implicitHeight: 34
                ToolTip.text: driveChip.tooltip
                ToolTip.visible: driveChip.hovered || driveChip.visualFocus
                ToolTip.delay: 400
                ToolTip.timeout: driveChip.hovered ? -1 : 2500
                Keys.onReturnPressed: driveChip.clicked()
                onClicked: panel.settings.toggleDriveFolderNsfw(driveChip.index) // qmllint disable unqualified

                background: Rectangle {
                    radius: height / 2
                    color: driveChip.isNsfw ? Theme.nsfwChip : Theme.safeChip
                }
                contentItem: Row {
                    spacing: 6
                    leftPadding: 12

                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: driveChip.emoji
                        font.pixelSize: 15
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: driveChip.text
                        color: Theme.textOnSurface
                        font.pixelSize: 13
                        font.bold: true
                    }
                }

                FocusRing {
                }
            }
        }
    }
}
