import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Glimmora

// A question asked once before a change that cannot be taken back. The safe answer comes first and has the
// focus, so Enter or Space alone changes nothing.
ThemedDialog {
    id: question

    property alias text: questionText.text
    property alias confirmText: confirmButton.text

    signal confirmed

    width: Math.min(480, parent ? parent.width - 40 : 480)
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    onOpened: cancelButton.forceActiveFocus(Qt.TabFocusReason) // qmllint disable

    // qmllint disable deferred-property-id
    contentItem: Label {
        // qmllint enable deferred-property-id
        id: questionText

        wrapMode: Text.Wrap
    }
    footer: DialogButtonBox {
        Button {
            id: cancelButton

            objectName: question.objectName + "Cancel"
            text: "Mégse"
            flat: true
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: question.close()

            FocusRing {
            }
        }
        Button {
            id: confirmButton

            objectName: question.objectName + "Confirm"
            flat: true
            Material.foreground: Theme.errorText
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: {
                question.close();
                question.confirmed();
            }

            FocusRing {
            }
        }
    }
}
