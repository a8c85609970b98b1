import QtQuick
import QtQuick.Controls

// A rounded label with an emoji, a bold text and an optional key hint; tappable when `interactive`.
Rectangle {
    id: chip

    property string emoji
    // An icon of the set in place of the emoji, e.g. "black/play".
    property string icon
    property string text
    property string hint
    property color textColor: Theme.textOnSurface
    property color hintColor: Theme.chipHint
    property int fontSize: 13
    property bool interactive: true
    // Only the emoji or icon, where the room is short; the text stays the chip's text.
    property bool compact: false
    readonly property bool shortened: compact && (emoji !== "" || icon !== "")
    // The width with its text, compact or not, so an owner can tell whether the whole chip fits.
    readonly property real fullWidth: 2 * 12 + (icon !== "" ? iconItem.width + row.spacing : 0) + (emoji !== "" ? emojiText.implicitWidth + row.spacing : 0) + label.implicitWidth + (hint !== "" ? row.spacing + hintText.implicitWidth : 0)
    readonly property real compactWidth: 2 * 12 + (icon !== "" ? iconItem.width : 0) + (emoji !== "" ? emojiText.implicitWidth : 0) + (icon !== "" && emoji !== "" ? row.spacing : 0)

    signal clicked

    implicitWidth: row.implicitWidth + 2 * 12
    implicitHeight: Math.max(30, row.implicitHeight + 10)
    radius: height / 2

    Row {
        id: row

        anchors.centerIn: parent
        spacing: 6

        Icon {
            id: iconItem

            anchors.verticalCenter: parent.verticalCenter
            visible: chip.icon !== ""
            name: chip.icon
            size: chip.fontSize + 5
        }
        Text {
            id: emojiText

            anchors.verticalCenter: parent.verticalCenter
            visible: chip.emoji !== ""
            text: chip.emoji
            font.pixelSize: chip.fontSize + 2
        }
        Text {
            id: label

            anchors.verticalCenter: parent.verticalCenter
            visible: !chip.shortened
            text: chip.text
            color: chip.textColor
            font.pixelSize: chip.fontSize
            font.bold: true
        }
        Text {
            id: hintText

            anchors.verticalCenter: parent.verticalCenter
            visible: chip.hint !== "" && !chip.shortened
            text: chip.hint
            color: chip.hintColor
            font.pixelSize: chip.fontSize - 2
        }
    }

    MouseArea {
        id: area

        anchors.fill: parent
        enabled: chip.interactive
        hoverEnabled: chip.shortened
        onClicked: chip.clicked()
    }
    ToolTip.visible: chip.shortened && area.containsMouse
    ToolTip.text: chip.hint !== "" ? chip.text + " " + chip.hint : chip.text
}
