import QtQuick
import QtQuick.Controls

// "🛡️ Safe" on green or "🔞 NSFW" on red; a button, so it takes keyboard focus and Space/Enter.
AbstractButton {
    id: badge

    property bool nsfw

    text: badge.nsfw ? "🔞 NSFW" : "🛡️ Safe"
    implicitWidth: implicitContentWidth + 20
    implicitHeight: Math.max(28, implicitContentHeight + 8)
    Keys.onReturnPressed: badge.clicked()
    Keys.onEnterPressed: badge.clicked()

    background: Rectangle {
        radius: height / 2
        color: badge.nsfw ? Theme.nsfw : Theme.safe
    }
    contentItem: Text {
        text: badge.text
        color: Theme.textOnSurface
        font.pixelSize: 13
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    FocusRing {
    }
}
