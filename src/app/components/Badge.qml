import QtQuick

// A dark rounded badge: an icon, a text and optional extra content. Where `maxWidth` is short of one line, the
// extra content moves below the text and the text wraps; nothing is cut off.
Rectangle {
    id: badge

    property string icon
    property string text
    property real maxWidth: parent ? parent.width - 24 : implicitWidth
    default property alias extra: extraRow.data
    readonly property bool stacked: implicitWidth > maxWidth

    implicitWidth: 2 * 14 + iconItem.width + lineRow.spacing + label.implicitWidth + (extraRow.visible ? content.columnSpacing + extraRow.implicitWidth : 0)
    implicitHeight: content.implicitHeight + 16
    width: Math.min(implicitWidth, maxWidth)
    height: content.height + 16
    radius: Math.min(height / 2, 22)
    color: Theme.badgeBackground

    Grid {
        id: content

        anchors.centerIn: parent
        columns: badge.stacked ? 1 : 2
        columnSpacing: 10
        rowSpacing: 8
        horizontalItemAlignment: Grid.AlignHCenter
        verticalItemAlignment: Grid.AlignVCenter

        Row {
            id: lineRow

            spacing: 10

            Icon {
                id: iconItem

                anchors.verticalCenter: parent.verticalCenter
                name: badge.icon
                accent: true
                size: 20
            }
            Text {
                id: label

                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, badge.maxWidth - 2 * 14 - iconItem.width - lineRow.spacing)
                text: badge.text
                color: Theme.textOnSurface
                font.pixelSize: 14
                font.bold: true
                wrapMode: Text.Wrap
            }
        }
        Row {
            id: extraRow

            visible: children.length > 0
            spacing: 8
        }
    }
}
