import QtQuick
import QtQuick.Controls

// A label and its value text on one line, the slider under them.
Column {
    id: valueSlider

    property string label
    property string valueText
    property alias from: slider.from
    property alias to: slider.to
    property alias stepSize: slider.stepSize
    property alias value: slider.value

    signal moved(real value)

    spacing: 2

    Item {
        width: parent.width
        implicitHeight: labelText.implicitHeight

        Text {
            id: labelText

            text: valueSlider.label
            color: Theme.textOnSurface
            font.pixelSize: 14
        }
        Text {
            anchors.right: parent.right
            text: valueSlider.valueText
            color: Theme.primary
            font.pixelSize: 14
            font.bold: true
        }
    }
    Slider {
        id: slider

        width: parent.width
        snapMode: Slider.SnapAlways
        onMoved: valueSlider.moved(slider.value)

        FocusRing {
            around: parent
        }
    }
}
