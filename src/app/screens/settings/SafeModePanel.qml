import QtQuick
import Glimmora

// The global safe mode switch, washed in the colour of its state, with the panic key's hint.
Panel {
    id: panel

    required property SettingsScreenState settings

    tint: panel.settings.draft.safeModeOnly ? Theme.safeWash : Theme.nsfwWash
    frame: panel.settings.draft.safeModeOnly ? Theme.safe : Theme.nsfw

    SwitchLine {
        width: parent.width
        emoji: panel.settings.draft.safeModeOnly ? "🛡️" : "🔞"
        title: panel.settings.draft.safeModeOnly ? "Globális Safe Mód: BEKAPCSOLVA" : "Globális Safe Mód: KIKAPCSOLVA (NSFW Engedélyezve)"
        subtitle: panel.settings.draft.safeModeOnly ? "Csak a 🛡️ Safe jelölésű források és mappák jelennek meg. A 🔞 NSFW mappák ki vannak szűrve." : "Minden mappa és album megjelenik, beleértve a 🔞 NSFW megjelölésűeket is."
        titleSize: 18
        checked: panel.settings.draft.safeModeOnly
        onToggled: on => panel.settings.draft.safeModeOnly = on
    }
    Rectangle {
        width: parent.width
        height: 1
        color: Theme.divider
    }
    Row {
        width: parent.width
        spacing: 8

        Icon {
            name: "bolt"
            size: 18
        }
        Text {
            width: parent.width - 26
            text: "Pánik gomb: Vetítés közben a [P] billentyűvel vagy a felső pajzs ikonnal bármikor azonnal Safe módba ugorhatsz!"
            color: Theme.faintText
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
    }
}
