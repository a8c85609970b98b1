import QtQuick

// An icon of the module's set: white, or amber where `accent` is set.
Image {
    property string name
    property bool accent: false
    property int size: 24

    source: "qrc:/qt/qml/Glimmora/icons/" + (accent ? "amber/" : "") + name + ".svg"
    sourceSize: Qt.size(size, size)
    width: size
    height: size
}
