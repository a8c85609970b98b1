#pragma once

#include <functional>
#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

namespace glimmora {

// How a JPEG read band by band ended.
enum class JpegBandResult {
    Decoded,
    Failed, // a damaged stream: `error` says why
    NotHandled, // a kind this path leaves to Qt's reader (CMYK, a scale it would blur); the device is at 0
                // again
};

// Told that rows [0, rows) of `picture` are final, as the decode goes; each call may take them over.
using JpegRowsDone = std::function<void(const QImage& picture, int rows)>;

// Decodes the JPEG on `device` (at its start) straight to `target` in its stored orientation, as an RGB32
// image: libjpeg scales by the strongest of 1/8, 2/8 and 4/8 that stays at or above the target, and each band
// of rows it gives is taken the rest of the way with a bilinear filter while the next is decoded. Neither the
// file nor the picture at libjpeg's size is ever whole in memory. `target` is at most the stored size.
[[nodiscard]] JpegBandResult decodeJpegBands(
    QIODevice& device, QSize target, QImage* image, QString* error, const JpegRowsDone& rowsDone = {});

} // namespace glimmora
