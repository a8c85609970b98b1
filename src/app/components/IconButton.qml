import QtQuick
import QtQuick.Controls

// A small flat button with an icon and a tooltip, shown on hover and on keyboard focus; shown by the
// keyboard it goes after a moment, so it does not stay over the neighbouring controls.
ToolButton {
    id: button

    property string iconName
    property string tip

    icon.source: "qrc:/qt/qml/Glimmora/icons/" + button.iconName + ".svg"
    icon.width: 20
    icon.height: 20
    ToolTip.text: button.tip
    ToolTip.visible: button.tip !== "" && (button.hovered || button.visualFocus)
    ToolTip.delay: 400
    ToolTip.timeout: button.hovered ? -1 : 2500
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()

    FocusRing {
    }
}
