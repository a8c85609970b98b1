import QtQuick
import QtQuick.Controls
import Glimmora

// Google Photos: the switch, the button that opens the picker, and the groups picked so far.
Panel {
    id: panel

    required property SettingsScreenState settings

    SwitchLine {
        width: parent.width
        icon: "photo_library"
        title: "Google Fotók (Google Photos)"
        subtitle: panel.settings.photosGroups.count >= 1 ? "Kijelölt fotó-csoportok és albumok (" + panel.settings.photosGroups.count + " csoport)" : "Kijelölt fotók és albumok a Google Fotók tárhelyedről"
        checked: panel.settings.draft.enablePhotos
        onToggled: on => panel.settings.draft.enablePhotos = on
    }
    Rectangle {
        visible: panel.settings.draft.enablePhotos
        width: parent.width
        height: 1
        color: Theme.divider
    }
    Item {
        visible: panel.settings.draft.enablePhotos
        width: parent.width
        implicitHeight: addGroupButton.implicitHeight

        Text {
            anchors.left: parent.left
            anchors.right: addGroupButton.left
            anchors.verticalCenter: parent.verticalCenter
            text: panel.settings.photosGroups.count >= 1 ? panel.settings.photosGroups.count + " fotó-csoport hozzáadva" : "Még nincsenek fotó-csoportok hozzáadva."
            color: Theme.textOnSurface
            font.pixelSize: 14
            elide: Text.ElideRight
        }
        Button {
            id: addGroupButton

            anchors.right: parent.right
            enabled: panel.settings.isSignedIn && !panel.settings.isPhotosPickerBusy
            text: "+ Új fotó-csoport hozzáadása"
            icon.source: panel.settings.isPhotosPickerBusy ? "" : "qrc:/qt/qml/Glimmora/icons/add_photo.svg"
            Keys.onReturnPressed: addGroupButton.clicked()
            onClicked: panel.settings._openGooglePhotosPicker()

            BusyIndicator {
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                visible: panel.settings.isPhotosPickerBusy
                running: panel.settings.isPhotosPickerBusy
            }

            FocusRing {
            }
        }
    }
    Text {
        visible: panel.settings.draft.enablePhotos && panel.settings.photosGroups.count === 0
        width: parent.width
        text: "Kattints a fenti gombra fotók kijelöléséhez a böngészőben!"
        color: Theme.faintText
        font.pixelSize: 13
        font.italic: true
        wrapMode: Text.Wrap
    }
    RemovalFocus {
        id: removalFocus
    }
    Repeater {
        id: groupRepeater

        model: panel.settings.draft.enablePhotos ? panel.settings.photosGroups : null

        Rectangle {
            id: groupEntry

            required property int index
            required property string label
            required property string detail
            required property bool isNsfw
            required property bool isEnabled
            readonly property Item removeControl: groupRemove

            width: parent ? parent.width : 0
            // Room around the two lines, so the second never touches the frame.
            height: Math.max(68, groupTexts.implicitHeight + 24)
            radius: 8
            color: groupEntry.isEnabled ? Theme.rowFill : Theme.rowFillOff
            border.color: groupEntry.isEnabled ? Theme.rowFrame : Theme.rowFrameOff

            CheckBox {
                id: groupCheck

                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                checked: groupEntry.isEnabled
                Keys.onReturnPressed: groupCheck.toggle()
                onCheckedChanged: panel.settings.setPhotosGroupEnabled(groupEntry.index, groupCheck.checked) // qmllint disable unqualified
            }
            Icon {
                id: groupIcon

                anchors.left: groupCheck.right
                anchors.verticalCenter: parent.verticalCenter
                name: "photo_library"
                tint: groupEntry.isEnabled ? "amber" : "grey"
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
                        text: groupEntry.label
                        color: groupEntry.isEnabled ? Theme.textOnSurface : Theme.hintText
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
                        onClicked: panel.settings._renamePhotosGroup(groupEntry.index) // qmllint disable unqualified
                    }
                }
                Text {
                    text: groupEntry.detail
                    color: Theme.subtitleText
                    font.pixelSize: 12
                }
            }
            SafeBadge {
                id: groupBadge

                anchors.right: groupRemove.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                nsfw: groupEntry.isNsfw
                onClicked: panel.settings.togglePhotosGroupNsfw(groupEntry.index) // qmllint disable unqualified
            }
            IconButton {
                id: groupRemove

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                iconName: "delete"
                objectName: "groupRemove"
                tip: "Csoport eltávolítása"
                onClicked: {
                    removalFocus.after(groupRepeater, groupEntry.index, groupRemove.visualFocus, addGroupButton); // qmllint disable unqualified
                    panel.settings.removePhotosGroup(groupEntry.index);
                }
            }
        }
    }
}
