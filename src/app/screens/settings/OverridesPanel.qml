import QtQuick
import QtQuick.Controls
import Glimmora

// The pictures marked Safe or NSFW one by one, each with its button to drop the mark, and one to drop all.
Panel {
    id: panel

    required property SettingsScreenState settings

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
            text: "Egyedileg besorolt képek (" + panel.settings.nsfwOverrides.count + " db)"
            color: Theme.textOnSurface
            font.pixelSize: 16
            font.bold: true
            wrapMode: Text.Wrap
        }
        Button {
            id: clearOverridesButton

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: panel.settings.nsfwOverrides.count >= 1
            width: visible ? implicitWidth : 0
            text: "Összes törlése"
            icon.source: "qrc:/qt/qml/Glimmora/icons/clear_all.svg"
            flat: true
            Keys.onReturnPressed: clearOverridesButton.clicked()
            onClicked: panel.settings.clearAllNsfwOverrides()

            FocusRing {
            }
        }
    }
    Text {
        width: parent.width
        text: "A vetítés közben az [N] billentyűvel vagy az alsó sávval jelölhetsz meg bármilyen képet külön 🔞 NSFW-ként vagy 🛡️ Safe-ként. Az így megjelölt képek felülbírálják a mappa alapértelmezett beállítását."
        color: Theme.faintText
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }
    Text {
        visible: panel.settings.nsfwOverrides.count === 0
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: "Még nincsenek egyedileg besorolt képek. Ha vetítés közben nem odaillő képet látsz, nyomd meg az [N] billentyűt!"
        color: Theme.faintText
        font.pixelSize: 13
        font.italic: true
        wrapMode: Text.Wrap
    }
    RemovalFocus {
        id: removalFocus
    }
    ListView {
        id: overrideList

        objectName: "overrideList"
        visible: panel.settings.nsfwOverrides.count > 0
        width: parent.width
        height: Math.min(contentHeight, 220)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: panel.settings.nsfwOverrides
        ScrollBar.vertical: ScrollBar {
        }

        delegate: Item {
            id: overrideEntry

            required property int index
            required property string key
            required property string label
            required property string emoji
            required property bool isNsfw
            readonly property Item removeControl: overrideRemove

            width: ListView.view.width
            height: 44

            Text {
                id: overrideEmoji

                anchors.verticalCenter: parent.verticalCenter
                text: overrideEntry.emoji
                font.pixelSize: 18
            }
            Text {
                anchors.left: overrideEmoji.right
                anchors.leftMargin: 10
                anchors.right: overrideBadge.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: overrideEntry.label
                color: Theme.textOnSurface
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
                color: overrideEntry.isNsfw ? Theme.nsfw : Theme.safe

                Text {
                    id: overrideBadgeText

                    anchors.centerIn: parent
                    text: overrideEntry.isNsfw ? "NSFW" : "SAFE"
                    color: Theme.textOnSurface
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
                    removalFocus.after(overrideList, overrideEntry.index, overrideRemove.visualFocus, null); // qmllint disable unqualified
                    panel.settings.clearItemNsfwOverride(overrideEntry.key);
                }
            }
        }
    }
}
