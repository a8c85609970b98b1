#include "KenBurnsGeometry.h"

#include <algorithm>

namespace glimmora {

QRectF coverRect(QSizeF viewport, QSizeF picture)
{
    if (picture.isEmpty() || viewport.isEmpty())
        return QRectF(QPointF(0, 0), viewport);
    const double c = std::max(viewport.width() / picture.width(), viewport.height() / picture.height());
    const QSizeF size = picture * c;
    return QRectF(
        QPointF((viewport.width() - size.width()) / 2, (viewport.height() - size.height()) / 2), size);
}

KenBurnsFrame kenBurnsFrame(const KenBurnsConfig& config, double t, double speed, QSizeF viewport,
    QSizeF picture, double zoomScale, QPointF panOffset)
{
    KenBurnsFrame frame;
    frame.pictureRect = coverRect(viewport, picture);
    frame.alignment = config.beginAlignment + (config.endAlignment - config.beginAlignment) * (t * speed);
    frame.scale = config.startScale + (config.endScale - config.startScale) * speed * t;

    const QPointF anchor(
        (1 + frame.alignment.x()) / 2 * viewport.width(), (1 + frame.alignment.y()) / 2 * viewport.height());
    const QPointF centre(viewport.width() / 2, viewport.height() / 2);

    // Column vectors: the rightmost factor acts first.
    QMatrix4x4& m = frame.transform;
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

bool needsMipmaps(QSizeF viewport, QSizeF picture, double smallestScale)
{
    if (picture.isEmpty() || viewport.isEmpty())
        return false;
    const double cover = std::max(viewport.width() / picture.width(), viewport.height() / picture.height());
    return cover * smallestScale < 0.5;
}

} // namespace glimmora
