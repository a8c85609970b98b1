#pragma once

#include <QPointF>
#include <QSizeF>

namespace glimmora {

// The viewer's own zoom and pan on top of the Ken Burns motion: the wheel arithmetic as a value type.
struct ViewerZoom
{
    static constexpr double kWheelIn = 1.15;
    static constexpr double kWheelOut = 0.8695652173913044; // 1 / 1.15
    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 10.0;
    // Rounding leaves a wheel step down from 1.15 a hair above 1: that is no zoom.
    static constexpr double kSnap = 1.005;

    double scale = 1.0;
    QPointF pan;

    // One wheel step about the pointer: up (deltaY < 0) zooms in, anything else out; the point of the
    // picture under the pointer stays where it is.
    [[nodiscard]] ViewerZoom wheel(QPointF pointer, double deltaY, QSizeF viewport) const;

    // 1.05 exactly is not zoomed: the Ken Burns motion alone never goes below it.
    [[nodiscard]] static bool isZoomed(double scale) { return scale > 1.05; }
};

} // namespace glimmora
