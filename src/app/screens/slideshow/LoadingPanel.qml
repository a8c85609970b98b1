import QtQuick
import QtQuick.Controls
import Glimmora

// While the pictures are gathered: the state's status text under a spinner, with a way out and a way to the
// settings.
Item {
    id: loading

    required property SlideShowScreenState show

    Rectangle {
        objectName: "loadingPanel"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 520)
        height: loadingColumn.implicitHeight + 56
        radius: 16
        color: Theme.overlayPanel

        Column {
            id: loadingColumn

            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 20

            // Turned in steps by the state: a running animation would draw a frame at every tick.
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "progress"
                accent: true
                size: 48
                rotation: loading.show.reload.spinnerTurn * 45
            }
            Text {
                objectName: "loadingText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: loading.show.reload.statusMessage !== "" ? loading.show.reload.statusMessage : "Betöltés..."
                color: Theme.textOnSurface
                font.pixelSize: 16
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12

                Button {
                    focusPolicy: Qt.NoFocus // qmllint disable property type
                    text: "Megszakítás"
                    icon.source: "qrc:/qt/qml/Glimmora/icons/close.svg"
                    flat: true
                    onClicked: loading.show.reload.cancelLoading()
                }
                PrimaryButton {
                    focusPolicy: Qt.NoFocus // qmllint disable property type
                    text: "Beállítások"
                    icon.source: "qrc:/qt/qml/Glimmora/icons/settings.svg"
                    onClicked: loading.show.reload.openSettingsFromLoading()
                }
            }
        }
    }
}
