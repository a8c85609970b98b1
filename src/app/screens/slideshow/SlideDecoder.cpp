#include "SlideDecoder.h"

#include "platform/BackgroundPriority.h"

#include <QImageReader>

#include <cmath>

namespace glimmora {

QSize decodeTargetSize(QSize shownSize, int maxWidth)
{
    if (!shownSize.isValid() || shownSize.width() <= maxWidth)
        return shownSize;
    const int height = std::max(1, int(std::lround(double(shownSize.height()) * maxWidth / shownSize.width())));
    return {maxWidth, height};
}

DecodedPicture decodePicture(const QString& file, int maxWidth)
{
    lowerCurrentThreadPriority();
    DecodedPicture result;
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid()) {
        result.error = reader.errorString();
        return result;
    }
    // The scaled size applies before the rotation, so orientations 5-8 (a quarter turn) swap the sides.
    const bool quarterTurn = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize shown = quarterTurn ? stored.transposed() : stored;
    const QSize target = decodeTargetSize(shown, maxWidth);
    if (target != shown)
        reader.setScaledSize(quarterTurn ? target.transposed() : target);
    if (!reader.read(&result.image)) {
        result.error = reader.errorString();
        result.image = QImage();
    }
    return result;
}

} // namespace glimmora
