import QtQuick

// A framed card of the settings column; its children stack top to bottom.
Rectangle {
    id: panel

    default property alias content: column.data
    property color tint: Theme.panelFill
    property color frame: Theme.panelFrame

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
