import QtQuick.Controls

// The one window; the application fills it once its start-up steps have finished.
ApplicationWindow {
    width: 1280
    height: 800
    minimumWidth: 320
    minimumHeight: 240
    visible: true
    title: "Glimmora"
    color: "black"
}
