import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Glimmora

// The banned pictures, each with its button to lift the ban, and one to lift them all.
Panel {
    id: panel

    required property SettingsScreenState settings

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
            text: "Tiltólista / Bannolt képek (" + panel.settings.bans.count + " db)"
            color: Theme.textOnSurface
            font.pixelSize: 16
            font.bold: true
            wrapMode: Text.Wrap
        }
        Button {
            id: unbanAllButton

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: panel.settings.bans.count >= 1
            width: visible ? implicitWidth : 0
            text: "Összes feloldása"
            icon.source: "qrc:/qt/qml/Glimmora/icons/clear_all.svg"
            flat: true
            Material.foreground: Theme.errorText
            Keys.onReturnPressed: unbanAllButton.clicked()
            onClicked: panel.settings.clearAllBans()

            FocusRing {
            }
        }
    }
    Text {
        width: parent.width
        text: "A bannolt képek soha nem jelennek meg a vetítésben. Ha meggondolod magad, itt egy kattintással feloldhatod őket:"
        color: Theme.faintText
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }
    Text {
        visible: panel.settings.bans.count === 0
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: "Nincsenek letiltott képek. Vetítés közben a [B] billentyűvel vagy a 🚫 gombbal tudsz képet kitiltani."
        color: Theme.faintText
        font.pixelSize: 13
        font.italic: true
        wrapMode: Text.Wrap
    }
    RemovalFocus {
        id: removalFocus
    }
    ListView {
        id: banList

        objectName: "banList"
        visible: panel.settings.bans.count > 0
        width: parent.width
        height: Math.min(contentHeight, 220)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: panel.settings.bans
        ScrollBar.vertical: ScrollBar {
        }

        delegate: Item {
            id: banEntry

            required property int index
            required property string key
            required property string label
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
                text: banEntry.label
                color: Theme.textOnSurface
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
                Material.accent: Theme.safe
                font.pixelSize: 12
                Keys.onReturnPressed: unbanButton.clicked()
                onClicked: {
                    removalFocus.after(banList, banEntry.index, unbanButton.visualFocus, null); // qmllint disable unqualified
                    panel.settings.unbanImage(banEntry.key);
                }

                FocusRing {
                }
            }
        }
    }
}
