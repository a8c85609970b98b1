import QtQuick

// An icon of the module's set: white, amber where `accent` is set, or another tint of the set ("green", "red",
// "grey").
Image {
    property string name
    property bool accent: false
    property string tint: accent ? "amber" : ""
    property int size: 24

    source: name === "" ? "" : "qrc:/qt/qml/Glimmora/icons/" + (tint !== "" ? tint + "/" : "") + name + ".svg"
    // The icons are drawn at 96 px and scaled down smoothly.
    mipmap: true
    width: size
    height: size
}
