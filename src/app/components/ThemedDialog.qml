import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The one dialog style of the application: a dark surface over a dark dim, amber accents.
// On closing it gives the keyboard focus back to the control that had it when it opened.
Dialog {
    id: dialog

    // The control that had the focus when the dialog opened, and whether it had it from the keyboard.
    property Item returnFocusTo: null
    property bool returnWithRing: false

    Material.theme: Material.Dark
    Material.accent: Theme.primary
    Material.primary: Theme.primary
    Material.background: Theme.dialogSurface
    anchors.centerIn: parent
    modal: true
    focus: true

    onAboutToShow: {
        const focused = dialog.parent ? dialog.parent.Window.activeFocusItem : null;
        dialog.returnFocusTo = focused;
        dialog.returnWithRing = focused !== null && focused.visualFocus === true;
    }
    onClosed: {
        // Not while another dialog that opened meanwhile has the focus; gone with its row, the opener leaves
        // the focus where the page puts it.
        if (dialog.returnFocusTo && !dialog.focusInOtherPopup())
            dialog.returnFocusTo.forceActiveFocus(dialog.returnWithRing ? Qt.TabFocusReason : Qt.OtherFocusReason); // qmllint disable
        dialog.returnFocusTo = null;
    }

    function focusInOtherPopup(): bool {
        const mine = dialog.background ? dialog.background.parent : null;
        for (let item = dialog.parent ? dialog.parent.Window.activeFocusItem : null; item; item = item.parent) {
            if (item === mine)
                return false;
            if (item.toString().startsWith("QQuickPopupItem"))
                return true;
        }
        return false;
    }

    background: Rectangle {
        color: Theme.dialogSurface
        radius: 12
        border.color: Theme.rowFrameOff
    }
    Overlay.modal: Rectangle {
        color: Theme.dim
    }
}
