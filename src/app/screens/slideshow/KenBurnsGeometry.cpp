/*
 * Works out where a slide's picture sits and how it moves, as plain arithmetic that keeps no state
 * between calls. One placement factor feeds the cover and fit rectangles and the mipmap test, so
 * they agree on the picture's size. A frame starts from one of those rectangles and adds the
 * motion as a transform; the texture matrix is built from that frame by undoing both.
 */
#include "KenBurnsGeometry.h"

#include <algorithm>

namespace glimmora {

namespace {

QRectF centred(QSizeF viewport, QSizeF size)
{
    // A size larger than the viewport gives a negative corner, which splits the overflow evenly
    // between opposite sides.
    return QRectF(
        QPointF((viewport.width() - size.width()) / 2, (viewport.height() - size.height()) / 2), size);
}

// The factor that places the picture: the larger of the two side ratios covers, the smaller fits.
double placementFactor(QSizeF viewport, QSizeF picture, Placement placement)
{
    // Divides by both picture sides, so callers rule out empty sizes first. For 4000x2000 in
    // 1920x1080 the ratios are 0.48 and 0.54: covering gives 2160x1080 at x -120, fitting gives
    // 1920x960 at y 60.
    const double w = viewport.width() / picture.width();
    const double h = viewport.height() / picture.height();
    return placement == Placement::Whole ? std::min(w, h) : std::max(w, h);
}

} // namespace

QRectF coverRect(QSizeF viewport, QSizeF picture)
{
    if (picture.isEmpty() || viewport.isEmpty())
        return QRectF(QPointF(0, 0), viewport);
    return centred(viewport, picture * placementFactor(viewport, picture, Placement::Cover));
}

QRectF fitRect(QSizeF viewport, QSizeF picture)
{
    if (picture.isEmpty() || viewport.isEmpty())
        return QRectF(QPointF(0, 0), viewport);
    return centred(viewport, picture * placementFactor(viewport, picture, Placement::Whole));
}

bool differsEnoughToShowWhole(QSizeF viewport, QSizeF picture)
{
    if (picture.isEmpty() || viewport.isEmpty())
        return false;
    // The two aspects cross-multiplied: whole-pixel sizes give whole numbers, exact in a double.
    const double picturePart = picture.width() * viewport.height();
    const double viewportPart = viewport.width() * picture.height();
    // Strict both ways, so a ratio of exactly 7 to 5 still counts as close. A 1000x1000 picture in
    // 1920x1080 gives parts of 1080000 and 1920000; 9600000 exceeds 7560000, so it is shown whole.
    return picturePart * kWholeAspectDenominator > viewportPart * kWholeAspectNumerator
        || viewportPart * kWholeAspectDenominator > picturePart * kWholeAspectNumerator;
}

double wholeMotionScale(const KenBurnsConfig& config, double scale)
{
    const double largest = std::max(config.startScale, config.endScale);
    if (largest <= 0)
        return 1.0;
    // The min holds the result at 1 or below even for a scale beyond both ends. With a motion from
    // 1.0 to 1.2, 1.2 gives 1 and 1.0 gives about 0.933.
    return 1.0 - kWholeMotionShare * (1.0 - std::min(scale, largest) / largest);
}

KenBurnsFrame kenBurnsFrame(const KenBurnsConfig& config, double t, double speed, QSizeF viewport,
    QSizeF picture, double zoomScale, QPointF panOffset, Placement placement)
{
    KenBurnsFrame frame;
    frame.alignment = config.beginAlignment + (config.endAlignment - config.beginAlignment) * (t * speed);
    frame.scale = config.startScale + (config.endScale - config.startScale) * speed * t;

    // A covering picture scales about the alignment's point of the viewport; a whole one about that point of
    // its own rectangle, by at most 1, so it stays inside it.
    QRectF box(QPointF(0, 0), viewport);
    if (placement == Placement::Whole) {
        frame.pictureRect = fitRect(viewport, picture);
        frame.scale = wholeMotionScale(config, frame.scale);
        box = frame.pictureRect;
    } else {
        frame.pictureRect = coverRect(viewport, picture);
    }
    // Alignment -1 lands on the left or top edge of the box, 0 on its middle and 1 on its right or
    // bottom edge.
    const QPointF anchor(box.x() + (1 + frame.alignment.x()) / 2 * box.width(),
        box.y() + (1 + frame.alignment.y()) / 2 * box.height());
    const QPointF centre(viewport.width() / 2, viewport.height() / 2);

    // Column vectors: the rightmost factor acts first.
    QMatrix4x4& m = frame.transform;
    // The pan is outermost, so the zoom does not multiply it.
    m.translate(float(panOffset.x()), float(panOffset.y()));
    m.translate(float(centre.x()), float(centre.y()));
    m.scale(float(zoomScale), float(zoomScale));
    m.translate(float(-centre.x()), float(-centre.y()));
    m.translate(float(anchor.x()), float(anchor.y()));
    m.scale(float(frame.scale), float(frame.scale));
    m.translate(float(-anchor.x()), float(-anchor.y()));
    return frame;
}

QMatrix4x4 textureCoordinateMatrix(const KenBurnsFrame& frame)
{
    const QRectF& rect = frame.pictureRect;
    QMatrix4x4 m;
    if (rect.isEmpty())
        return m;
    m.scale(float(1.0 / rect.width()), float(1.0 / rect.height()));
    m.translate(float(-rect.x()), float(-rect.y()));
    return m * frame.transform.inverted();
}

bool needsMipmaps(QSizeF viewport, QSizeF picture, double smallestScale, Placement placement)
{
    if (picture.isEmpty() || viewport.isEmpty())
        return false;
    return placementFactor(viewport, picture, placement) * smallestScale < 0.5;
}

} // namespace glimmora
