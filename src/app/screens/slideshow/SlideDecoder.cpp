#include "SlideDecoder.h"

#include "JpegBandDecoder.h"
#include "models/PictureDate.h"
#include "platform/BackgroundPriority.h"
#include "platform/MemoryTuning.h"
#include "platform/SafeFile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <QCoreApplication>
#include <QImageReader>
#include <QPainter>
#include <QThread>
#include <QTransform>

namespace glimmora {

namespace {

// EXIF sits in one segment of at most 64 KiB near the start of a JPEG.
constexpr qint64 kExifHeadBytes = qint64(128) * 1024;

} // namespace

QSize decodeTargetSize(QSize shownSize, int maxWidth)
{
    if (!shownSize.isValid() || shownSize.width() <= maxWidth)
        return shownSize;
    const int height
        = std::max(1, int(std::lround(double(shownSize.height()) * maxWidth / shownSize.width())));
    return {maxWidth, height};
}

QSize jpegReadSize(QSize stored, QSize target)
{
    if (stored.isEmpty() || target.isEmpty())
        return stored;
    for (const int eighths : {1, 2, 4}) {
        if (stored.width() * eighths % 8 != 0 || stored.height() * eighths % 8 != 0)
            continue;
        const QSize size(stored.width() * eighths / 8, stored.height() * eighths / 8);
        if (size.width() < target.width() || size.height() < target.height())
            continue;
        // Qt's reader asked for this size picks its eighths as below; only a size it decodes to exactly
        // spares its own second scaling pass.
        const double factor
            = std::min(double(stored.width()) / size.width(), double(stored.height()) / size.height());
        if (int(std::ceil(8 / factor)) == eighths)
            return size;
    }
    return stored;
}

namespace {

// The last step down to the target. What libjpeg's scaling leaves is less than 2:1 (else it would have scaled
// further), where a bilinear filter still weighs in every source pixel and runs several times faster than
// the area-averaging one; that one takes the rest (sides no eighth divides).
QImage scaledTo(const QImage& image, QSize target)
{
    if (image.width() > 2 * target.width() || image.height() > 2 * target.height())
        return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const auto format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    QImage scaled = makePictureImage(target, format);
    if (scaled.isNull())
        return scaled;
    QPainter painter(&scaled);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(), target), image);
    return scaled;
}

// A picture in its stored orientation turned the way its EXIF block says, as Qt's reader turns it: mirrored
// or flipped first, then a quarter turn clockwise.
QImage oriented(QImage image, QImageIOHandler::Transformations transformation)
{
    if (transformation == QImageIOHandler::TransformationNone)
        return image;
    if (transformation == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    image = std::move(image).mirrored(transformation.testFlag(QImageIOHandler::TransformationMirror),
        transformation.testFlag(QImageIOHandler::TransformationFlip));
    if (transformation.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

std::atomic<int> g_backdropsOnInterfaceThread {0};

// The backdrop's blur: three box passes each way (close to a Gaussian), radius kBackdropBlurRadius pixels of
// the small copy, the edges held; the last pass darkens to kBackdropLight.
constexpr int kBackdropBlurRadius = 4;
constexpr int kBackdropBlurPasses = 3;
constexpr int kBackdropLight = 115; // of 256: the backdrop stays well below the picture

// One box pass along rows (or columns, through the strides) of an RGB32 image, into `out`.
void boxPass(const QRgb* in, QRgb* out, int length, int lines, qsizetype step, qsizetype lineStep, int light)
{
    const int r = kBackdropBlurRadius;
    const int window = 2 * r + 1;
    for (int line = 0; line < lines; ++line) {
        const QRgb* src = in + line * lineStep;
        QRgb* dst = out + line * lineStep;
        auto at = [&](int i) { return src[std::clamp(i, 0, length - 1) * step]; };
        int red = 0;
        int green = 0;
        int blue = 0;
        for (int i = -r; i <= r; ++i) {
            red += qRed(at(i));
            green += qGreen(at(i));
            blue += qBlue(at(i));
        }
        for (int i = 0; i < length; ++i) {
            dst[i * step] = qRgb(
                red * light / (window * 256), green * light / (window * 256), blue * light / (window * 256));
            const QRgb gone = at(i - r);
            const QRgb come = at(i + r + 1);
            red += qRed(come) - qRed(gone);
            green += qGreen(come) - qGreen(gone);
            blue += qBlue(come) - qBlue(gone);
        }
    }
}

} // namespace

int backdropsMadeOnInterfaceThread()
{
    return g_backdropsOnInterfaceThread.load();
}

QImage makeBackdrop(const QImage& picture)
{
    if (picture.isNull())
        return {};
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        ++g_backdropsOnInterfaceThread;
    const int width = std::min(kBackdropWidth, picture.width());
    const int height = std::max(1, int(std::lround(double(picture.height()) * width / picture.width())));
    // A quick sampling to four times the size, then an averaging step: the blur hides what the first leaves.
    QImage small = picture;
    if (picture.width() > 4 * width)
        small = picture.scaled(4 * width, 4 * height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    small = small.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
    if (small.isNull())
        return {};
    QImage other(small.size(), QImage::Format_RGB32);
    if (other.isNull())
        return {};
    const qsizetype stride = small.bytesPerLine() / qsizetype(sizeof(QRgb));
    for (int pass = 0; pass < kBackdropBlurPasses; ++pass) {
        const bool last = pass == kBackdropBlurPasses - 1;
        auto* a = reinterpret_cast<QRgb*>(small.bits());
        auto* b = reinterpret_cast<QRgb*>(other.bits());
        boxPass(a, b, width, height, 1, stride, 256);
        boxPass(b, a, height, width, stride, 1, last ? kBackdropLight : 256);
    }
    return small;
}

DecodedPicture decodePicture(
    const QString& file, int maxWidth, DecodeUrgency urgency, bool withBackdrop, RowSink* sink)
{
    if (urgency == DecodeUrgency::Background)
        lowerCurrentThreadPriority();
    DecodedPicture result;
    // A non-blocking open of a regular file: a FIFO or a device put in its place after the listing must not
    // hold this thread for ever. The reader streams the file from there, with no copy of it in memory.
    QString error;
    const std::unique_ptr<QFile> device = openRegularFile(file, kMaxPictureBytes, &error);
    if (!device) {
        result.error = error;
        return result;
    }
    // Peeked, not read: the reader below takes the same bytes from the device's buffer.
    result.dateTaken = exifDateTaken(device->peek(kExifHeadBytes));
    std::optional<QImageReader> reader(std::in_place, device.get());
    reader->setAutoTransform(true);
    const QSize stored = reader->size();
    if (!stored.isValid()) {
        result.error = reader->errorString();
        return result;
    }
    // The scaled size applies before the rotation, so orientations 5-8 (a quarter turn) swap the sides.
    const QImageIOHandler::Transformations transformation = reader->transformation();
    const bool quarterTurn = transformation.testFlag(QImageIOHandler::TransformationRotate90);
    const QSize shown = quarterTurn ? stored.transposed() : stored;
    const QSize target = decodeTargetSize(shown, maxWidth);
    const QSize storedTarget = quarterTurn ? target.transposed() : target;
    const bool jpeg = reader->format() == "jpeg";
    QImage image;
    if (jpeg) {
        // The reader has read the header only; the band decoder starts the file over.
        reader.reset();
        device->seek(0);
        QString error;
        // The backdrop and a turn need the whole picture.
        JpegRowsDone rowsDone;
        if (sink && !withBackdrop && transformation == QImageIOHandler::TransformationNone
            && sink->begin(storedTarget))
            rowsDone = [sink](const QImage& picture, int rows) { sink->rowsDone(picture, rows); };
        switch (decodeJpegBands(*device, storedTarget, &image, &error, rowsDone)) {
        case JpegBandResult::Decoded:
            image = oriented(std::move(image), transformation);
            break;
        case JpegBandResult::Failed:
            result.error = error;
            return result;
        case JpegBandResult::NotHandled:
            reader.emplace(device.get());
            reader->setAutoTransform(true);
            break;
        }
    }
    if (reader) {
        // A JPEG left to Qt decodes fastest straight to a power-of-two fraction of its size (see
        // jpegReadSize), the smallest at or above the target; the rest of the way is one quick pass below.
        // Other formats scale in the reader.
        QSize readSize = stored;
        if (target != shown)
            readSize = jpeg ? jpegReadSize(stored, storedTarget) : storedTarget;
        if (readSize != stored)
            reader->setScaledSize(readSize);
        // The reader fills an image of the right size and format as it is, and a picture image takes no
        // page faults (see makePictureImage).
        if (jpeg && reader->imageFormat() != QImage::Format_Invalid)
            image = makePictureImage(readSize, reader->imageFormat());
        if (!reader->read(&image)) {
            result.error = reader->errorString();
            return result;
        }
        if (image.size() != target)
            image = scaledTo(image, target);
    }
    // The texture takes 32-bit premultiplied pixels as they are; converting here keeps it off the render
    // thread.
    const auto format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != format)
        image.convertTo(format);
    if (image.isNull()) {
        result.error
            = QStringLiteral("out of memory for a %1x%2 picture").arg(target.width()).arg(target.height());
        return result;
    }
    if (withBackdrop)
        result.backdrop = makeBackdrop(image);
    result.image = std::move(image);
    // The reader's working memory stays in this thread's heap otherwise; a background decode can spare the
    // moment it takes to see whether much is there to give back.
    if (urgency == DecodeUrgency::Background)
        releaseFreedMemory();
    return result;
}

} // namespace glimmora
