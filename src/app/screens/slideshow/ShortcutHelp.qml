import QtQuick
import Glimmora

// Every key and mouse action of the slideshow. Any click closes it (the owner closes it on any key too).
Rectangle {
    id: help

    // A line of the help: keys and what they do.
    component HelpLine: Row {
        property string keys
        property string action

        spacing: 16

        Text {
            width: 190
            horizontalAlignment: Text.AlignRight
            text: parent.keys
            color: Theme.primary
            font.pixelSize: 15
            font.bold: true
        }
        Text {
            text: parent.action
            color: Theme.textOnSurface
            font.pixelSize: 15
        }
    }

    signal dismissed

    objectName: "help"
    color: Theme.helpDim

    // Takes every click and wheel turn: nothing reaches the picture under the help.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons // qmllint disable property type
        onPressed: help.dismissed()
        onWheel: wheel => wheel.accepted = true
    }
    Flickable {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, helpColumn.implicitWidth)
        height: Math.min(parent.height - 32, helpColumn.implicitHeight)
        contentWidth: helpColumn.implicitWidth
        contentHeight: helpColumn.implicitHeight
        interactive: false
        clip: true

        Column {
            id: helpColumn

            spacing: 6

            Text {
                text: "Billentyűk és egér"
                color: Theme.textOnSurface
                font.pixelSize: 22
                font.bold: true
                bottomPadding: 8
            }
            HelpLine {
                keys: "→  Page Down  Enter"
                action: "Következő kép"
            }
            HelpLine {
                keys: "←  Page Up"
                action: "Előző kép"
            }
            HelpLine {
                keys: "Szóköz"
                action: "Szünet / lejátszás"
            }
            HelpLine {
                keys: "L"
                action: "👍 Tetszik (3x gyakrabban), újra: semleges"
            }
            HelpLine {
                keys: "K"
                action: "❤️ Nagyon tetszik (6x gyakrabban), újra: semleges"
            }
            HelpLine {
                keys: "B"
                action: "🚫 Kitiltás a vetítésből"
            }
            HelpLine {
                keys: "N"
                action: "🛡️ Safe / 🔞 NSFW jelölés váltása"
            }
            HelpLine {
                keys: "F"
                action: "⭐ Csak kedvencek be / ki"
            }
            HelpLine {
                keys: "P"
                action: "Pánik: Safe mód be / ki"
            }
            HelpLine {
                keys: "S"
                action: "Beállítások"
            }
            HelpLine {
                keys: "H"
                action: "Vezérlők elrejtése / megjelenítése"
            }
            HelpLine {
                keys: "F11"
                action: "Teljes képernyő be / ki"
            }
            HelpLine {
                keys: "Esc"
                action: "Kilépés a teljes képernyőből"
            }
            HelpLine {
                keys: "?  F1"
                action: "Ez a súgó"
            }
            Item {
                width: 1
                height: 10
            }
            HelpLine {
                keys: "Kattintás"
                action: "Vezérlők elrejtése / megjelenítése"
            }
            HelpLine {
                keys: "Dupla kattintás"
                action: "Nagyítás 2,5x / vissza (szünetel)"
            }
            HelpLine {
                keys: "Görgetés"
                action: "Nagyítás és kicsinyítés az egér körül (szünetel)"
            }
            HelpLine {
                keys: "Húzás"
                action: "A kép mozgatása (szünetel)"
            }
            Text {
                text: "Bármely billentyű vagy kattintás bezárja ezt a súgót."
                color: Theme.faintText
                font.pixelSize: 13
                topPadding: 12
            }
        }
    }
}
