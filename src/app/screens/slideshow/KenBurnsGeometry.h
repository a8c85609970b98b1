#pragma once

#include "models/KenBurnsConfig.h"

#include <QMatrix4x4>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace glimmora {

struct KenBurnsFrame
{
    QRectF pictureRect; // the picture scaled to cover the viewport, centred; drawn under `transform`
    QMatrix4x4 transform; // Ken Burns scale, then viewer zoom about the centre, then viewer pan
    QPointF alignment; // the current Ken Burns alignment
    double scale = 1.0; // the current Ken Burns scale
};

// Where a slide's picture lies on screen for motion progress t (0..1, linear in time) with share `speed` of
// the motion played (frame-rate protection), under the viewer's zoom and pan. Pure: tested without a window.
[[nodiscard]] KenBurnsFrame kenBurnsFrame(const KenBurnsConfig& config, double t, double speed, QSizeF viewport,
                                          QSizeF picture, double zoomScale, QPointF panOffset);

// The rectangle a picture of `picture` size covers when scaled uniformly to fill `viewport`, centred.
[[nodiscard]] QRectF coverRect(QSizeF viewport, QSizeF picture);

} // namespace glimmora
