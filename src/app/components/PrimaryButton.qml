import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl

// The amber main button of a screen or dialog. Its label is drawn here: the style's own label on a
// highlighted button stays white whatever foreground it is given, and white does not read on amber.
Button {
    id: control

    highlighted: true
    Material.accent: Theme.primary
    icon.color: control.enabled ? Theme.textOnPrimary : control.Material.hintTextColor
    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        icon: control.icon
        text: control.text
        font: control.font
        color: control.enabled ? Theme.textOnPrimary : control.Material.hintTextColor
    }
}
