#include "SlideDecoder.h"

#include "platform/BackgroundPriority.h"
#include "platform/MemoryTuning.h"
#include "platform/SafeFile.h"

#include <cmath>
#include <QBuffer>
#include <QImageReader>

namespace glimmora {

QSize decodeTargetSize(QSize shownSize, int maxWidth)
{
    if (!shownSize.isValid() || shownSize.width() <= maxWidth)
        return shownSize;
    const int height
        = std::max(1, int(std::lround(double(shownSize.height()) * maxWidth / shownSize.width())));
    return {maxWidth, height};
}

DecodedPicture decodePicture(const QString& file, int maxWidth, DecodeUrgency urgency)
{
    if (urgency == DecodeUrgency::Background)
        lowerCurrentThreadPriority();
    DecodedPicture result;
    // The picture's bytes are taken through a non-blocking open of a regular file: a FIFO or a device put in
    // its place after the listing must not hold this thread for ever.
    QString error;
    std::optional<QByteArray> bytes = readRegularFile(file, kMaxPictureBytes, &error);
    if (!bytes) {
        result.error = error;
        return result;
    }
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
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
        return result;
    }
    // The texture takes 32-bit premultiplied pixels as they are; converting here keeps it off the render
    // thread.
    const auto format
        = result.image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (result.image.format() != format)
        result.image.convertTo(format);
    // The reader's working memory stays in this thread's heap otherwise; a background decode can spare the
    // moment it takes to give it back.
    if (urgency == DecodeUrgency::Background)
        releaseFreedMemory();
    return result;
}

} // namespace glimmora
