import QtQuick

// A transient message at the bottom of the window: an emoji and bold text on a colour that carries the
// meaning, white or dark, whichever reads on that colour. Shown and hidden by its owner.
Rectangle {
    id: bar

    property string emoji
    property string text
    property bool shown
    // Work still runs: a small spinner stands before the text.
    property bool busy: false

    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 16
    width: Math.min(parent.width - 32, emojiText.implicitWidth + messageText.implicitWidth + 12 + 40 + (busy ? spinner.width + 12 : 0))
    height: Math.max(48, messageText.height + 24)
    radius: 6
    visible: shown

    Text {
        id: emojiText

        x: 20
        anchors.verticalCenter: parent.verticalCenter
        text: bar.emoji
        font.pixelSize: 20
    }
    // Turns only while shown: a hidden bar draws no frames.
    Icon {
        id: spinner

        objectName: "messageSpinner"
        x: emojiText.x + emojiText.implicitWidth + (emojiText.implicitWidth > 0 ? 12 : 0)
        anchors.verticalCenter: parent.verticalCenter
        visible: bar.busy
        name: "progress"
        accent: true
        size: 20
        RotationAnimator on rotation  {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: bar.busy && bar.visible
        }
    }
    Text {
        id: messageText

        anchors.left: bar.busy ? spinner.right : emojiText.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        text: bar.text
        color: Theme.textOn(bar.color)
        font.pixelSize: 15
        font.bold: true
        wrapMode: Text.Wrap
    }
}
