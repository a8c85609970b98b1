import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Glimmora

// The application's own folder chooser for local folders, in its theme and language, sized to browse.
// Click or arrows pick a folder, a double click, Enter or → opens it, Backspace or ← goes up; "Hozzáadás"
// adds the picked folder, or the one shown when none is picked.
ThemedDialog {
    id: chooser

    // The folder whose subfolders are listed.
    property url folder
    // The folder "Hozzáadás" adds.
    readonly property url target: list.currentIndex >= 0 && list.currentItem ? list.currentItem.fileUrl // qmllint disable
     : chooser.folder
    readonly property string targetName: list.currentIndex >= 0 && list.currentItem ? list.currentItem.fileName // qmllint disable
     : folders.folderName(chooser.folder)

    signal chosen(url folder)

    function openAt(start: url) {
        chooser.folder = start;
        list.currentIndex = -1;
        chooser.open();
    }
    function showFolder(url: url) {
        chooser.folder = url;
        list.currentIndex = -1;
    }
    function goUp() {
        if (folders.parentFolder.toString() !== "") // qmllint disable
            chooser.showFolder(folders.parentFolder);
    }

    objectName: "localFolderChooser"
    title: "Helyi mappa kiválasztása"
    width: Math.min(760, parent ? parent.width - 40 : 760)
    height: Math.min(640, parent ? parent.height - 40 : 640)
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    onOpened: list.forceActiveFocus()

    FolderListModel {
        id: folders

        function folderName(url: url): string {
            const path = decodeURIComponent(url.toString().replace(/^file:\/\//, "")); // qmllint disable
            const parts = path.split("/").filter(part => part !== "");
            return parts.length > 0 ? parts[parts.length - 1] : "/";
        }

        folder: chooser.folder
        showFiles: false
        showDirsFirst: true
        showDotAndDotDot: false
        showHidden: false
        sortCaseSensitive: false
    }

    // qmllint disable deferred-property-id
    contentItem: ColumnLayout {
        // qmllint enable deferred-property-id
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            ToolButton {
                objectName: "chooserUp"
                focusPolicy: Qt.NoFocus // qmllint disable property type
                enabled: folders.parentFolder.toString() !== "" // qmllint disable
                icon.source: "qrc:/qt/qml/Glimmora/icons/arrow_back.svg"
                ToolTip.visible: hovered
                ToolTip.text: "Vissza egy szinttel feljebb"
                onClicked: chooser.goUp()
            }
            Label {
                objectName: "chooserPath"
                Layout.fillWidth: true
                text: decodeURIComponent(chooser.folder.toString().replace(/^file:\/\//, "")) // qmllint disable
                elide: Text.ElideMiddle
                font.bold: true
            }
        }

        ListView {
            id: list

            objectName: "chooserList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            focus: true
            activeFocusOnTab: true
            currentIndex: -1
            model: folders
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
            }
            Keys.onPressed: event => {
                switch (event.key) {
                case Qt.Key_Return:
                case Qt.Key_Enter:
                case Qt.Key_Right:
                    if (list.currentItem)
                        chooser.showFolder(list.currentItem.fileUrl);
                    break;
                case Qt.Key_Backspace:
                case Qt.Key_Left:
                    chooser.goUp();
                    break;
                case Qt.Key_Down:
                    list.currentIndex = Math.min(list.count - 1, list.currentIndex + 1);
                    break;
                case Qt.Key_Up:
                    list.currentIndex = Math.max(list.count > 0 ? 0 : -1, list.currentIndex - 1);
                    break;
                default:
                    return;
                }
                event.accepted = true;
            }

            delegate: ItemDelegate {
                id: entry

                required property int index
                required property string fileName
                required property url fileUrl

                objectName: "chooserEntry"
                width: ListView.view.width
                focusPolicy: Qt.NoFocus // qmllint disable property type
                text: entry.fileName
                icon.source: "qrc:/qt/qml/Glimmora/icons/folder.svg"
                icon.color: Theme.primary
                highlighted: ListView.isCurrentItem
                onClicked: list.currentIndex = entry.index // qmllint disable unqualified
                onDoubleClicked: chooser.showFolder(entry.fileUrl) // qmllint disable unqualified
            }

            Label {
                anchors.centerIn: parent
                visible: list.count === 0 && folders.status === FolderListModel.Ready
                text: "Nincs almappa ebben a mappában."
                color: Theme.hintText
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "chooserCancel"
            text: "Mégse"
            flat: true
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: chooser.close()

            FocusRing {
            }
        }
        PrimaryButton {
            objectName: "chooserAdd"
            text: "Hozzáadás: " + chooser.targetName
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: {
                const folder = chooser.target;
                chooser.close();
                chooser.chosen(folder);
            }

            FocusRing {
            }
        }
    }
}
