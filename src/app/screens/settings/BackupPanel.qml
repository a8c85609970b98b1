import QtQuick
import QtQuick.Controls
import Glimmora

// Where the settings are kept, the Drive backup and restore, and the automatic sync between machines.
Panel {
    id: panel

    required property SettingsScreenState settings

    // "Visszatöltés Drive-ról" was pressed; the page asks before restoring.
    signal restoreRequested

    Row {
        spacing: 12

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "cloud_sync"
            size: 26
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Beállítások tárolása & Google Drive mentés"
            color: Theme.textOnSurface
            font.pixelSize: 16
            font.bold: true
        }
    }
    Text {
        width: parent.width
        text: "Hol tárolódnak az adataid?\n• Helyi mentés: A Glimmora minden beállítást, mappát, lájkot és tiltást automatikusan elment a helyi gépeden (~/.config/glimmora).\n• Felhő szinkronizáció: Lehetőség van a teljes konfigurációt elmenteni a Google Drive-odra (glimmora_backup.json), így több eszközöd között is szinkronizálhatod a kedvenceket és beállításokat!"
        color: Theme.faintText
        font.pixelSize: 13
        wrapMode: Text.Wrap
        lineHeight: 1.2
    }
    Row {
        spacing: 12

        PrimaryButton {
            id: backupButton

            enabled: panel.settings.isSignedIn && !panel.settings.isBackingUp && !panel.settings.isRestoring
            text: "Mentés Google Drive-ra"
            icon.source: panel.settings.isBackingUp ? "" : "qrc:/qt/qml/Glimmora/icons/cloud_upload.svg"
            Keys.onReturnPressed: backupButton.clicked()
            onClicked: panel.settings.backUp()

            BusyIndicator {
                objectName: "backupSpinner"
                anchors.left: parent.left
                anchors.leftMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                visible: panel.settings.isBackingUp
                running: panel.settings.isBackingUp
            }

            FocusRing {
            }
        }
        Button {
            id: restoreButton

            enabled: panel.settings.isSignedIn && !panel.settings.isBackingUp && !panel.settings.isRestoring
            text: "Visszatöltés Drive-ról"
            icon.source: panel.settings.isRestoring ? "" : "qrc:/qt/qml/Glimmora/icons/cloud_download.svg"
            flat: true
            Keys.onReturnPressed: restoreButton.clicked()
            onClicked: panel.restoreRequested()

            background: Rectangle {
                implicitHeight: 40
                radius: 4
                color: "transparent"
                border.color: restoreButton.enabled ? Theme.primary : Theme.disabledOutline
                border.width: 1
            }

            BusyIndicator {
                objectName: "restoreSpinner"
                anchors.left: parent.left
                anchors.leftMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                visible: panel.settings.isRestoring
                running: panel.settings.isRestoring
            }

            FocusRing {
            }
        }
    }
    SwitchLine {
        objectName: "autoSyncSwitch"
        width: parent.width
        enabled: panel.settings.isSignedIn
        opacity: enabled ? 1 : 0.5
        icon: "cloud_sync"
        title: "Automatikus szinkronizálás"
        subtitle: "A kedvelések, tiltások, NSFW jelölések, Drive mappák és Fotó-csoportok követnek a többi gépedre."
        checked: panel.settings.draft.autoSyncDrive
        onToggled: on => panel.settings.draft.autoSyncDrive = on
    }
    Text {
        visible: !panel.settings.isSignedIn
        width: parent.width
        text: "A Drive felhőmentéshez jelentkezz be fent a Google fiókodba."
        color: Theme.faintText
        font.pixelSize: 13
        font.italic: true
        wrapMode: Text.Wrap
    }
}
