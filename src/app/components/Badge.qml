import QtQuick

// A dark rounded badge at the top centre: an icon, a text and optional extra content.
Rectangle {
    id: badge

    property string icon
    property string text
    default property alias extra: extraRow.data

    implicitWidth: row.implicitWidth + 28
    implicitHeight: row.implicitHeight + 16
    width: Math.min(implicitWidth, parent ? parent.width - 24 : implicitWidth)
    radius: height / 2
    color: Qt.rgba(0, 0, 0, 0.8)
    clip: true

    Row {
        id: row

        anchors.verticalCenter: parent.verticalCenter
        x: 14
        spacing: 10

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: badge.icon
            accent: true
            size: 20
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: badge.text
            color: "white"
            font.pixelSize: 14
            font.bold: true
        }
        Row {
            id: extraRow

            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
        }
    }
}
