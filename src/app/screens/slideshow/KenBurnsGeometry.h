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
[[nodiscard]] KenBurnsFrame kenBurnsFrame(const KenBurnsConfig& config, double t, double speed,
    QSizeF viewport, QSizeF picture, double zoomScale, QPointF panOffset);

// Maps a point of the viewport to the picture's texture coordinates (0..1 across the picture) for `frame`:
// the inverse of its transform, then the picture rectangle scaled to the unit square. Affine, so a vertex
// shader can apply it at the corners.
[[nodiscard]] QMatrix4x4 textureCoordinateMatrix(const KenBurnsFrame& frame);

// Whether a picture needs mipmaps: only when it is ever shown at less than half its size, since the nearest
// level above half is the picture itself. `smallestScale` is the least Ken Burns scale of the motion; the
// viewer's zoom never goes below 1.
[[nodiscard]] bool needsMipmaps(QSizeF viewport, QSizeF picture, double smallestScale);

// The rectangle a picture of `picture` size covers when scaled uniformly to fill `viewport`, centred.
[[nodiscard]] QRectF coverRect(QSizeF viewport, QSizeF picture);

} // namespace glimmora
