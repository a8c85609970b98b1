import QtQuick

// Where the keyboard focus goes after a row of a list has gone: to the same control of the row now in its
// place, or of the one before when the last went, or to `fallback` (else the next control) when the list is
// empty. It keeps its ring only when the row was removed from the keyboard. Rows name that control
// `removeControl`.
QtObject {
    function after(view: Item, index: int, viaKeys: bool, fallback: Item) {
        Qt.callLater(() => {
                let target = null;
                if (view.count > 0) {
                    const at = Math.min(index, view.count - 1);
                    const next = view instanceof Repeater ? view.itemAt(at) : view.itemAtIndex(at);
                    target = next ? next.removeControl : null;
                }
                if (!target && fallback && fallback.visible && fallback.enabled)
                    target = fallback;
                if (!target)
                    target = view.nextItemInFocusChain(true);
                if (target)
                    target.forceActiveFocus(viaKeys ? Qt.TabFocusReason : Qt.OtherFocusReason);
            });
    }
}
