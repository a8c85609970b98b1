import QtQuick
import Glimmora

// Animation and timing: how long a picture stays, how long the fade takes, how far the Ken Burns zoom goes.
Panel {
    id: panel

    required property SettingsScreenState settings

    Text {
        text: "Animáció & Időzítés (Ken Burns)"
        color: Theme.primary
        font.pixelSize: 18
        font.bold: true
    }
    ValueSlider {
        width: parent.width
        objectName: "slideDurationSlider"
        label: "Vetítési idő képenként:"
        valueText: panel.settings.slideDurationText
        from: 4
        to: 30
        stepSize: 1
        value: panel.settings.draft.slideDuration
        onMoved: value => panel.settings.moveSlideDuration(value)
    }
    ValueSlider {
        width: parent.width
        objectName: "fadeDurationSlider"
        label: "Átúsztatás (Fade) ideje:"
        valueText: panel.settings.fadeDurationText
        from: 500
        to: 5000
        stepSize: 250
        value: panel.settings.draft.fadeDuration
        onMoved: value => panel.settings.moveFadeDuration(value)
    }
    ValueSlider {
        width: parent.width
        objectName: "maxZoomSlider"
        label: "Maximális Zoom (Beleközelítés):"
        valueText: panel.settings.maxZoomText
        from: 1.1
        to: 1.6
        stepSize: 0.05
        value: panel.settings.draft.maxZoom
        onMoved: value => panel.settings.moveMaxZoom(value)
    }
    Rectangle {
        width: parent.width
        height: 1
        color: Theme.divider
    }
    SwitchLine {
        width: parent.width
        icon: "speed"
        title: "Intelligens FPS védelem (Adaptív sebesség)"
        subtitle: "Ha a számítógép vagy a grafikus kártya túlterheltség miatt akadozik, a program automatikusan érzékeli és lelassítja a mozgás sebességét, hogy sima maradjon a kép."
        checked: panel.settings.draft.adaptivePerformance
        onToggled: on => panel.settings.draft.adaptivePerformance = on
    }
    SwitchLine {
        width: parent.width
        objectName: "wholePortraitsSwitch"
        icon: "photo_library"
        title: "Álló képek egészben (elmosott háttérrel)"
        subtitle: "Ha a kép alakja nagyon eltér az ablakétól (például álló kép fekvő képernyőn), a kép egészben látszik, mögötte a saját elmosott, sötétített másával."
        checked: panel.settings.draft.wholePortraits
        onToggled: on => panel.settings.draft.wholePortraits = on
    }
    SwitchLine {
        width: parent.width
        objectName: "quietHoursSwitch"
        title: "Csendes órák"
        subtitle: "Ebben az időszakban a vetítés szünetel és a képernyő elsötétül; bármely billentyű vagy kattintás 5 percre felébreszti."
        checked: panel.settings.quietHoursOn
        onToggled: on => panel.settings.quietHoursOn = on
    }
    Row {
        spacing: 12
        enabled: panel.settings.quietHoursOn
        opacity: enabled ? 1 : 0.5

        TimeField {
            fieldName: "quietHoursStartField"
            label: "Kezdete:"
            time: panel.settings.quietHoursStartText
            onEdited: text => panel.settings.setQuietHoursStartText(text)
        }
        TimeField {
            fieldName: "quietHoursEndField"
            label: "Vége:"
            time: panel.settings.quietHoursEndText
            onEdited: text => panel.settings.setQuietHoursEndText(text)
        }
    }
}
