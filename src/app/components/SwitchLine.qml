import QtQuick
import QtQuick.Controls

// An icon, a title over a subtitle, and a switch at the right.
Item {
    id: line

    property string icon
    property string emoji
    property string title
    property string subtitle
    property color subtitleColor: Theme.subtitleText
    property bool checked
    property int titleSize: 16
    readonly property alias control: toggle

    signal toggled(bool checked)

    implicitHeight: Math.max(texts.implicitHeight, toggle.implicitHeight)

    Icon {
        id: leading

        anchors.verticalCenter: parent.verticalCenter
        visible: line.icon !== ""
        name: line.icon
        size: 28
    }
    Text {
        id: leadingEmoji

        anchors.verticalCenter: parent.verticalCenter
        visible: line.emoji !== ""
        text: line.emoji
        font.pixelSize: 30
    }
    Column {
        id: texts

        anchors.left: parent.left
        anchors.leftMargin: line.icon !== "" || line.emoji !== "" ? 44 : 0
        anchors.right: toggle.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Text {
            width: parent.width
            text: line.title
            color: Theme.textOnSurface
            font.pixelSize: line.titleSize
            font.bold: true
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            visible: line.subtitle !== ""
            text: line.subtitle
            color: line.subtitleColor
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
    }
    Switch {
        id: toggle

        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        checked: line.checked
        Keys.onReturnPressed: toggle.toggle()
        Keys.onEnterPressed: toggle.toggle()
        // Clicks, Space and Enter all end here; a value coming from the owner is not reported back.
        onCheckedChanged: if (toggle.checked !== line.checked)
            line.toggled(toggle.checked)

        FocusRing {
        }
    }
}
