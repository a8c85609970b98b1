import QtQuick
import QtQuick.Controls
import Glimmora

// A step to the previous or next picture at the window's side. A faint dark disc with a light rim keeps it
// visible on a white picture too.
RoundButton {
    id: arrow

    focusPolicy: Qt.NoFocus // qmllint disable property type
    icon.width: 32
    icon.height: 32
    flat: true
    background: Rectangle {
        radius: width / 2
        color: arrow.hovered ? Theme.discHovered : Theme.disc
        border.color: Theme.rim
        border.width: 1
    }
    ToolTip.visible: hovered
}
