#pragma once

#include <optional>
#include <QDate>
#include <QImage>
#include <QSize>
#include <QString>

namespace glimmora {

inline constexpr int kMaxDecodeWidth = 2560;
// A larger file is not taken for a picture.
inline constexpr qint64 kMaxPictureBytes = qint64(256) * 1024 * 1024;

struct DecodedPicture
{
    QImage image;
    // A small, strongly blurred and darkened copy of the picture, to fill the window under it when it is
    // shown whole; null unless asked for.
    QImage backdrop;
    std::optional<QString> error; // the decoder's text when the picture could not be read
    std::optional<QDate> dateTaken; // from the EXIF block at the file's start
};

// The width the backdrop is made at; it is drawn stretched, and the blur hides its pixels.
inline constexpr int kBackdropWidth = 64;

// The backdrop of a decoded picture: kBackdropWidth wide (aspect kept), blurred, darkened, opaque.
[[nodiscard]] QImage makeBackdrop(const QImage& picture);
// Backdrops made on the interface thread in this process; tests check that the slideshow makes none there.
[[nodiscard]] int backdropsMadeOnInterfaceThread();

// The size a picture of `shownSize` (orientation applied) is decoded to: at most `maxWidth` wide, aspect
// kept, never enlarged.
[[nodiscard]] QSize decodeTargetSize(QSize shownSize, int maxWidth = kMaxDecodeWidth);

// The size a JPEG of `stored` size is best read at for `target`: the smallest of 1/8, 2/8 and 4/8 of it at or
// above the target that Qt's reader decodes to exactly, else the stored size. libjpeg (x86-64) has fast code
// for these scalings only: its 3/8 to 7/8 run slower than decoding the whole picture and scaling it down.
[[nodiscard]] QSize jpegReadSize(QSize stored, QSize target);

enum class DecodeUrgency {
    Background, // a slide prepared while another shows: the worker thread gives way to drawing
    NothingShown, // the screen waits for this picture: full speed
};

// Takes a picture's rows as its decode completes them, where the decode can give them so.
class RowSink
{
public:
    virtual ~RowSink() = default;
    // Before the first row, with the picture's size: false declines the rows.
    virtual bool begin(QSize size) = 0;
    // Rows [0, rows) of `picture` are final; the sink may take their memory.
    virtual void rowsDone(const QImage& picture, int rows) = 0;
};

// Reads the file the way a slide shows it: EXIF orientation applied, at most `maxWidth` wide, with its
// backdrop when `withBackdrop` is set. Only a regular file up to kMaxPictureBytes is read, without blocking.
// Thread-safe; runs on a worker thread, whose priority a background decode lowers for good.
// A JPEG shown as stored and without a backdrop is handed to `sink` row by row as it decodes, where given.
[[nodiscard]] DecodedPicture decodePicture(const QString& file, int maxWidth = kMaxDecodeWidth,
    DecodeUrgency urgency = DecodeUrgency::Background, bool withBackdrop = false, RowSink* sink = nullptr);

} // namespace glimmora
