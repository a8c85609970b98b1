import QtQuick
import QtQuick.Controls.impl as Impl

// A monochrome icon from the module's icon set, drawn in any colour.
Impl.IconImage {
    property int size: 24

    sourceSize: Qt.size(size, size)
    width: size
    height: size
    color: "white"
}
