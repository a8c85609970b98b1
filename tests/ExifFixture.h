#pragma once

#include <QBuffer>
#include <QImage>
#include <QtEndian>

// EXIF blocks built byte by byte, and pictures that carry them.
namespace glimmora::testing {

struct Tag
{
    quint16 tag;
    QByteArray text; // with its closing zero
};

// A TIFF block: IFD0 with `main` and, when `exif` is not empty, a pointer to an Exif IFD holding it.
inline QByteArray tiff(const QList<Tag>& main, const QList<Tag>& exif, bool bigEndian = false)
{
    const auto u16 = [&](quint16 v) {
        QByteArray b(2, '\0');
        bigEndian ? qToBigEndian(v, b.data()) : qToLittleEndian(v, b.data());
        return b;
    };
    const auto u32 = [&](quint32 v) {
        QByteArray b(4, '\0');
        bigEndian ? qToBigEndian(v, b.data()) : qToLittleEndian(v, b.data());
        return b;
    };
    const int mainCount = int(main.size()) + (exif.isEmpty() ? 0 : 1);
    const quint32 mainAt = 8;
    const quint32 exifAt = mainAt + 2 + 12 * mainCount + 4;
    quint32 dataAt = exifAt + (exif.isEmpty() ? 0 : 2 + 12 * quint32(exif.size()) + 4);
    QByteArray data;
    const auto directory = [&](const QList<Tag>& tags, bool withPointer) {
        QByteArray d = u16(quint16(tags.size() + (withPointer ? 1 : 0)));
        for (const Tag& t : tags) {
            d += u16(t.tag) + u16(2) + u32(quint32(t.text.size()));
            d += u32(dataAt + quint32(data.size()));
            data += t.text;
        }
        if (withPointer)
            d += u16(0x8769) + u16(4) + u32(1) + u32(exifAt);
        return d + u32(0);
    };
    QByteArray block = (bigEndian ? QByteArray("MM") : QByteArray("II")) + u16(42) + u32(mainAt);
    block += directory(main, !exif.isEmpty());
    if (!exif.isEmpty())
        block += directory(exif, false);
    return block + data;
}

inline QByteArray jpeg(const QByteArray& tiffBlock)
{
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiffBlock;
    QByteArray out("\xFF\xD8", 2);
    out += QByteArray("\xFF\xE0\x00\x04\x00\x00", 6); // an APP0 before it, as cameras write
    out += QByteArray("\xFF\xE1", 2);
    out += char((app1.size() + 2) >> 8);
    out += char((app1.size() + 2) & 0xFF);
    return out + app1 + QByteArray("\xFF\xDA\x00\x02", 4);
}

// A real JPEG of `image` with `tiffBlock` as its EXIF segment, right after the start marker.
inline QByteArray jpegWithExif(const QImage& image, const QByteArray& tiffBlock)
{
    QByteArray plain;
    QBuffer buffer(&plain);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    if (tiffBlock.isEmpty())
        return plain;
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiffBlock;
    QByteArray segment("\xFF\xE1", 2);
    segment += char((app1.size() + 2) >> 8);
    segment += char((app1.size() + 2) & 0xFF);
    return plain.insert(2, segment + app1);
}

} // namespace glimmora::testing
