import QtQuick

// The ring around a control that has the keyboard focus: 2 px white with a dark inner edge, so it shows on
// the dark page and on any control, amber included. Only for focus from the keyboard, never after a click.
// A child of the control; it surrounds the control's background where it has one.
Rectangle {
    id: ring

    property Item control: parent
    // For items that are no Control: set from outside.
    property bool shown: control !== null && control.visualFocus === true // qmllint disable
    // What the ring goes round: the control's background where it has one (a Material button's visible part).
    property Item around: control && control.background ? control.background : control // qmllint disable

    x: around && around !== control ? around.x - 4 : -4
    y: around && around !== control ? around.y - 4 : -4
    width: around ? around.width + 8 : 0
    height: around ? around.height + 8 : 0
    z: 100
    visible: shown
    radius: around && around.radius !== undefined ? around.radius + 4 : 6 // qmllint disable
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: Math.max(0, ring.radius - 2)
        color: "transparent"
        border.width: 1
        border.color: Theme.focusRingEdge
    }
}
