import QtQuick
import QtQuick.Controls

// A small flat button with an icon and a tooltip, shown on hover and on keyboard focus.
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
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()

    FocusRing {}
}
