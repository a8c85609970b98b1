#pragma once

#include "models/KenBurnsConfig.h"

#include <QMatrix4x4>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace glimmora {

// How a picture is laid into the viewport before its motion: scaled to cover it (the overflow cut off), or,
// for a picture of a very different shape with the whole-picture setting on, scaled to fit inside it whole.
enum class Placement { Cover, Whole };

struct KenBurnsFrame
{
    QRectF pictureRect; // the picture placed in the viewport, centred; drawn under `transform`
    QMatrix4x4 transform; // Ken Burns scale, then viewer zoom about the centre, then viewer pan
    QPointF alignment; // the current Ken Burns alignment
    double scale = 1.0; // the current Ken Burns scale (for a whole picture, its gentler form)
};

// A picture is shown whole when its aspect and the viewport's differ by more than a factor of 1.4, held as a
// fraction so that sizes of whole pixels compare exactly at the boundary.
inline constexpr double kWholeAspectNumerator = 7;
inline constexpr double kWholeAspectDenominator = 5;
// Whether a picture of `picture` size is shown whole in `viewport` (when the setting is on).
[[nodiscard]] bool differsEnoughToShowWhole(QSizeF viewport, QSizeF picture);

// Where a slide's picture lies on screen for motion progress t (0..1, linear in time) with share `speed` of
// the motion played (frame-rate protection), under the viewer's zoom and pan. Pure: tested without a window.
// A whole picture moves within its fit: it never grows past it, so no edge of it leaves the viewport.
[[nodiscard]] KenBurnsFrame kenBurnsFrame(const KenBurnsConfig& config, double t, double speed,
    QSizeF viewport, QSizeF picture, double zoomScale, QPointF panOffset,
    Placement placement = Placement::Cover);

// The scale a whole picture takes within its fit for Ken Burns scale `scale`: the motion's largest scale
// fills the fit, and the range below it is narrowed to kWholeMotionShare of its span, a gentle zoom.
inline constexpr double kWholeMotionShare = 0.4;
[[nodiscard]] double wholeMotionScale(const KenBurnsConfig& config, double scale);

// Maps a point of the viewport to the picture's texture coordinates (0..1 across the picture) for `frame`:
// the inverse of its transform, then the picture rectangle scaled to the unit square. Affine, so a vertex
// shader can apply it at the corners.
[[nodiscard]] QMatrix4x4 textureCoordinateMatrix(const KenBurnsFrame& frame);

// Whether a picture needs mipmaps: only when it is ever shown at less than half its size, since the nearest
// level above half is the picture itself. `smallestScale` is the least scale of the motion over the placed
// picture; the viewer's zoom never goes below 1.
[[nodiscard]] bool needsMipmaps(
    QSizeF viewport, QSizeF picture, double smallestScale, Placement placement = Placement::Cover);

// The rectangle a picture of `picture` size covers when scaled uniformly to fill `viewport`, centred.
[[nodiscard]] QRectF coverRect(QSizeF viewport, QSizeF picture);
// The rectangle it takes when scaled uniformly to fit inside `viewport` whole, centred.
[[nodiscard]] QRectF fitRect(QSizeF viewport, QSizeF picture);

} // namespace glimmora
