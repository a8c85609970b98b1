import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Glimmora

// The current picture's panel: the curation buttons, its source and name, and the counter with the key hints.
// Where `room` is short its lines go from the bottom up; without room for the buttons the owner hides it.
Column {
    id: picturePanel

    required property SlideShowScreenState show
    // The height the panel may take.
    required property real room

    readonly property bool buttonsFit: buttonFlow.height <= room
    readonly property real namesHeight: Math.max(titleText.implicitHeight, sourceName.implicitHeight + 8)
    readonly property bool namesShown: buttonFlow.height + spacing + namesHeight <= room
    // The day the picture was taken, under its name, when the switch is on and the picture tells it.
    readonly property string dateTaken: show.showDateTaken && show.playback.currentSlide !== null ? show.playback.currentSlide.dateTaken : ""
    readonly property real dateHeight: dateTakenText.implicitHeight + spacing
    readonly property bool dateShown: namesShown && dateTaken !== "" && buttonFlow.height + spacing + namesHeight + dateHeight <= room
    readonly property bool counterShown: namesShown && buttonFlow.height + namesHeight + (dateShown ? dateHeight : 0) + counterText.implicitHeight + 2 * spacing <= room

    objectName: "picturePanel"
    visible: show.showFileName && show.playback.currentSlide !== null && buttonsFit
    spacing: 8

    Flow {
        id: buttonFlow

        readonly property bool buttonsShort: likeButton.fullWidth + loveButton.fullWidth + banButton.fullWidth + nsfwButton.fullWidth + 3 * spacing > width

        width: parent.width
        spacing: 8

        Chip {
            id: likeButton

            objectName: "likeButton"
            compact: buttonFlow.buttonsShort
            color: picturePanel.show.curation.currentRating === 1 ? Theme.like : Theme.chipIdle
            emoji: "👍"
            text: "Tetszik [L]"
            onClicked: picturePanel.show.curation.rateCurrentSlide(1)
        }
        Chip {
            id: loveButton

            objectName: "loveButton"
            compact: buttonFlow.buttonsShort
            color: picturePanel.show.curation.currentRating === 2 ? Theme.love : Theme.chipIdle
            emoji: "❤️"
            text: "Nagyon [K]"
            onClicked: picturePanel.show.curation.rateCurrentSlide(2)
        }
        Chip {
            id: banButton

            objectName: "banButton"
            compact: buttonFlow.buttonsShort
            color: Theme.chipIdle
            border.color: Theme.errorText
            border.width: 1
            emoji: "🚫"
            text: "Kitiltás [B]"
            textColor: Theme.errorText
            onClicked: picturePanel.show.curation.banCurrentSlide()
        }
        Chip {
            id: nsfwButton

            objectName: "nsfwButton"
            compact: buttonFlow.buttonsShort
            color: picturePanel.show.curation.currentIsNsfw ? Theme.nsfw : Theme.safe
            emoji: picturePanel.show.curation.currentIsNsfw ? "🔞" : "🛡️"
            text: picturePanel.show.curation.currentIsNsfw ? "NSFW [N]" : "Safe [N] (Váltás)"
            onClicked: picturePanel.show.curation.toggleCurrentSlideNsfw()

            HoverHandler {
                id: nsfwHover
            }
            ToolTip.visible: nsfwHover.hovered
            ToolTip.text: picturePanel.show.curation.currentIsNsfw ? "Visszaállítás Safe tartalomra [N]" : "Megjelölés NSFW-ként és azonnali elrejtés [N]"
        }
    }
    // The source's chip takes up to half the row; the name takes the rest, shortened in its middle.
    RowLayout {
        visible: picturePanel.namesShown
        width: parent.width
        spacing: 10

        Rectangle {
            id: sourceChip

            visible: picturePanel.show.playback.currentSourceName !== ""
            Layout.alignment: Qt.AlignVCenter // qmllint disable property type
            Layout.preferredWidth: Math.min(sourceRow.implicitWidth + 16, parent.width / 2)
            Layout.minimumWidth: Layout.preferredWidth
            Layout.preferredHeight: sourceRow.implicitHeight + 8
            radius: 4
            color: "transparent"
            border.color: Theme.rim
            clip: true

            Row {
                id: sourceRow

                anchors.verticalCenter: parent.verticalCenter
                x: 8
                spacing: 6

                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "folder"
                    accent: true
                    size: 16
                }
                Text {
                    id: sourceName

                    objectName: "sourceName"
                    anchors.verticalCenter: parent.verticalCenter
                    text: picturePanel.show.playback.currentSourceName
                    color: Theme.textOnSurface
                    font.pixelSize: 13
                }
            }
        }
        Text {
            id: titleText

            objectName: "titleText"
            Layout.alignment: Qt.AlignVCenter // qmllint disable property type
            // All that the chip leaves, however long the name.
            Layout.fillWidth: true
            Layout.preferredWidth: 0
            elide: Text.ElideMiddle
            text: picturePanel.show.playback.currentTitle
            color: Theme.textOnSurface
            font.pixelSize: 18
            font.bold: true
        }
    }
    Text {
        id: dateTakenText

        objectName: "dateTakenText"
        visible: picturePanel.dateShown
        width: parent.width
        elide: Text.ElideRight
        text: picturePanel.dateTaken
        color: Theme.textOnSurface
        font.pixelSize: 14
    }
    Text {
        id: counterText

        objectName: "counterText"
        visible: picturePanel.counterShown
        width: parent.width
        elide: Text.ElideRight
        text: (picturePanel.show.playback.playlistLength > 0 ? (picturePanel.show.playback.currentIndex + 1) + " / " + picturePanel.show.playback.playlistLength + " kép | " : "") + "[←/→] léptetés, [L/K] like, [B] ban, [N] Safe/NSFW, [F] kedvencek, [P] pánik"
        color: Theme.counterText
        font.pixelSize: 12
    }
}
