import QtQuick
import QtQuick.Controls

// A label and an hour:minute field. The text goes to the owner when editing ends (Enter, Tab, a click
// elsewhere); the owner keeps or refuses it, and the field shows whatever time it holds then.
Row {
    id: line

    property string label
    property string time
    // The field's own name, for the tests.
    property string fieldName
    readonly property alias field: field

    signal edited(string text)

    spacing: 8

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: line.label
        color: Theme.textOnSurface
        font.pixelSize: 14
    }
    TextField {
        id: field

        objectName: line.fieldName
        width: 80
        text: line.time
        maximumLength: 5
        horizontalAlignment: TextInput.AlignHCenter
        onEditingFinished: {
            line.edited(field.text);
            // The owner's time, kept or new, even when a refused text left it as it was.
            field.text = Qt.binding(() => line.time);
        }

        FocusRing {
            // From the keyboard only, as on the other controls.
            shown: field.activeFocus && (field.focusReason === Qt.TabFocusReason || field.focusReason === Qt.BacktabFocusReason) // qmllint disable
        }
    }
}
