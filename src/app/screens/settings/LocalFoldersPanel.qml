import QtQuick
import QtQuick.Controls
import Glimmora

// Local folders: the switch, the folders of the copy, and the row that adds a typed or browsed path.
Panel {
    id: panel

    required property SettingsScreenState settings
    // Folders given on the command line play instead of these in this run.
    property bool playsRunFolders: false

    // "Tallózás…" was pressed; the page opens its folder chooser.
    signal browseRequested

    SwitchLine {
        width: parent.width
        icon: "folder"
        title: "Helyi mappák a gépen"
        subtitle: "Képek a számítógéped mappáiból (több mappa is hozzáadható)"
        checked: panel.settings.draft.enableLocal
        onToggled: on => panel.settings.draft.enableLocal = on
    }
    Rectangle {
        visible: panel.settings.draft.enableLocal
        width: parent.width
        height: 1
        color: Theme.divider
    }
    Text {
        objectName: "runFoldersNote"
        visible: panel.playsRunFolders
        width: parent.width
        wrapMode: Text.WordWrap
        text: "Ebben a futásban csak a parancssorban megadott mappák láthatók."
        color: Theme.primary
        font.pixelSize: 13
    }
    Text {
        visible: panel.settings.draft.enableLocal && panel.settings.localFolders.count === 0
        width: parent.width
        text: "Még nincsenek helyi mappák hozzáadva."
        color: Theme.faintText
        font.pixelSize: 13
        font.italic: true
    }
    RemovalFocus {
        id: removalFocus
    }
    Repeater {
        id: folderRepeater

        model: panel.settings.draft.enableLocal ? panel.settings.localFolders : null

        Rectangle {
            id: folderEntry

            required property int index
            required property string label
            required property bool isNsfw
            readonly property Item removeControl: folderRemove

            // At exit the rows and the column go before this entry; its bindings then read nothing.
            width: parent ? parent.width : 0
            height: 48
            radius: 8
            color: Theme.rowFill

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
                text: folderEntry.label
                color: Theme.textOnSurface
                font.pixelSize: 14
                elide: Text.ElideMiddle
            }
            SafeBadge {
                id: folderBadge

                anchors.right: folderRemove.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                nsfw: folderEntry.isNsfw
                onClicked: panel.settings.toggleLocalFolderNsfw(folderEntry.index) // qmllint disable unqualified
            }
            IconButton {
                id: folderRemove

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                iconName: "close"
                objectName: "folderRemove"
                tip: "Mappa eltávolítása"
                onClicked: {
                    removalFocus.after(folderRepeater, folderEntry.index, folderRemove.visualFocus, pathField); // qmllint disable unqualified
                    panel.settings.removeLocalFolder(folderEntry.index);
                }
            }
        }
    }
    Item {
        visible: panel.settings.draft.enableLocal
        width: parent.width
        implicitHeight: Math.max(pathField.implicitHeight, addFolderButton.implicitHeight)

        TextField {
            id: pathField

            objectName: "localPathField"
            anchors.left: parent.left
            anchors.right: browseButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: panel.settings.localPath
            placeholderText: "/home/felhasznalo/Kepek/..."
            onTextEdited: panel.settings.localPath = pathField.text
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
            onClicked: panel.browseRequested()

            FocusRing {
            }
        }
        SafeBadge {
            id: newFolderBadge

            anchors.right: addFolderButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            nsfw: panel.settings.newLocalIsNsfw
            onClicked: panel.settings.toggleNewLocalIsNsfw()
        }
        PrimaryButton {
            id: addFolderButton

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "Hozzáadás"
            icon.source: "qrc:/qt/qml/Glimmora/icons/add.svg"
            Keys.onReturnPressed: addFolderButton.clicked()
            onClicked: panel.settings.addLocalFolder()

            FocusRing {
            }
        }
    }
}
