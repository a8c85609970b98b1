/*
 * Finds the day a picture was taken and puts a date into Hungarian words. exifDateTaken either
 * takes the picture's first bytes as a TIFF block at once or walks the JPEG segments to the EXIF
 * one, and hands the block to dateInTiff. That looks up directory entries through Tiff, whose
 * offsets count from the block's first byte, and has dateOfExifText check the text found. A failed
 * step yields an empty optional, so damaged input ends as no date.
 */
#include "PictureDate.h"

#include <QDateTime>
#include <QLocale>

namespace glimmora {

namespace {

constexpr quint16 kDateTime = 0x0132;
constexpr quint16 kExifPointer = 0x8769;
constexpr quint16 kDateTimeOriginal = 0x9003;
constexpr quint16 kAscii = 2;
constexpr quint16 kLong = 4;
// More entries than any camera writes: a damaged count must not send the reader through megabytes.
constexpr int kMaxEntries = 512;

// A TIFF block read with its own byte order; every read is bounds-checked and gives nothing outside.
class Tiff
{
public:
    explicit Tiff(QByteArrayView bytes)
        : m_bytes(bytes)
    { }

    bool readHeader()
    {
        if (m_bytes.size() < 8)
            return false;
        if (m_bytes.first(2) == "II")
            m_littleEndian = true;
        else if (m_bytes.first(2) == "MM")
            m_littleEndian = false;
        else
            return false;
        // The byte order must be set before this read: 42 is stored as 2A 00 after "II" and as 00
        // 2A after "MM".
        return u16(2) == std::optional<quint32>(42);
    }

    std::optional<quint32> u16(qsizetype at) const { return number(at, 2); }
    std::optional<quint32> u32(qsizetype at) const { return number(at, 4); }

    struct Entry
    {
        quint16 type = 0;
        quint32 count = 0;
        qsizetype valueAt = 0; // where the value, or the offset of a longer one, sits
    };

    // The entry with `tag` in the directory at `offset`.
    std::optional<Entry> find(quint32 offset, quint16 tag) const
    {
        const std::optional<quint32> count = u16(offset);
        if (!count || *count > kMaxEntries)
            return std::nullopt;
        for (quint32 i = 0; i < *count; ++i) {
            // A directory is a two-byte count followed by 12-byte entries, so with offset 8 the
            // second entry starts at 8 + 2 + 12 = 22 and its value field at 30.
            const qsizetype at = qsizetype(offset) + 2 + qsizetype(i) * 12;
            const auto entryTag = u16(at), type = u16(at + 2), n = u32(at + 4);
            if (!entryTag || !type || !n)
                return std::nullopt;
            if (*entryTag == tag)
                return Entry {quint16(*type), *n, at + 8};
        }
        return std::nullopt;
    }

    std::optional<QByteArrayView> ascii(const Entry& entry) const
    {
        if (entry.type != kAscii)
            return std::nullopt;
        qsizetype at = entry.valueAt;
        // Up to four bytes sit in the entry itself; a longer text, such as a 20-byte date with its
        // closing NUL, leaves an offset there instead.
        if (entry.count > 4) {
            const std::optional<quint32> offset = u32(entry.valueAt);
            if (!offset)
                return std::nullopt;
            at = qsizetype(*offset);
        }
        if (at < 0 || at > m_bytes.size() || qsizetype(entry.count) > m_bytes.size() - at)
            return std::nullopt;
        return m_bytes.sliced(at, entry.count);
    }

private:
    std::optional<quint32> number(qsizetype at, int size) const
    {
        if (at < 0 || at > m_bytes.size() - size)
            return std::nullopt;
        quint32 value = 0;
        for (int i = 0; i < size; ++i) {
            // Takes the most significant byte first in either order: for 2A 00 in little-endian it
            // reads 00, then 2A, giving 42.
            const quint32 byte = quint8(m_bytes[at + (m_littleEndian ? size - 1 - i : i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

    QByteArrayView m_bytes;
    bool m_littleEndian = true;
};

// "YYYY:MM:DD HH:MM:SS"; blanks or zeros where the camera did not know.
std::optional<QDate> dateOfExifText(QByteArrayView text)
{
    if (text.size() < 10 || text[4] != ':' || text[7] != ':')
        return std::nullopt;
    bool yearOk = false, monthOk = false, dayOk = false;
    const int year = text.first(4).toByteArray().toInt(&yearOk);
    const int month = text.sliced(5, 2).toByteArray().toInt(&monthOk);
    const int day = text.sliced(8, 2).toByteArray().toInt(&dayOk);
    // Only the day is parsed, so the time may be blank. "0000:00:00" converts without error and is
    // caught by the year test and isValid().
    const QDate date(year, month, day);
    if (!yearOk || !monthOk || !dayOk || year < 1800 || !date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDate> dateInTiff(QByteArrayView bytes)
{
    Tiff tiff(bytes);
    if (!tiff.readHeader())
        return std::nullopt;
    const std::optional<quint32> first = tiff.u32(4);
    if (!first)
        return std::nullopt;
    const auto dateOf = [&](quint32 directory, quint16 tag) -> std::optional<QDate> {
        const std::optional<Tiff::Entry> entry = tiff.find(directory, tag);
        if (!entry)
            return std::nullopt;
        const std::optional<QByteArrayView> text = tiff.ascii(*entry);
        return text ? dateOfExifText(*text) : std::nullopt;
    };
    // The pointer's value is itself the offset of the EXIF directory. If any step on this path
    // fails, the lookup falls through to DateTime in the first directory.
    if (const std::optional<Tiff::Entry> pointer = tiff.find(*first, kExifPointer);
        pointer && pointer->type == kLong && pointer->count == 1) {
        if (const std::optional<quint32> exif = tiff.u32(pointer->valueAt))
            if (const std::optional<QDate> taken = dateOf(*exif, kDateTimeOriginal))
                return taken;
    }
    return dateOf(*first, kDateTime);
}

} // namespace

std::optional<QDate> exifDateTaken(QByteArrayView head)
{
    if (head.size() >= 4
        && (head.first(4) == QByteArrayView("II*\0", 4) || head.first(4) == QByteArrayView("MM\0*", 4)))
        return dateInTiff(head);
    if (head.size() < 2 || quint8(head[0]) != 0xFF || quint8(head[1]) != 0xD8)
        return std::nullopt;
    // The segments before the picture data; EXIF is an APP1 segment among the first of them.
    qsizetype at = 2;
    while (at + 4 <= head.size()) {
        if (quint8(head[at]) != 0xFF)
            return std::nullopt;
        const quint8 marker = quint8(head[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // the picture data, or its end: no EXIF came before
            return std::nullopt;
        // The length is big-endian and counts its own two bytes but not the marker: at 2 with
        // length 16, the body is the 14 bytes from 6 and the next marker is at 20.
        const qsizetype length = (qsizetype(quint8(head[at + 2])) << 8) | quint8(head[at + 3]);
        if (length < 2)
            return std::nullopt;
        // A segment may run past the end of `head`, so the body is cut to the bytes present and
        // Tiff's bounds checks cover the rest.
        const QByteArrayView body = head.sliced(at + 4, std::min(length - 2, head.size() - at - 4));
        if (marker == 0xE1 && body.startsWith(QByteArrayView("Exif\0\0", 6)))
            return dateInTiff(body.sliced(6));
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<QDate> dateOfCreateTime(const QString& createTime, const QTimeZone& zone)
{
    const QDateTime time = QDateTime::fromString(createTime, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    // The zone can move the day: 2019-08-02T23:30:00Z is already 3 August in a zone two hours
    // ahead of UTC.
    return time.toTimeZone(zone).date();
}

QString hungarianDateText(QDate date)
{
    return QLocale(QLocale::Hungarian, QLocale::Hungary)
        .toString(date, QStringLiteral("yyyy. MMMM d., dddd"));
}

} // namespace glimmora
