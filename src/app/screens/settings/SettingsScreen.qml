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
    required property GooglePhotosService photosService

    readonly property color safeGreen: Theme.safe
    readonly property color nsfwRed: Theme.nsfw
    readonly property color faint: Theme.faintText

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

    // After a row has gone, the focus moves to the same control of the row now in its place, or of the one
    // before when the last went, or to `fallback` (else the next control) when the list is empty. It keeps
    // its ring only when the row was removed from the keyboard.
    function focusAfterRemoval(view: Item, index: int, viaKeys: bool, fallback: Item) {
        Qt.callLater(() => {
            let target = null;
            if (view.count > 0) {
                const at = Math.min(index, view.count - 1);
                const next = view instanceof Repeater ? view.itemAt(at) : view.itemAtIndex(at);
                target = next ? next.removeControl : null;
            }
            if (!target && fallback && fallback.visible && fallback.enabled)
                target = fallback;
            if (!target)
                target = view.nextItemInFocusChain(true);
            if (target)
                target.forceActiveFocus(viaKeys ? Qt.TabFocusReason : Qt.OtherFocusReason);
        });
    }

    objectName: "settingsScreen"
    focus: true
    background: Rectangle {
        color: Theme.background
    }

    StackView.onActivated: page.forceActiveFocus()
    StackView.onRemoved: settings.pageClosed()
    Keys.onEscapePressed: page.closeRequested()

    SettingsScreenState {
        id: settings

        objectName: "settingsState"
        settingsService: page.settingsService
        authService: page.authService
        photosService: page.photosService
        window: page.Window.window
        onCloseRequested: page.closeRequested()
    }

    readonly property Item focusedItem: page.Window.activeFocusItem
    onFocusedItemChanged: page.ensureVisible(page.focusedItem)

    // A folder chosen here is added at once, with the Safe/NSFW mark the input row shows.
    LocalFolderChooser {
        id: folderChooser

        onChosen: folder => {
            settings.chooseLocalFolder(folder);
            settings.addLocalFolder();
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

                FocusRing {}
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
            onClicked: settings.saveAndClose()

            FocusRing {}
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
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column

            x: Math.max(16, (body.width - width) / 2)
            y: 24
            width: Math.min(body.width - 32, 860)
            spacing: 16

            // Safe mode
            Panel {
                width: parent.width
                tint: settings.safeModeOnly ? Qt.rgba(0.18, 0.49, 0.2, 0.18) : Qt.rgba(0.78, 0.16, 0.16, 0.18)
                frame: settings.safeModeOnly ? page.safeGreen : page.nsfwRed

                SwitchLine {
                    width: parent.width
                    emoji: settings.safeModeOnly ? "🛡️" : "🔞"
                    title: settings.safeModeOnly ? "Globális Safe Mód: BEKAPCSOLVA" : "Globális Safe Mód: KIKAPCSOLVA (NSFW Engedélyezve)"
                    subtitle: settings.safeModeOnly ? "Csak a 🛡️ Safe jelölésű források és mappák jelennek meg. A 🔞 NSFW mappák ki vannak szűrve." : "Minden mappa és album megjelenik, beleértve a 🔞 NSFW megjelölésűeket is."
                    titleSize: 18
                    checked: settings.safeModeOnly
                    onToggled: on => settings.safeModeOnly = on
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.15)
                }
                Row {
                    width: parent.width
                    spacing: 8

                    Icon {
                        name: "bolt"
                        size: 18
                    }
                    Text {
                        width: parent.width - 26
                        text: "Pánik gomb: Vetítés közben a [P] billentyűvel vagy a felső pajzs ikonnal bármikor azonnal Safe módba ugorhatsz!"
                        color: page.faint
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                    }
                }
            }

            // Favourites
            Panel {
                width: parent.width

                SwitchLine {
                    width: parent.width
                    icon: "star"
                    title: "Csak kedvencek üzemmód (Lájkolt képek)"
                    subtitle: settings.favoriteCount === 0 ? "Csak a lájkolt képek jelennek meg. (A vetítés közben a [L] vagy [K] gombbal tudsz lájkolni!)" : "Csak a 👍 vagy ❤️ jelöléssel ellátott képek jelennek meg (" + settings.favoriteCount + " db kedvenc elmentve)."
                    checked: settings.favoritesOnly
                    onToggled: on => settings.favoritesOnly = on
                }
            }

            // Account
            Panel {
                width: parent.width

                Item {
                    width: parent.width
                    implicitHeight: Math.max(accountTexts.implicitHeight, accountButtons.height)

                    // One icon a state: name and tint switched by two bindings would pass through a pair
                    // that has no file.
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: settings.isSignedIn
                        name: "account_circle"
                        tint: "green"
                        size: 32
                    }
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !settings.isSignedIn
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
                            text: settings.isSignedIn ? "Google Fiók csatlakoztatva" : "Nincs Google fiók csatlakoztatva"
                            color: "white"
                            font.pixelSize: 16
                            font.bold: true
                            wrapMode: Text.Wrap
                        }
                        Text {
                            width: parent.width
                            text: settings.isSignedIn ? "A Google Drive és Google Fotók források aktívak" : "Jelentkezz be a felhőbeli képeid és albumaid eléréséhez"
                            color: page.faint
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                        }
                    }
                    Item {
                        id: accountButtons

                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: settings.isSignedIn ? signOutButton.implicitWidth
                                                   : signInButton.implicitWidth + (cancelSignInButton.visible ? cancelSignInButton.implicitWidth + 8 : 0)
                        height: Math.max(signOutButton.implicitHeight, signInButton.implicitHeight)

                        Button {
                            id: signOutButton

                            anchors.right: parent.right
                            visible: settings.isSignedIn
                            text: "Kijelentkezés"
                            flat: true
                            Material.foreground: "#EF5350"
                            Keys.onReturnPressed: signOutButton.clicked()
                            onClicked: signOutQuestion.open()

                            FocusRing {}
                        }
                        PrimaryButton {
                            id: signInButton

                            anchors.right: parent.right
                            visible: !settings.isSignedIn
                            enabled: !settings.isSigningIn
                            text: "Bejelentkezés"
                            // The label gives way to a spinner while the browser sign-in runs.
                            display: settings.isSigningIn ? AbstractButton.IconOnly : AbstractButton.TextBesideIcon
                            icon.source: settings.isSigningIn ? "" : "qrc:/qt/qml/Glimmora/icons/login.svg"
                            Keys.onReturnPressed: signInButton.clicked()
                            onClicked: settings.signIn()

                            BusyIndicator {
                                objectName: "signInSpinner"
                                anchors.centerIn: parent
                                width: 24
                                height: 24
                                visible: settings.isSigningIn
                                running: settings.isSigningIn
                            }

                            FocusRing {}
                        }
                        // Gives up a sign-in whose browser never comes back.
                        Button {
                            id: cancelSignInButton

                            objectName: "cancelSignInButton"
                            anchors.right: signInButton.left
                            anchors.rightMargin: 8
                            visible: !settings.isSignedIn && settings.isSigningIn
                            text: "Megszakítás"
                            flat: true
                            Keys.onReturnPressed: cancelSignInButton.clicked()
                            onClicked: settings.cancelSignIn()
                        }
                    }
                }
            }

            // Sources heading
            Column {
                width: parent.width
                spacing: 6

                Text {
                    text: "Képforrások keverése (Kolibrix stílus)"
                    color: Theme.primary
                    font.pixelSize: 20
                    font.bold: true
                }
                Text {
                    width: parent.width
                    text: "Kapcsold be a kívánt forrásokat. Ha több forrás is aktív, a Glimmora vegyesen válogat képeket belőlük!\nMinden forrásnál beállíthatod a 🛡️ Safe vagy 🔞 NSFW besorolást."
                    color: page.faint
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
            }

            // Google Photos
            Panel {
                width: parent.width

                SwitchLine {
                    width: parent.width
                    icon: "photo_library"
                    title: "Google Fotók (Google Photos)"
                    subtitle: settings.photosGroups.length >= 1 ? "Kijelölt fotó-csoportok és albumok (" + settings.photosGroups.length + " csoport)" : "Kijelölt fotók és albumok a Google Fotók tárhelyedről"
                    checked: settings.enablePhotos
                    onToggled: on => settings.enablePhotos = on
                }
                Rectangle {
                    visible: settings.enablePhotos
                    width: parent.width
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.15)
                }
                Item {
                    visible: settings.enablePhotos
                    width: parent.width
                    implicitHeight: addGroupButton.implicitHeight

                    Text {
                        anchors.left: parent.left
                        anchors.right: addGroupButton.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: settings.photosGroups.length >= 1 ? settings.photosGroups.length + " fotó-csoport hozzáadva" : "Még nincsenek fotó-csoportok hozzáadva."
                        color: "white"
                        font.pixelSize: 14
                        elide: Text.ElideRight
                    }
                    Button {
                        id: addGroupButton

                        anchors.right: parent.right
                        enabled: settings.isSignedIn && !settings.isPhotosPickerBusy
                        text: "+ Új fotó-csoport hozzáadása"
                        icon.source: settings.isPhotosPickerBusy ? "" : "qrc:/qt/qml/Glimmora/icons/add_photo.svg"
                        Keys.onReturnPressed: addGroupButton.clicked()
                        onClicked: settings._openGooglePhotosPicker()

                        BusyIndicator {
                            anchors.left: parent.left
                            anchors.leftMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            width: 22
                            height: 22
                            visible: settings.isPhotosPickerBusy
                            running: settings.isPhotosPickerBusy
                        }

                        FocusRing {}
                    }
                }
                Text {
                    visible: settings.enablePhotos && settings.photosGroups.length === 0
                    width: parent.width
                    text: "Kattints a fenti gombra fotók kijelöléséhez a böngészőben!"
                    color: page.faint
                    font.pixelSize: 13
                    font.italic: true
                    wrapMode: Text.Wrap
                }
                Repeater {
                    id: groupRepeater

                    model: settings.enablePhotos ? settings.photosGroups : []

                    Rectangle {
                        id: groupEntry

                        required property int index
                        required property SettingsRow modelData
                        readonly property Item removeControl: groupRemove
                        readonly property bool groupEnabled: groupEntry.modelData ? groupEntry.modelData.isEnabled : false

                        width: parent ? parent.width : 0
                        // Room around the two lines, so the second never touches the frame.
                        height: Math.max(68, groupTexts.implicitHeight + 24)
                        radius: 8
                        color: Qt.rgba(1, 1, 1, groupEntry.groupEnabled ? 0.06 : 0.02)
                        border.color: Qt.rgba(1, 1, 1, groupEntry.groupEnabled ? 0.2 : 0.08)

                        CheckBox {
                            id: groupCheck

                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            checked: groupEntry.groupEnabled
                            Keys.onReturnPressed: groupCheck.toggle()
                            onCheckedChanged: {
                                if (groupEntry.modelData) // gone at exit: nothing to store
                                    groupEntry.modelData.setChecked(groupCheck.checked);
                            }
                        }
                        Icon {
                            id: groupIcon

                            anchors.left: groupCheck.right
                            anchors.verticalCenter: parent.verticalCenter
                            name: "photo_library"
                            tint: groupEntry.groupEnabled ? "amber" : "grey"
                            size: 26
                        }
                        Column {
                            id: groupTexts

                            anchors.left: groupIcon.right
                            anchors.leftMargin: 12
                            anchors.right: groupBadge.left
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2

                            Row {
                                width: parent.width
                                spacing: 4

                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Math.min(implicitWidth, parent.width - renameButton.width - 4)
                                    text: groupEntry.modelData ? groupEntry.modelData.text : ""
                                    color: groupEntry.groupEnabled ? "white" : "#9E9E9E"
                                    font.pixelSize: 15
                                    font.bold: true
                                    elide: Text.ElideRight
                                }
                                IconButton {
                                    id: renameButton

                                    anchors.verticalCenter: parent.verticalCenter
                                    iconName: "edit"
                                    tip: "Átnevezés"
                                    icon.width: 16
                                    icon.height: 16
                                    onClicked: groupEntry.modelData.rename()
                                }
                            }
                            Text {
                                text: groupEntry.modelData ? groupEntry.modelData.detail : ""
                                color: Qt.rgba(1, 1, 1, 0.7)
                                font.pixelSize: 12
                            }
                        }
                        SafeBadge {
                            id: groupBadge

                            anchors.right: groupRemove.left
                            anchors.rightMargin: 4
                            anchors.verticalCenter: parent.verticalCenter
                            nsfw: groupEntry.modelData ? groupEntry.modelData.isNsfw : false
                            onClicked: groupEntry.modelData.toggleNsfw()
                        }
                        IconButton {
                            id: groupRemove

                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            iconName: "delete"
                            objectName: "groupRemove"
                            tip: "Csoport eltávolítása"
                            onClicked: {
                                page.focusAfterRemoval(groupRepeater, groupEntry.index, groupRemove.visualFocus, // qmllint disable unqualified
                                                       addGroupButton);
                                groupEntry.modelData.remove();
                            }
                        }
                    }
                }
            }

            // Google Drive
            Panel {
                width: parent.width

                SwitchLine {
                    width: parent.width
                    icon: "folder_shared"
                    title: "Google Drive mappák (Rekurzív keresés)"
                    subtitle: "A bepipált mappák és azok almappáinak képei"
                    checked: settings.enableDrive
                    onToggled: on => settings.enableDrive = on
                }
                Rectangle {
                    visible: settings.enableDrive
                    width: parent.width
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.15)
                }
                Item {
                    visible: settings.enableDrive
                    width: parent.width
                    implicitHeight: manageFoldersButton.implicitHeight

                    Text {
                        anchors.left: parent.left
                        anchors.right: manageFoldersButton.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: settings.driveFolders.length >= 1 ? settings.driveFolders.length + " mappa bejelölve" : "Még nincs mappa bejelölve."
                        color: "white"
                        font.pixelSize: 14
                        elide: Text.ElideRight
                    }
                    Button {
                        id: manageFoldersButton

                        anchors.right: parent.right
                        enabled: settings.isSignedIn
                        text: "Mappák kezelése"
                        icon.source: "qrc:/qt/qml/Glimmora/icons/check_box.svg"
                        Keys.onReturnPressed: manageFoldersButton.clicked()
                        onClicked: settings.pickDriveFolders()

                        FocusRing {}
                    }
                }
                Text {
                    visible: settings.enableDrive && settings.driveFolders.length > 0
                    width: parent.width
                    text: "Kattints bármelyik mappára a 🛡️ Safe / 🔞 NSFW besorolás váltásához:"
                    color: page.faint
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
                Flow {
                    visible: settings.enableDrive && settings.driveFolders.length > 0
                    width: parent.width
                    spacing: 8

                    Repeater {
                        model: settings.driveFolders

                        AbstractButton {
                            id: driveChip

                            required property SettingsRow modelData

                            text: driveChip.modelData ? driveChip.modelData.text : ""
                            implicitWidth: implicitContentWidth + 24
                            implicitHeight: 34
                            ToolTip.text: driveChip.modelData ? driveChip.modelData.tooltip : ""
                            ToolTip.visible: driveChip.hovered || driveChip.visualFocus
                            ToolTip.delay: 400
                            ToolTip.timeout: driveChip.hovered ? -1 : 2500
                            Keys.onReturnPressed: driveChip.clicked()
                            onClicked: driveChip.modelData.toggleNsfw()

                            background: Rectangle {
                                radius: height / 2
                                color: driveChip.modelData && driveChip.modelData.isNsfw ? Qt.rgba(0.78, 0.16, 0.16, 0.85) : Qt.rgba(0.18, 0.49, 0.2, 0.85)
                            }
                            contentItem: Row {
                                spacing: 6
                                leftPadding: 12

                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: driveChip.modelData ? driveChip.modelData.emoji : ""
                                    font.pixelSize: 15
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: driveChip.text
                                    color: "white"
                                    font.pixelSize: 13
                                    font.bold: true
                                }
                            }

                            FocusRing {}
                        }
                    }
                }
            }

            // Local folders
            Panel {
                width: parent.width

                SwitchLine {
                    width: parent.width
                    icon: "folder"
                    title: "Helyi mappák a gépen"
                    subtitle: "Képek a számítógéped mappáiból (több mappa is hozzáadható)"
                    checked: settings.enableLocal
                    onToggled: on => settings.enableLocal = on
                }
                Rectangle {
                    visible: settings.enableLocal
                    width: parent.width
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.15)
                }
                Text {
                    objectName: "runFoldersNote"
                    visible: page.settingsService.playsRunFolders
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: "Ebben a futásban csak a parancssorban megadott mappák láthatók."
                    color: Theme.primary
                    font.pixelSize: 13
                }
                Text {
                    visible: settings.enableLocal && settings.localFolders.length === 0
                    width: parent.width
                    text: "Még nincsenek helyi mappák hozzáadva."
                    color: page.faint
                    font.pixelSize: 13
                    font.italic: true
                }
                Repeater {
                    id: folderRepeater

                    model: settings.enableLocal ? settings.localFolders : []

                    Rectangle {
                        id: folderEntry

                        required property int index
                        required property SettingsRow modelData
                        readonly property Item removeControl: folderRemove

                        // At exit the rows and the column go before this entry; its bindings then read nothing.
                        width: parent ? parent.width : 0
                        height: 48
                        radius: 8
                        color: Qt.rgba(1, 1, 1, 0.06)

                        Icon {
                            id: folderIcon

                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            name: "folder"
                            accent: true
                            size: 22
                        }
                        Text {
                            anchors.left: folderIcon.right
                            anchors.leftMargin: 12
                            anchors.right: folderBadge.left
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: folderEntry.modelData ? folderEntry.modelData.text : ""
                            color: "white"
                            font.pixelSize: 14
                            elide: Text.ElideMiddle
                        }
                        SafeBadge {
                            id: folderBadge

                            anchors.right: folderRemove.left
                            anchors.rightMargin: 4
                            anchors.verticalCenter: parent.verticalCenter
                            nsfw: folderEntry.modelData ? folderEntry.modelData.isNsfw : false
                            onClicked: folderEntry.modelData.toggleNsfw()
                        }
                        IconButton {
                            id: folderRemove

                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            iconName: "close"
                            objectName: "folderRemove"
                            tip: "Mappa eltávolítása"
                            onClicked: {
                                page.focusAfterRemoval(folderRepeater, folderEntry.index, folderRemove.visualFocus, // qmllint disable unqualified
                                                       pathField);
                                folderEntry.modelData.remove();
                            }
                        }
                    }
                }
                Item {
                    visible: settings.enableLocal
                    width: parent.width
                    implicitHeight: Math.max(pathField.implicitHeight, addFolderButton.implicitHeight)

                    TextField {
                        id: pathField

                        objectName: "localPathField"
                        anchors.left: parent.left
                        anchors.right: browseButton.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: settings.localPath
                        placeholderText: "/home/felhasznalo/Kepek/..."
                        onTextEdited: settings.localPath = pathField.text
                    }
                    Button {
                        id: browseButton

                        anchors.right: newFolderBadge.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Tallózás…"
                        icon.source: "qrc:/qt/qml/Glimmora/icons/folder_open.svg"
                        flat: true
                        Keys.onReturnPressed: browseButton.clicked()
                        onClicked: folderChooser.openAt(settings.folderChooserStart())

                        FocusRing {}
                    }
                    SafeBadge {
                        id: newFolderBadge

                        anchors.right: addFolderButton.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        nsfw: settings.newLocalIsNsfw
                        onClicked: settings.toggleNewLocalIsNsfw()
                    }
                    PrimaryButton {
                        id: addFolderButton

                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Hozzáadás"
                        icon.source: "qrc:/qt/qml/Glimmora/icons/add.svg"
                        Keys.onReturnPressed: addFolderButton.clicked()
                        onClicked: settings.addLocalFolder()

                        FocusRing {}
                    }
                }
            }

            // Animation and timing
            Panel {
                width: parent.width

                Text {
                    text: "Animáció & Időzítés (Ken Burns)"
                    color: Theme.primary
                    font.pixelSize: 18
                    font.bold: true
                }
                ValueSlider {
                    width: parent.width
                    objectName: "slideDurationSlider"
                    label: "Vetítési idő képenként:"
                    valueText: settings.slideDurationText
                    from: 4
                    to: 30
                    stepSize: 1
                    value: settings.slideDuration
                    onMoved: value => settings.moveSlideDuration(value)
                }
                ValueSlider {
                    width: parent.width
                    objectName: "fadeDurationSlider"
                    label: "Átúsztatás (Fade) ideje:"
                    valueText: settings.fadeDurationText
                    from: 500
                    to: 5000
                    stepSize: 250
                    value: settings.fadeDuration
                    onMoved: value => settings.moveFadeDuration(value)
                }
                ValueSlider {
                    width: parent.width
                    objectName: "maxZoomSlider"
                    label: "Maximális Zoom (Beleközelítés):"
                    valueText: settings.maxZoomText
                    from: 1.1
                    to: 1.6
                    stepSize: 0.05
                    value: settings.maxZoom
                    onMoved: value => settings.moveMaxZoom(value)
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.15)
                }
                SwitchLine {
                    width: parent.width
                    icon: "speed"
                    title: "Intelligens FPS védelem (Adaptív sebesség)"
                    subtitle: "Ha a számítógép vagy a grafikus kártya túlterheltség miatt akadozik, a program automatikusan érzékeli és lelassítja a mozgás sebességét, hogy sima maradjon a kép."
                    checked: settings.adaptivePerformance
                    onToggled: on => settings.adaptivePerformance = on
                }
            }

            // Overlays
            Panel {
                width: parent.width

                Text {
                    text: "Képernyő Overlay elemek"
                    color: Theme.primary
                    font.pixelSize: 18
                    font.bold: true
                }
                SwitchLine {
                    width: parent.width
                    title: "Óra és dátum megjelenítése"
                    subtitle: "A képernyő jobb felső sarkában"
                    checked: settings.showClock
                    onToggled: on => settings.showClock = on
                }
                SwitchLine {
                    width: parent.width
                    title: "Fájlnév és számláló kijelzése"
                    subtitle: "A képernyő bal alsó sarkában"
                    checked: settings.showFileName
                    onToggled: on => settings.showFileName = on
                }
            }

            // Ban list
            Panel {
                width: parent.width

                Item {
                    width: parent.width
                    implicitHeight: Math.max(banTitle.implicitHeight, unbanAllButton.implicitHeight)

                    Icon {
                        id: banIcon

                        anchors.verticalCenter: parent.verticalCenter
                        name: "block"
                        tint: "red"
                        size: 26
                    }
                    Text {
                        id: banTitle

                        anchors.left: banIcon.right
                        anchors.leftMargin: 12
                        anchors.right: unbanAllButton.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Tiltólista / Bannolt képek (" + settings.bans.length + " db)"
                        color: "white"
                        font.pixelSize: 16
                        font.bold: true
                        wrapMode: Text.Wrap
                    }
                    Button {
                        id: unbanAllButton

                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: settings.bans.length >= 1
                        width: visible ? implicitWidth : 0
                        text: "Összes feloldása"
                        icon.source: "qrc:/qt/qml/Glimmora/icons/clear_all.svg"
                        flat: true
                        Material.foreground: "#EF5350"
                        Keys.onReturnPressed: unbanAllButton.clicked()
                        onClicked: settings.clearAllBans()

                        FocusRing {}
                    }
                }
                Text {
                    width: parent.width
                    text: "A bannolt képek soha nem jelennek meg a vetítésben. Ha meggondolod magad, itt egy kattintással feloldhatod őket:"
                    color: page.faint
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
                Text {
                    visible: settings.bans.length === 0
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Nincsenek letiltott képek. Vetítés közben a [B] billentyűvel vagy a 🚫 gombbal tudsz képet kitiltani."
                    color: page.faint
                    font.pixelSize: 13
                    font.italic: true
                    wrapMode: Text.Wrap
                }
                ListView {
                    id: banList

                    objectName: "banList"
                    visible: settings.bans.length > 0
                    width: parent.width
                    height: Math.min(contentHeight, 220)
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: settings.bans
                    ScrollBar.vertical: ScrollBar {}

                    delegate: Item {
                        id: banEntry

                        required property int index
                        required property SettingsRow modelData
                        readonly property Item removeControl: unbanButton

                        width: ListView.view.width
                        height: 44

                        Icon {
                            id: hiddenIcon

                            anchors.verticalCenter: parent.verticalCenter
                            name: "hide_image"
                            tint: "red"
                            size: 20
                        }
                        Text {
                            anchors.left: hiddenIcon.right
                            anchors.leftMargin: 10
                            anchors.right: unbanButton.left
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            text: banEntry.modelData ? banEntry.modelData.text : ""
                            color: "white"
                            font.pixelSize: 14
                            elide: Text.ElideMiddle
                        }
                        Button {
                            id: unbanButton

                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Feloldás"
                            icon.source: "qrc:/qt/qml/Glimmora/icons/check.svg"
                            highlighted: true
                            Material.accent: "#2E7D32"
                            font.pixelSize: 12
                            Keys.onReturnPressed: unbanButton.clicked()
                            onClicked: {
                                page.focusAfterRemoval(banList, banEntry.index, unbanButton.visualFocus, null); // qmllint disable unqualified
                                banEntry.modelData.remove();
                            }

                            FocusRing {}
                        }
                    }
                }
            }

            // Per-picture NSFW
            Panel {
                width: parent.width

                Item {
                    width: parent.width
                    implicitHeight: Math.max(overrideTitle.implicitHeight, clearOverridesButton.implicitHeight)

                    Icon {
                        id: overrideIcon

                        anchors.verticalCenter: parent.verticalCenter
                        name: "shield"
                        size: 26
                    }
                    Text {
                        id: overrideTitle

                        anchors.left: overrideIcon.right
                        anchors.leftMargin: 12
                        anchors.right: clearOverridesButton.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Egyedileg besorolt képek (" + settings.nsfwOverrides.length + " db)"
                        color: "white"
                        font.pixelSize: 16
                        font.bold: true
                        wrapMode: Text.Wrap
                    }
                    Button {
                        id: clearOverridesButton

                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: settings.nsfwOverrides.length >= 1
                        width: visible ? implicitWidth : 0
                        text: "Összes törlése"
                        icon.source: "qrc:/qt/qml/Glimmora/icons/clear_all.svg"
                        flat: true
                        Keys.onReturnPressed: clearOverridesButton.clicked()
                        onClicked: settings.clearAllNsfwOverrides()

                        FocusRing {}
                    }
                }
                Text {
                    width: parent.width
                    text: "A vetítés közben az [N] billentyűvel vagy az alsó sávval jelölhetsz meg bármilyen képet külön 🔞 NSFW-ként vagy 🛡️ Safe-ként. Az így megjelölt képek felülbírálják a mappa alapértelmezett beállítását."
                    color: page.faint
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
                Text {
                    visible: settings.nsfwOverrides.length === 0
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Még nincsenek egyedileg besorolt képek. Ha vetítés közben nem odaillő képet látsz, nyomd meg az [N] billentyűt!"
                    color: page.faint
                    font.pixelSize: 13
                    font.italic: true
                    wrapMode: Text.Wrap
                }
                ListView {
                    id: overrideList

                    objectName: "overrideList"
                    visible: settings.nsfwOverrides.length > 0
                    width: parent.width
                    height: Math.min(contentHeight, 220)
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: settings.nsfwOverrides
                    ScrollBar.vertical: ScrollBar {}

                    delegate: Item {
                        id: overrideEntry

                        required property int index
                        required property SettingsRow modelData
                        readonly property Item removeControl: overrideRemove

                        width: ListView.view.width
                        height: 44

                        Text {
                            id: overrideEmoji

                            anchors.verticalCenter: parent.verticalCenter
                            text: overrideEntry.modelData ? overrideEntry.modelData.emoji : ""
                            font.pixelSize: 18
                        }
                        Text {
                            anchors.left: overrideEmoji.right
                            anchors.leftMargin: 10
                            anchors.right: overrideBadge.left
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            text: overrideEntry.modelData ? overrideEntry.modelData.text : ""
                            color: "white"
                            font.pixelSize: 14
                            elide: Text.ElideMiddle
                        }
                        Rectangle {
                            id: overrideBadge

                            anchors.right: overrideRemove.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            width: overrideBadgeText.implicitWidth + 16
                            height: 22
                            radius: 11
                            color: overrideEntry.modelData && overrideEntry.modelData.isNsfw ? "#C62828" : "#2E7D32"

                            Text {
                                id: overrideBadgeText

                                anchors.centerIn: parent
                                text: overrideEntry.modelData && overrideEntry.modelData.isNsfw ? "NSFW" : "SAFE"
                                color: "white"
                                font.pixelSize: 11
                                font.bold: true
                            }
                        }
                        IconButton {
                            id: overrideRemove

                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            iconName: "close"
                            tip: "Egyedi címke törlése"
                            onClicked: {
                                page.focusAfterRemoval(overrideList, overrideEntry.index, overrideRemove.visualFocus, // qmllint disable unqualified
                                                       null);
                                overrideEntry.modelData.remove();
                            }
                        }
                    }
                }
            }

            // Storage and backup
            Panel {
                width: parent.width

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
                        color: "white"
                        font.pixelSize: 16
                        font.bold: true
                    }
                }
                Text {
                    width: parent.width
                    text: "Hol tárolódnak az adataid?\n• Helyi mentés: A Glimmora minden beállítást, mappát, lájkot és tiltást automatikusan elment a helyi gépeden (~/.config/glimmora).\n• Felhő szinkronizáció: Lehetőség van a teljes konfigurációt elmenteni a Google Drive-odra (glimmora_backup.json), így több eszközöd között is szinkronizálhatod a kedvenceket és beállításokat!"
                    color: page.faint
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                    lineHeight: 1.2
                }
                Row {
                    spacing: 12

                    PrimaryButton {
                        id: backupButton

                        enabled: settings.isSignedIn && !settings.isBackingUp && !settings.isRestoring
                        text: "Mentés Google Drive-ra"
                        icon.source: settings.isBackingUp ? "" : "qrc:/qt/qml/Glimmora/icons/cloud_upload.svg"
                        Keys.onReturnPressed: backupButton.clicked()
                        onClicked: settings.backUp()

                        BusyIndicator {
                            objectName: "backupSpinner"
                            anchors.left: parent.left
                            anchors.leftMargin: 6
                            anchors.verticalCenter: parent.verticalCenter
                            width: 22
                            height: 22
                            visible: settings.isBackingUp
                            running: settings.isBackingUp
                        }

                        FocusRing {}
                    }
                    Button {
                        id: restoreButton

                        enabled: settings.isSignedIn && !settings.isBackingUp && !settings.isRestoring
                        text: "Visszatöltés Drive-ról"
                        icon.source: settings.isRestoring ? "" : "qrc:/qt/qml/Glimmora/icons/cloud_download.svg"
                        flat: true
                        Keys.onReturnPressed: restoreButton.clicked()
                        onClicked: restoreQuestion.open()

                        background: Rectangle {
                            implicitHeight: 40
                            radius: 4
                            color: "transparent"
                            border.color: restoreButton.enabled ? Theme.primary : Qt.rgba(1, 1, 1, 0.25)
                            border.width: 1
                        }

                        BusyIndicator {
                            objectName: "restoreSpinner"
                            anchors.left: parent.left
                            anchors.leftMargin: 6
                            anchors.verticalCenter: parent.verticalCenter
                            width: 22
                            height: 22
                            visible: settings.isRestoring
                            running: settings.isRestoring
                        }

                        FocusRing {}
                    }
                }
                SwitchLine {
                    objectName: "autoSyncSwitch"
                    width: parent.width
                    enabled: settings.isSignedIn
                    opacity: enabled ? 1 : 0.5
                    icon: "cloud_sync"
                    title: "Automatikus szinkronizálás"
                    subtitle: "A kedvelések, tiltások, NSFW jelölések, Drive mappák és Fotó-csoportok követnek a többi gépedre."
                    checked: settings.autoSyncDrive
                    onToggled: on => settings.autoSyncDrive = on
                }
                Text {
                    visible: !settings.isSignedIn
                    width: parent.width
                    text: "A Drive felhőmentéshez jelentkezz be fent a Google fiókodba."
                    color: page.faint
                    font.pixelSize: 13
                    font.italic: true
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    FolderPickerModal {
        pickerState: settings.folderPicker
    }

    // Signing out empties the Drive folders and the Photos groups, a restore replaces every setting: each asks
    // once. The safe answer comes first and has the focus, so Enter or Space alone changes nothing.
    component Question: ThemedDialog {
        id: question

        property alias text: questionText.text
        property alias confirmText: confirmButton.text

        signal confirmed

        width: Math.min(480, parent ? parent.width - 40 : 480)
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        onOpened: cancelButton.forceActiveFocus(Qt.TabFocusReason) // qmllint disable

        contentItem: Label { // qmllint disable deferred-property-id
            id: questionText

            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                id: cancelButton

                objectName: question.objectName + "Cancel"
                text: "Mégse"
                flat: true
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: question.close()

                FocusRing {}
            }
            Button {
                id: confirmButton

                objectName: question.objectName + "Confirm"
                flat: true
                Material.foreground: Theme.errorText
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: {
                    question.close();
                    question.confirmed();
                }

                FocusRing {}
            }
        }
    }

    Question {
        id: signOutQuestion

        objectName: "signOutQuestion"
        title: "Kijelentkezés"
        text: "Biztosan kijelentkezel? A kijelölt Google Drive mappák és a Google Fotók csoportok lekerülnek a listáról."
        confirmText: "Kijelentkezés"
        onConfirmed: settings.signOut()
    }

    Question {
        id: restoreQuestion

        objectName: "restoreQuestion"
        title: "Visszatöltés Drive-ról"
        text: "Biztosan visszatöltöd a beállításokat a Google Drive-ról? A mentés minden jelenlegi beállítást felülír."
        confirmText: "Visszatöltés"
        onConfirmed: settings.restore()
    }

    PhotosImportDialogs {
        flow: settings.photosImport
    }

    MessageBar {
        id: settingsMessageBar

        objectName: "settingsMessageBar"
        shown: settings.messageShown
        busy: settings.messageBusy
        text: settings.messageText
        color: settings.messageColor
    }
}
