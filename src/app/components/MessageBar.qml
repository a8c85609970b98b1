import QtQuick

// A transient message at the bottom of the window: an emoji and bold white text on a colour that carries the
// meaning. Shown and hidden by its owner.
Rectangle {
    id: bar

    property string emoji
    property string text
    property bool shown

    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 16
    width: Math.min(parent.width - 32, Math.max(360, content.implicitWidth + 40))
    height: Math.max(48, content.implicitHeight + 24)
    radius: 6
    visible: shown
    opacity: shown ? 1 : 0

    Row {
        id: content

        anchors.verticalCenter: parent.verticalCenter
        x: 20
        width: parent.width - 40
        spacing: 12

        Text {
            id: emojiText

            anchors.verticalCenter: parent.verticalCenter
            text: bar.emoji
            font.pixelSize: 20
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - emojiText.width - parent.spacing
            text: bar.text
            color: "white"
            font.pixelSize: 15
            font.bold: true
            wrapMode: Text.Wrap
        }
    }
}
