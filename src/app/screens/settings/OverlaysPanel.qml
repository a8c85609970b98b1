import QtQuick
import Glimmora

// What the slideshow shows over the pictures.
Panel {
    id: panel

    required property SettingsScreenState settings

    Text {
        text: "Képernyő Overlay elemek"
        color: Theme.primary
        font.pixelSize: 18
        font.bold: true
    }
    SwitchLine {
        width: parent.width
        title: "Óra és dátum megjelenítése"
        subtitle: "A képernyő jobb felső sarkában"
        checked: panel.settings.draft.showClock
        onToggled: on => panel.settings.draft.showClock = on
    }
    SwitchLine {
        width: parent.width
        title: "Fájlnév és számláló kijelzése"
        subtitle: "A képernyő bal alsó sarkában"
        checked: panel.settings.draft.showFileName
        onToggled: on => panel.settings.draft.showFileName = on
    }
    SwitchLine {
        width: parent.width
        objectName: "showDateTakenSwitch"
        title: "Készítés dátumának mutatása"
        subtitle: "A fájlnév alatt"
        checked: panel.settings.draft.showDateTaken
        onToggled: on => panel.settings.draft.showDateTaken = on
    }
}
