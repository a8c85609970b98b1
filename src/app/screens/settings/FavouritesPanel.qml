import Glimmora

// Plays only the liked pictures.
Panel {
    id: panel

    required property SettingsScreenState settings

    SwitchLine {
        width: parent.width
        icon: "star"
        title: "Csak kedvencek üzemmód (Lájkolt képek)"
        subtitle: panel.settings.favoriteCount === 0 ? "Csak a lájkolt képek jelennek meg. (A vetítés közben a [L] vagy [K] gombbal tudsz lájkolni!)" : "Csak a 👍 vagy ❤️ jelöléssel ellátott képek jelennek meg (" + panel.settings.favoriteCount + " db kedvenc elmentve)."
        checked: panel.settings.draft.favoritesOnly
        onToggled: on => panel.settings.draft.favoritesOnly = on
    }
}
