import QtQuick

// An icon of the module's set: white, or amber where `accent` is set.
Image {
    property string name
    property bool accent: false
    property int size: 24

    source: name === "" ? "" : "qrc:/qt/qml/Glimmora/icons/" + (accent ? "amber/" : "") + name + ".svg"
    // The icons are drawn at 96 px and scaled down smoothly.
    mipmap: true
    width: size
    height: size
}
