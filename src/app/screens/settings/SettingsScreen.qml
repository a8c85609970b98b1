import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Glimmora

// The settings page over the slideshow: a title bar over one scrolling column of panels. All state lives in
// SettingsScreenState; every close of the page stores the settings.
Page {
    id: page

    required property SettingsService settingsService
    required property GoogleAuthService authService
    required property DriveService driveService
    required property GooglePhotosService photosService
    property PhotoKeeper photoKeeper: null

    // Asks the owner to take the page off the stack.
    signal closeRequested

    // Keeps the control that has keyboard focus inside the visible part of the column.
    function ensureVisible(item: Item) {
        let inside = item;
        while (inside && inside !== column)
            inside = inside.parent;
        if (!inside || item === column)
            return;
        const top = item.mapToItem(column, 0, 0).y;
        const bottom = top + item.height;
        if (top < body.contentY)
            body.contentY = Math.max(0, top - 24);
        else if (bottom > body.contentY + body.height)
            body.contentY = Math.min(body.contentHeight - body.height, bottom - body.height + 24);
    }

    objectName: "settingsScreen"
    focus: true
    background: Rectangle {
        color: Theme.background
    }

    StackView.onActivated: page.forceActiveFocus()
    StackView.onRemoved: settingsState.pageClosed()
    Keys.onEscapePressed: page.closeRequested()

    SettingsScreenState {
        id: settingsState

        objectName: "settingsState"
        settingsService: page.settingsService
        authService: page.authService
        driveService: page.driveService
        photosService: page.photosService
        photoKeeper: page.photoKeeper
        window: page.Window.window
        onCloseRequested: page.closeRequested()
    }

    readonly property Item focusedItem: page.Window.activeFocusItem
    onFocusedItemChanged: page.ensureVisible(page.focusedItem)

    // A folder chosen here is added at once, with the Safe/NSFW mark the input row shows.
    LocalFolderChooser {
        id: folderChooser

        onChosen: folder => {
            settingsState.chooseLocalFolder(folder);
            settingsState.addLocalFolder();
        }
    }

    header: ToolBar {
        Material.background: Theme.surface

        Row {
            anchors.fill: parent
            spacing: 8

            ToolButton {
                objectName: "backButton"
                icon.source: "qrc:/qt/qml/Glimmora/icons/arrow_back.svg"
                onClicked: page.closeRequested()

                FocusRing {
                }
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: "Glimmora Beállítások"
                font.pixelSize: 20
                font.bold: true
            }
        }
        ToolButton {
            objectName: "saveButton"
            anchors.right: parent.right
            anchors.rightMargin: 8
            text: "Mentés"
            icon.source: "qrc:/qt/qml/Glimmora/icons/check.svg"
            onClicked: settingsState.saveAndClose()

            FocusRing {
            }
        }
    }

    Flickable {
        id: body

        // Whether the page was scrolled to its end, so it stays there when the message bar takes room.
        property bool atEnd: false

        objectName: "settingsBody"
        anchors.fill: parent
        // A message bar takes its room from the body instead of covering the controls at its bottom.
        anchors.bottomMargin: settingsMessageBar.shown ? settingsMessageBar.height + 2 * 16 : 0
        onContentYChanged: body.atEnd = body.contentY >= body.contentHeight - body.height - 1
        onHeightChanged: {
            if (body.atEnd)
                body.contentY = Math.max(0, body.contentHeight - body.height);
        }
        contentWidth: width
        contentHeight: column.height + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
        }

        Column {
            id: column

            x: Math.max(16, (body.width - width) / 2)
            y: 24
            width: Math.min(body.width - 32, 860)
            spacing: 16

            SafeModePanel {
                width: parent.width
                settings: settingsState
            }
            FavouritesPanel {
                width: parent.width
                settings: settingsState
            }
            AccountPanel {
                width: parent.width
                settings: settingsState
                onSignOutRequested: signOutQuestion.open()
            }
            SourcesHeading {
                width: parent.width
            }
            PhotosGroupsPanel {
                width: parent.width
                settings: settingsState
            }
            DriveFoldersPanel {
                width: parent.width
                settings: settingsState
            }
            LocalFoldersPanel {
                width: parent.width
                settings: settingsState
                playsRunFolders: page.settingsService.playsRunFolders
                onBrowseRequested: folderChooser.openAt(settingsState.folderChooserStart())
            }
            TimingPanel {
                width: parent.width
                settings: settingsState
            }
            OverlaysPanel {
                width: parent.width
                settings: settingsState
            }
            BansPanel {
                width: parent.width
                settings: settingsState
            }
            OverridesPanel {
                width: parent.width
                settings: settingsState
            }
            BackupPanel {
                width: parent.width
                settings: settingsState
                onRestoreRequested: restoreQuestion.open()
            }
        }
    }

    FolderPickerModal {
        pickerState: settingsState.folderPicker
    }

    // Signing out empties the Drive folders and the Photos groups, a restore replaces every setting: each asks
    // once.
    ConfirmQuestion {
        id: signOutQuestion

        objectName: "signOutQuestion"
        title: "Kijelentkezés"
        text: "Biztosan kijelentkezel? A kijelölt Google Drive mappák és a Google Fotók csoportok lekerülnek a listáról."
        confirmText: "Kijelentkezés"
        onConfirmed: settingsState.signOut()
    }

    ConfirmQuestion {
        id: restoreQuestion

        objectName: "restoreQuestion"
        title: "Visszatöltés Drive-ról"
        text: "Biztosan visszatöltöd a beállításokat a Google Drive-ról? A mentés minden jelenlegi beállítást felülír."
        confirmText: "Visszatöltés"
        onConfirmed: settingsState.restore()
    }

    PhotosImportDialogs {
        flow: settingsState.photosImport
    }

    MessageBar {
        id: settingsMessageBar

        objectName: "settingsMessageBar"
        shown: settingsState.messageBar.visible
        busy: settingsState.messageBar.busy
        text: settingsState.messageBar.text
        color: settingsState.messageBar.color
    }
}
