/*
 * Works out the scale and pan that one wheel step leads to.
 */
#include "ViewerZoom.h"

#include <algorithm>

namespace glimmora {

ViewerZoom ViewerZoom::wheel(QPointF pointer, double deltaY, QSizeF viewport) const
{
    const double factor = deltaY < 0 ? kWheelIn : kWheelOut;
    const double zoom = std::clamp(scale * factor, kMinZoom, kMaxZoom);
    const QPointF fromCentre = pointer - QPointF(viewport.width() / 2.0, viewport.height() / 2.0);
    const double ratio = zoom / scale;
    // With the pointer 100 right of centre and no pan, 1 to 1.15 pans by -15.
    ViewerZoom next {zoom, pan * ratio + fromCentre * (1.0 - ratio)};
    if (zoom <= kSnap)
        next = ViewerZoom {};
    return next;
}

} // namespace glimmora
