// A JPEG file as the slide decoder reads it, band by band, to a size the first two bytes pick: small, so
// whatever the header claims, a picture more than sixteen times larger is refused before any row is read.
#include "FuzzSupport.h"
#include "screens/slideshow/JpegBandDecoder.h"

#include <QBuffer>

using namespace glimmora;

GLIMMORA_FUZZ_INITIALISE

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const QSize target(1 + data[0] % 96, 1 + data[1] % 96);
    QByteArray bytes = fuzz::bytesOf(data + 2, size - 2);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImage image;
    QString error;
    switch (decodeJpegBands(buffer, target, &image, &error)) {
    case JpegBandResult::Decoded:
        if (image.size() != target || image.format() != QImage::Format_RGB32)
            std::abort();
        break;
    case JpegBandResult::Failed:
        if (error.isEmpty() || !image.isNull())
            std::abort();
        break;
    case JpegBandResult::NotHandled:
        if (buffer.pos() != 0)
            std::abort();
        break;
    }
    return 0;
}
