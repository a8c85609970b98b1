import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Glimmora

// The Drive folder picker. Shown while its state is open; every close goes through the state.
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
    onClosed: pickerState.cancel()

    background: Rectangle {
        color: "#1E1E1E"
        radius: 12
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        // Shortcuts rather than a key handler: they work whichever button last took the focus.
        Shortcut {
            sequence: "Up"
            enabled: modal.visible
            onActivated: modal.pickerState.moveCurrentRow(-1)
        }
        Shortcut {
            sequence: "Down"
            enabled: modal.visible
            onActivated: modal.pickerState.moveCurrentRow(1)
        }
        Shortcut {
            sequence: "Space"
            enabled: modal.visible
            onActivated: modal.pickerState.toggleCurrentRow()
        }
        Shortcut {
            sequence: "Return"
            enabled: modal.visible
            onActivated: modal.pickerState.openCurrentRow()
        }
        Shortcut {
            sequence: "Enter"
            enabled: modal.visible
            onActivated: modal.pickerState.openCurrentRow()
        }
        Shortcut {
            sequence: "Backspace"
            enabled: modal.visible
            onActivated: modal.pickerState.goBack()
        }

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
            ToolButton {
                objectName: "closeButton"
                icon.source: "qrc:/qt/qml/Glimmora/icons/close.svg"
                onClicked: modal.pickerState.cancel()
            }
        }

        Label {
            Layout.fillWidth: true
            text: "Jelöld be a pipával azokat a mappákat, amelyekből képeket szeretnél látni. A program az almappákban is keres!"
            wrapMode: Text.Wrap
            color: "#BDBDBD"
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            ToolButton {
                objectName: "backButton"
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
                text: "Jelenlegi szint: " + (modal.pickerState.atRoot ? "Google Drive (Gyökér)"
                    : modal.pickerState.levelHasName ? modal.pickerState.levelName : "Névtelen mappa")
                font.bold: true
                elide: Text.ElideRight
            }
        }

        Flickable {
            objectName: "chips"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(chipFlow.implicitHeight, 84)
            visible: modal.pickerState.selectedCount > 0
            contentHeight: chipFlow.implicitHeight
            clip: true

            Flow {
                id: chipFlow

                width: parent.width
                spacing: 6

                Repeater {
                    model: modal.pickerState.chips

                    delegate: Rectangle {
                        id: chip

                        required property string folderId
                        required property string name
                        required property bool isNsfw
                        required property FolderPickerModalState picker

                        objectName: "folderChip"
                        implicitWidth: chipRow.implicitWidth + 20
                        implicitHeight: 32
                        radius: 16
                        color: chip.isNsfw ? "#8E1B1B" : "#1B5E20"

                        // Read by tests as the chip's text.
                        property string text: (chip.isNsfw ? "🔞" : "🛡️") + " " + chip.name

                        Row {
                            id: chipRow

                            anchors.centerIn: parent
                            spacing: 6

                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: chip.text
                                color: "white"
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
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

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
                color: "#EF5350"
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "emptyText"
                anchors.centerIn: parent
                visible: modal.pickerState.body === FolderPickerModalState.Empty
                text: "Nincs alkönyvtár ezen a szinten."
                color: "#9E9E9E"
            }
            ListView {
                id: list

                objectName: "folderList"
                anchors.fill: parent
                visible: modal.pickerState.body === FolderPickerModalState.List
                model: modal.pickerState.rows
                currentIndex: modal.pickerState.currentRow
                clip: true
                spacing: 2
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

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

                    objectName: "folderRow"
                    width: ListView.view.width
                    height: 48
                    radius: 6
                    color: ticked ? Qt.rgba(1, 0.76, 0.03, 0.12) : "transparent"
                    border.width: isCurrent ? 1 : 0
                    border.color: Qt.rgba(1, 1, 1, 0.35)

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
                            checked: row.ticked
                                        onToggled: row.picker.toggleFolder(row.index)
                        }
                        Label {
                            objectName: "rowName"
                            Layout.fillWidth: true
                            text: row.hasName ? row.name : "Névtelen mappa"
                            color: row.ticked ? Theme.primary : "white"
                            font.bold: row.ticked
                            elide: Text.ElideRight
                        }
                        Rectangle {
                            objectName: "rowBadge"
                            visible: row.ticked
                            implicitWidth: badgeText.implicitWidth + 16
                            implicitHeight: 26
                            radius: 13
                            color: row.isNsfw ? "#8E1B1B" : "#1B5E20"

                            property alias text: badgeText.text

                            Text {
                                id: badgeText

                                anchors.centerIn: parent
                                text: row.isNsfw ? "🔞 NSFW" : "🛡️ Safe"
                                color: "white"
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
                color: "#BDBDBD"
            }
            Button {
                objectName: "cancelButton"
                text: "Mégse"
                flat: true
                onClicked: modal.pickerState.cancel()
            }
            Button {
                objectName: "confirmButton"
                text: "Kész (Mappák mentése)"
                highlighted: true
                icon.source: "qrc:/qt/qml/Glimmora/icons/check.svg"
                onClicked: modal.pickerState.confirm()
            }
        }
    }
}
