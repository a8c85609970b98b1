import QtQuick.Controls

// The one window; the application fills it once its start-up steps have finished. Its size and place are
// set before it is first shown (WindowController::placeWindow).
ApplicationWindow {
    width: 1024
    height: 640
    minimumWidth: 320
    minimumHeight: 240
    visible: false
    title: "Glimmora"
    color: "black"
}
