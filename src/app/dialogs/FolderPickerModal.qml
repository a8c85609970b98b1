import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Glimmora

// The Drive folder picker. Shown while its state is open; every close goes through the state.
// Keyboard: the folder list is one focus stop whose current row is highlighted (arrows move it, Space ticks,
// Enter or → opens, Backspace or ← goes up, N switches a ticked row's Safe/NSFW mark); Tab moves between the
// chips (Space or Enter switches Safe/NSFW, Delete or Backspace removes), the list and the footer buttons.
// The row's own buttons are for the pointer only, so no key ever acts on another row than the one it shows.
Popup {
    id: modal

    required property FolderPickerModalState pickerState

    objectName: "folderPicker"
    // A popup does not take the page's style from it.
    Material.theme: Material.Dark
    Material.accent: Theme.primary
    Material.primary: Theme.primary
    anchors.centerIn: parent
    width: 650
    height: 650
    modal: true
    focus: true
    padding: 20
    visible: pickerState.isOpen
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    onAboutToShow: {
        const focused = modal.parent ? modal.parent.Window.activeFocusItem : null;
        modal.returnFocusTo = focused;
        modal.returnWithRing = focused !== null && focused.visualFocus === true;
    }
    onOpened: folderBody.forceActiveFocus()
    onClosed: {
        modal.pickerState.cancel();
        // The focus goes back to the control that opened the picker.
        if (modal.returnFocusTo)
            modal.returnFocusTo.forceActiveFocus(modal.returnWithRing ? Qt.TabFocusReason : Qt.OtherFocusReason); // qmllint disable
        modal.returnFocusTo = null;
    }

    property Item returnFocusTo: null
    property bool returnWithRing: false

    background: Rectangle {
        color: Theme.dialogSurface
        radius: 12
    }
    Overlay.modal: Rectangle {
        color: Theme.dim
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Icon {
                name: "folder_shared"
                accent: true
                size: 28
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
            }
            Label {
                Layout.fillWidth: true
                text: "Válassz Google Drive mappákat"
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
            }
            // Escape does the same; the button is for the pointer.
            ToolButton {
                objectName: "closeButton"
                focusPolicy: Qt.NoFocus // qmllint disable property type
                icon.source: "qrc:/qt/qml/Glimmora/icons/close.svg"
                onClicked: modal.pickerState.cancel()
            }
        }

        Label {
            Layout.fillWidth: true
            text: "Jelöld be a pipával azokat a mappákat, amelyekből képeket szeretnél látni. A program az almappákban is keres!"
            wrapMode: Text.Wrap
            color: Theme.faintText
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            // Backspace and ← do the same from the list; the button is for the pointer.
            ToolButton {
                objectName: "backButton"
                focusPolicy: Qt.NoFocus // qmllint disable property type
                visible: !modal.pickerState.atRoot
                icon.source: "qrc:/qt/qml/Glimmora/icons/arrow_back.svg"
                ToolTip.visible: hovered
                ToolTip.text: "Vissza egy szinttel feljebb"
                onClicked: modal.pickerState.goBack()
            }
            Label {
                objectName: "levelText"
                Layout.fillWidth: true
                Layout.minimumHeight: 40
                verticalAlignment: Text.AlignVCenter
                text: "Jelenlegi szint: " + (modal.pickerState.atRoot ? "Google Drive (Gyökér)" : modal.pickerState.levelHasName ? modal.pickerState.levelName : "Névtelen mappa")
                font.bold: true
                elide: Text.ElideRight
            }
        }

        // Room for two rows of chips is kept whether any folder is ticked or not, so ticking the first one
        // moves nothing under the pointer.
        Flickable {
            id: chipArea

            objectName: "chips"
            Layout.fillWidth: true
            Layout.preferredHeight: 2 * 32 + 6 + 8
            contentHeight: chipFlow.implicitHeight + 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
            }

            Flow {
                id: chipFlow

                // Room for the focus ring of the chips at the edge.
                x: 4
                y: 4
                width: chipArea.width - 8
                spacing: 6

                Repeater {
                    id: chipRepeater

                    model: modal.pickerState.chips

                    delegate: AbstractButton {
                        id: chip

                        required property int index
                        required property string folderId
                        required property string name
                        required property bool isNsfw
                        required property FolderPickerModalState picker

                        objectName: "folderChip"
                        // Reached by Tab; a click leaves the focus where it was.
                        focusPolicy: Qt.TabFocus // qmllint disable property type
                        implicitWidth: chipRow.implicitWidth + 20
                        implicitHeight: 32
                        // Read by tests as the chip's text.
                        text: (chip.isNsfw ? "🔞" : "🛡️") + " " + chip.name
                        Accessible.name: chip.text
                        onActiveFocusChanged: {
                            if (chip.activeFocus) {
                                const top = chip.y, bottom = chip.y + chip.height + 8;
                                if (top < chipArea.contentY)
                                    chipArea.contentY = top;
                                else if (bottom > chipArea.contentY + chipArea.height)
                                    chipArea.contentY = bottom - chipArea.height;
                            }
                        }
                        onClicked: chip.picker.toggleNsfw(chip.folderId)
                        Keys.onReturnPressed: chip.clicked()
                        Keys.onEnterPressed: chip.clicked()
                        Keys.onDeletePressed: chip.removeByKey()
                        Keys.onPressed: event => {
                            // Accepted first: the removal takes this chip, handler and all.
                            if (event.key === Qt.Key_Backspace) {
                                event.accepted = true;
                                chip.removeByKey();
                            }
                        }

                        // The focus moves on to the next chip (the previous one after the last, the list after
                        // the only one) before this chip goes.
                        function removeByKey() {
                            const count = chipRepeater.count; // qmllint disable unqualified
                            const next = count > 1 ? chipRepeater.itemAt(chip.index + 1 < count ? chip.index + 1 : chip.index - 1) : null;
                            if (next)
                                next.forceActiveFocus(Qt.TabFocusReason);
                            else
                                folderBody.forceActiveFocus(Qt.TabFocusReason);
                            chip.picker.removeChip(chip.folderId);
                        }

                        background: Rectangle {
                            radius: 16
                            color: chip.isNsfw ? Theme.nsfwDark : Theme.safeDark
                        }
                        // qmllint disable deferred-property-id
                        contentItem: Item {
                            // qmllint enable deferred-property-id
                            Row {
                                id: chipRow

                                anchors.centerIn: parent
                                spacing: 6

                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: chip.text
                                    color: Theme.textOnSurface
                                    font.pixelSize: 13
                                    font.bold: true
                                }
                                Icon {
                                    objectName: "chipRemove"
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "close"
                                    size: 16

                                    MouseArea {
                                        anchors.fill: parent
                                        anchors.margins: -6
                                        onClicked: chip.picker.removeChip(chip.folderId)
                                    }
                                }
                            }
                        }
                        FocusRing {
                        }
                    }
                }
            }
        }

        // The list's one focus stop, also while a level loads or shows an error, so Backspace still goes up.
        Item {
            id: folderBody

            objectName: "folderBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            focus: true
            activeFocusOnTab: true
            Keys.onPressed: event => {
                const picker = modal.pickerState;
                switch (event.key) {
                case Qt.Key_Up:
                    picker.moveCurrentRow(-1);
                    break;
                case Qt.Key_Down:
                    picker.moveCurrentRow(1);
                    break;
                case Qt.Key_PageUp:
                    picker.moveCurrentRow(-Math.max(1, Math.floor(list.height / 50)));
                    break;
                case Qt.Key_PageDown:
                    picker.moveCurrentRow(Math.max(1, Math.floor(list.height / 50)));
                    break;
                case Qt.Key_Home:
                    picker.setCurrentRow(0);
                    break;
                case Qt.Key_End:
                    picker.setCurrentRow(list.count - 1);
                    break;
                case Qt.Key_Space:
                    picker.toggleCurrentRow();
                    break;
                case Qt.Key_Return:
                case Qt.Key_Enter:
                case Qt.Key_Right:
                    picker.openCurrentRow();
                    break;
                case Qt.Key_Backspace:
                case Qt.Key_Left:
                    picker.goBack();
                    break;
                case Qt.Key_N:
                    if (list.visible && list.currentItem && list.currentItem.ticked)
                        picker.toggleNsfw(list.currentItem.folderId);
                    break;
                default:
                    return;
                }
                event.accepted = true;
            }

            BusyIndicator {
                objectName: "loadingIndicator"
                anchors.centerIn: parent
                visible: modal.pickerState.body === FolderPickerModalState.Loading
                running: visible
            }
            Label {
                objectName: "errorText"
                anchors.centerIn: parent
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                visible: modal.pickerState.body === FolderPickerModalState.Error
                text: "Hiba: " + modal.pickerState.loadError
                color: Theme.errorText
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "emptyText"
                anchors.centerIn: parent
                visible: modal.pickerState.body === FolderPickerModalState.Empty
                text: "Nincs almappa ezen a szinten."
                color: Theme.hintText
            }
            ListView {
                id: list

                objectName: "folderList"
                anchors.fill: parent
                visible: modal.pickerState.body === FolderPickerModalState.List
                model: modal.pickerState.rows
                currentIndex: modal.pickerState.currentRow
                keyNavigationEnabled: false
                onCurrentIndexChanged: list.positionViewAtIndex(list.currentIndex, ListView.Contain)
                clip: true
                spacing: 2
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {
                }

                delegate: Rectangle {
                    id: row

                    required property int index
                    required property string folderId
                    required property string name
                    required property bool hasName
                    required property bool ticked
                    required property bool isNsfw
                    required property bool isCurrent
                    required property FolderPickerModalState picker

                    // The row the keys act on: plainly marked while the list has the focus.
                    readonly property bool keyed: isCurrent && folderBody.activeFocus // qmllint disable unqualified
                    readonly property string text: row.hasName ? row.name : "Névtelen mappa"

                    objectName: "folderRow"
                    width: ListView.view.width
                    height: 48
                    radius: 6
                    color: keyed ? Theme.rowKeyed : ticked ? Theme.primaryWash : "transparent"
                    border.width: keyed ? 2 : isCurrent ? 1 : 0
                    border.color: keyed ? Theme.focusRing : Theme.outline

                    MouseArea {
                        objectName: "rowArea"
                        anchors.fill: parent
                        onClicked: row.picker.toggleFolder(row.index)
                    }

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 4
                        anchors.rightMargin: 4
                        spacing: 8

                        CheckBox {
                            objectName: "rowCheck"
                            focusPolicy: Qt.NoFocus // qmllint disable property type
                            checked: row.ticked
                            onToggled: row.picker.toggleFolder(row.index)
                        }
                        Label {
                            objectName: "rowName"
                            Layout.fillWidth: true
                            text: row.hasName ? row.name : "Névtelen mappa"
                            color: row.ticked ? Theme.primary : Theme.textOnSurface
                            font.bold: row.ticked
                            elide: Text.ElideRight
                        }
                        Rectangle {
                            objectName: "rowBadge"
                            visible: row.ticked
                            implicitWidth: badgeText.implicitWidth + 16
                            implicitHeight: 26
                            radius: 13
                            color: row.isNsfw ? Theme.nsfwDark : Theme.safeDark

                            property alias text: badgeText.text

                            Text {
                                id: badgeText

                                anchors.centerIn: parent
                                text: row.isNsfw ? "🔞 NSFW" : "🛡️ Safe"
                                color: Theme.textOnSurface
                                font.pixelSize: 12
                                font.bold: true
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: row.picker.toggleNsfw(row.folderId)
                            }
                        }
                        Button {
                            objectName: "openButton"
                            focusPolicy: Qt.NoFocus // qmllint disable property type
                            text: "Megnyitás"
                            flat: true
                            icon.source: "qrc:/qt/qml/Glimmora/icons/folder_open.svg"
                            onClicked: row.picker.openFolder(row.index)
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Label {
                objectName: "countText"
                Layout.fillWidth: true
                text: modal.pickerState.selectedCount + " mappa bejelölve"
                color: Theme.faintText
            }
            Button {
                objectName: "cancelButton"
                text: "Mégse"
                flat: true
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: modal.pickerState.cancel()

                FocusRing {
                }
            }
            PrimaryButton {
                objectName: "confirmButton"
                text: "Kész (Mappák mentése)"
                icon.source: "qrc:/qt/qml/Glimmora/icons/check.svg"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: modal.pickerState.confirm()

                FocusRing {
                }
            }
        }
    }
}
