import QtQuick

// A rounded label with an emoji, a bold text and an optional key hint; tappable when `interactive`.
Rectangle {
    id: chip

    property string emoji
    // An icon of the set in place of the emoji, e.g. "black/play".
    property string icon
    property string text
    property string hint
    property color textColor: "white"
    property color hintColor: Qt.rgba(1, 1, 1, 0.75)
    property int fontSize: 13
    property bool interactive: true

    signal clicked

    implicitWidth: row.implicitWidth + 2 * 12
    implicitHeight: Math.max(30, row.implicitHeight + 10)
    radius: height / 2

    Row {
        id: row

        anchors.centerIn: parent
        spacing: 6

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.icon !== ""
            name: chip.icon
            size: chip.fontSize + 5
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.emoji !== ""
            text: chip.emoji
            font.pixelSize: chip.fontSize + 2
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            color: chip.textColor
            font.pixelSize: chip.fontSize
            font.bold: true
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.hint !== ""
            text: chip.hint
            color: chip.hintColor
            font.pixelSize: chip.fontSize - 2
        }
    }

    MouseArea {
        anchors.fill: parent
        enabled: chip.interactive
        onClicked: chip.clicked()
    }
}
