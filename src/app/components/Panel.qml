import QtQuick

// A framed card of the settings column; its children stack top to bottom.
Rectangle {
    id: panel

    default property alias content: column.data
    property color tint: Qt.rgba(1, 1, 1, 0.05)
    property color frame: Qt.rgba(1, 1, 1, 0.12)

    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: panel.tint
    border.color: panel.frame
    border.width: 1

    Column {
        id: column

        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12
    }
}
