import QtQuick
import Glimmora

// The heading over the source panels.
Column {
    spacing: 6

    Text {
        text: "Képforrások keverése (Kolibrix stílus)"
        color: Theme.primary
        font.pixelSize: 20
        font.bold: true
    }
    Text {
        width: parent.width
        text: "Kapcsold be a kívánt forrásokat. Ha több forrás is aktív, a Glimmora vegyesen válogat képeket belőlük!\nMinden forrásnál beállíthatod a 🛡️ Safe vagy 🔞 NSFW besorolást."
        color: Theme.faintText
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }
}
