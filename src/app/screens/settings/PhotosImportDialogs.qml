import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Glimmora

// The Google Photos import dialogs, opened and closed by their flow.
Item {
    id: dialogs

    required property PhotosImportFlow flow

    anchors.fill: parent

    component DialogTitle: RowLayout {
        property alias icon: titleIcon.name
        property alias text: titleText.text

        spacing: 10

        Icon {
            id: titleIcon

            visible: name !== ""
            accent: true
            size: 28
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
        }
        Label {
            id: titleText

            Layout.fillWidth: true
            font.pixelSize: 20
            font.bold: true
            wrapMode: Text.Wrap
        }
    }

    ThemedDialog {
        id: instructions

        objectName: "instructionsDialog"
        width: Math.min(560, parent.width - 40)
        visible: dialogs.flow.instructionsOpen
        // Only its buttons close it: a stray click must not lose the session.
        closePolicy: Popup.NoAutoClose

        header: Item {
            implicitHeight: instructionsTitle.implicitHeight + 40

            DialogTitle {
                id: instructionsTitle

                anchors.fill: parent
                anchors.margins: 20
                icon: "photo_library"
                text: "Google Fotók választás"
            }
        }
        contentItem: Label {
            objectName: "instructionsText"
            text: "A megnyílt böngészőlapon válaszd ki a kívánt fotókat vagy albumokat, majd kattints a Google felületén a kék \"Done\" (Kész) gombra!\n\nAmikor végeztél a kiválasztással, kattints az alábbi gombra az importáláshoz."
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "instructionsCancel"
                text: "Mégse"
                flat: true
                onClicked: dialogs.flow.instructionsCancel()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()

                FocusRing {
                }
            }
            PrimaryButton {
                objectName: "instructionsDone"
                text: "Kész vagyok a kiválasztással"
                // Shows that the browser step worked; the button means the same either way.
                icon.source: dialogs.flow.pickingDone ? "qrc:/qt/qml/Glimmora/icons/check_circle.svg" : ""
                icon.color: "transparent"
                onClicked: dialogs.flow.instructionsDone()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()

                FocusRing {
                }
            }
        }
    }

    ThemedDialog {
        id: notFound

        objectName: "notFoundDialog"
        width: Math.min(520, parent.width - 40)
        visible: dialogs.flow.notFoundOpen
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        onClosed: dialogs.flow.closeNotFound()

        header: Item {
            implicitHeight: notFoundTitle.implicitHeight + 40

            DialogTitle {
                id: notFoundTitle

                anchors.fill: parent
                anchors.margins: 20
                text: "Nem érkezett kép"
            }
        }
        contentItem: Label {
            objectName: "notFoundText"
            text: "Nem találtunk kiválasztott képet ehhez a menethez.\n\nKérlek ellenőrizd, hogy a Google böngészőablakában kijelölted-e a képeket és megnyomtad-e a kék \"Done\" (Kész) gombot!"
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "notFoundOk"
                text: "Rendben"
                flat: true
                onClicked: dialogs.flow.closeNotFound()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()

                FocusRing {
                }
            }
        }
    }

    ThemedDialog {
        id: naming

        objectName: "namingDialog"
        width: Math.min(560, parent.width - 40)
        visible: dialogs.flow.namingOpen
        closePolicy: Popup.NoAutoClose

        header: Item {
            implicitHeight: namingTitle.implicitHeight + 40

            DialogTitle {
                id: namingTitle

                anchors.fill: parent
                anchors.margins: 20
                icon: "add_photo"
                text: "Új fotó-csoport mentése"
            }
        }
        contentItem: ColumnLayout {
            spacing: 14

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 48
                radius: 8
                color: Theme.safeTextWash
                border.color: Theme.safeText

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    spacing: 10

                    Icon {
                        name: "check_circle"
                        size: 22
                        Layout.preferredWidth: 22
                        Layout.preferredHeight: 22
                    }
                    Label {
                        objectName: "namingCount"
                        Layout.fillWidth: true
                        text: dialogs.flow.namingCount + " db fotó kiválasztva"
                        font.bold: true
                    }
                }
            }
            Label {
                text: "Csoport neve (opcionális)"
                color: Theme.primary
                font.pixelSize: 12
            }
            TextField {
                objectName: "nameField"
                Layout.fillWidth: true
                focus: true
                text: dialogs.flow.namingText
                placeholderText: "Pl. Kerbó fiam, Nyaralás 2024, Család..."
                onTextEdited: dialogs.flow.namingText = text
                onAccepted: dialogs.flow.namingAdd()
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Label {
                        text: "🔞 Csak felnőtt tartalom (NSFW)?"
                        font.bold: true
                    }
                    Label {
                        objectName: "nsfwSubtitle"
                        Layout.fillWidth: true
                        text: dialogs.flow.namingNsfw ? "NSFW forrásként lesz kezelve (Safe módban rejtve)" : "Safe for work (Biztonságos családi mód)"
                        color: dialogs.flow.namingNsfw ? Theme.nsfwText : Theme.safeText
                        wrapMode: Text.Wrap
                    }
                }
                Switch {
                    objectName: "nsfwSwitch"
                    checked: dialogs.flow.namingNsfw
                    onToggled: dialogs.flow.namingNsfw = checked
                }
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "namingCancel"
                text: "Mégse"
                flat: true
                onClicked: dialogs.flow.namingCancel()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()

                FocusRing {
                }
            }
            PrimaryButton {
                objectName: "namingAdd"
                text: "Hozzáadás"
                onClicked: dialogs.flow.namingAdd()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()

                FocusRing {
                }
            }
        }
    }

    ThemedDialog {
        id: rename

        objectName: "renameDialog"
        width: Math.min(480, parent.width - 40)
        visible: dialogs.flow.renameOpen
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        onClosed: dialogs.flow.renameCancel()

        header: Item {
            implicitHeight: renameTitle.implicitHeight + 40

            DialogTitle {
                id: renameTitle

                anchors.fill: parent
                anchors.margins: 20
                text: "Csoport átnevezése"
            }
        }
        contentItem: ColumnLayout {
            spacing: 6

            Label {
                text: "Új név"
                color: Theme.primary
                font.pixelSize: 12
            }
            TextField {
                objectName: "renameField"
                Layout.fillWidth: true
                focus: true
                text: dialogs.flow.renameText
                onTextEdited: dialogs.flow.renameText = text
                onAccepted: dialogs.flow.renameSave()
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "renameCancel"
                text: "Mégse"
                flat: true
                onClicked: dialogs.flow.renameCancel()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()

                FocusRing {
                }
            }
            PrimaryButton {
                objectName: "renameSave"
                text: "Mentés"
                onClicked: dialogs.flow.renameSave()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()

                FocusRing {
                }
            }
        }
    }
}
