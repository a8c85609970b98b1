/*
 * Gives pictures from folders, Drive, photo picks and bare titles one interface for title, path
 * and identity. The origin is a shared pointer without its type plus a kind tag; folder() and
 * cloud() turn it back, and the other methods go through them. uniqueKey(), sameKey() and
 * keyHash() share the key definition in keyParts(), so the last two can usually work without
 * building the joined key.
 */
#include "ImageItem.h"

#include <algorithm>
#include <utility>

namespace glimmora {

namespace {

// The kind is the index, so the order here must match the values of KeyKind.
QLatin1String prefixOf(int kind)
{
    static constexpr const char* kPrefixes[] = {"drive:", "photos:", "local:", "title:"};
    return QLatin1String(kPrefixes[kind]);
}

// a1 + a2 == b1 + b2, compared piece by piece.
bool equalJoined(QStringView a1, QStringView a2, QStringView b1, QStringView b2)
{
    if (a1.size() + a2.size() != b1.size() + b2.size())
        return false;
    if (a1.size() > b1.size()) {
        std::swap(a1, b1);
        std::swap(a2, b2);
    }
    // "ab" + "cde" against "abcd" + "e" gives a split of 2: "ab" matches, "cd" matches the start
    // of a2, and "e" is left for b2. Equal totals and the shorter a1 keep these slices in range.
    const qsizetype split = b1.size() - a1.size();
    return b1.first(a1.size()) == a1 && b1.sliced(a1.size()) == a2.first(split) && a2.sliced(split) == b2;
}

// FNV-1a over the code units, so a key hashes the same however it is split into head and tail.
template<typename Text> size_t hashOn(size_t hash, Text text)
{
    for (const auto c : text) {
        hash ^= QChar(c).unicode();
        hash *= 1099511628211ULL;
    }
    return hash;
}

// toUtf8() leaves room for three bytes a character.
QByteArray exactUtf8(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    bytes.squeeze();
    return bytes;
}

// One hash step over the kind, so equal texts of different kinds start from different values.
size_t kindHash(int kind)
{
    return (14695981039346656037ULL ^ size_t(kind)) * 1099511628211ULL;
}

} // namespace

ImageItem::ImageItem(const QString& title)
    : m_name(exactUtf8(title))
{ }

ImageItem::ImageItem(PictureFolderPtr folder, const QString& fileName)
    : ImageItem(std::move(folder), exactUtf8(fileName))
{ }

ImageItem::ImageItem(PictureFolderPtr folder, QByteArray utf8FileName)
    : m_originKind(folder ? Origin::Local : Origin::None)
    , m_origin(std::move(folder))
    , m_name(std::move(utf8FileName))
{ }

ImageItem::ImageItem(DriveFile file, QString sourceName)
    : m_originKind(Origin::Cloud)
    , m_origin(std::make_shared<const CloudPicture>(
          CloudPicture {std::move(file), std::nullopt, std::move(sourceName)}))
{ }

ImageItem::ImageItem(PhotoMediaItem pick, QString sourceName)
    : m_originKind(Origin::Cloud)
    , m_origin(std::make_shared<const CloudPicture>(
          CloudPicture {std::nullopt, std::move(pick), std::move(sourceName)}))
{ }

const PictureFolder* ImageItem::folder() const
{
    // The tag is the only record of what m_origin points to, so the cast is valid only behind this
    // test.
    return m_originKind == Origin::Local ? static_cast<const PictureFolder*>(m_origin.get()) : nullptr;
}

const CloudPicture* ImageItem::cloud() const
{
    return m_originKind == Origin::Cloud ? static_cast<const CloudPicture*>(m_origin.get()) : nullptr;
}

QString ImageItem::title() const
{
    const CloudPicture* picture = cloud();
    if (picture && picture->driveFile) {
        // An empty name shows nothing either.
        const QString name = picture->driveFile->name.value_or(QString());
        return name.isEmpty() ? QStringLiteral("Kép") : name;
    }
    if (picture && picture->photoItem)
        return picture->photoItem->filename;
    return QString::fromUtf8(m_name);
}

std::optional<QString> ImageItem::localFile() const
{
    const PictureFolder* in = folder();
    if (!in)
        return std::nullopt;
    // Joined without adding a separator, so the folder's path has to end with one.
    return in->path + QString::fromUtf8(m_name);
}

const DriveFile* ImageItem::driveFile() const
{
    const CloudPicture* picture = cloud();
    return picture && picture->driveFile ? &*picture->driveFile : nullptr;
}

const PhotoMediaItem* ImageItem::photoItem() const
{
    const CloudPicture* picture = cloud();
    return picture && picture->photoItem ? &*picture->photoItem : nullptr;
}

QString ImageItem::sourceName() const
{
    if (const PictureFolder* in = folder())
        return in->sourceName;
    const CloudPicture* picture = cloud();
    return picture ? picture->sourceName : QString();
}

// Text decoded here lives in `scratch`, which the caller must keep while it reads the parts. A
// Drive file without an id falls through to its title: two such files without names both get
// "title:Kép", and merging keeps the first.
ImageItem::KeyParts ImageItem::keyParts(QString& scratch) const
{
    if (const DriveFile* drive = driveFile(); drive && drive->id)
        return {KeyKind::Drive, *drive->id, {}};
    if (const PhotoMediaItem* photo = photoItem())
        return {KeyKind::Photos, photo->id, {}};
    if (const PictureFolder* in = folder()) {
        scratch = QString::fromUtf8(m_name);
        return {KeyKind::Local, in->path, scratch};
    }
    scratch = title();
    return {KeyKind::Title, scratch, {}};
}

QString ImageItem::uniqueKey() const
{
    QString scratch;
    const KeyParts parts = keyParts(scratch);
    const QLatin1String prefix = prefixOf(int(parts.kind));
    QString key;
    key.reserve(prefix.size() + parts.head.size() + parts.tail.size());
    key.append(prefix).append(parts.head).append(parts.tail);
    return key;
}

bool ImageItem::sameKey(const ImageItem& other) const
{
    // Pictures of one folder, the common case in a large list, compare by name alone.
    const PictureFolder* mine = folder();
    const PictureFolder* theirs = other.folder();
    if (mine && theirs && (mine == theirs || mine->path == theirs->path))
        return m_name == other.m_name;
    // Different folders can still give one key, as "/a/" + "b/c" and "/a/b/" + "c" do, so the
    // joined text decides.
    QString scratch;
    QString otherScratch;
    const KeyParts a = keyParts(scratch);
    const KeyParts b = other.keyParts(otherScratch);
    return a.kind == b.kind && equalJoined(a.head, a.tail, b.head, b.tail);
}

size_t ImageItem::keyHash() const
{
    // An ASCII name's bytes are its code units: a local picture's name needs no decoding to be hashed.
    const PictureFolder* in = folder();
    // Both paths must give equal keys equal hashes, or merging would miss duplicates. A character
    // such as "é" is two bytes but one code unit, so a name containing it has to be decoded first.
    if (in && std::all_of(m_name.cbegin(), m_name.cend(), [](char c) { return uchar(c) < 0x80; }))
        return hashOn(
            hashOn(kindHash(int(KeyKind::Local)), QStringView(in->path)), QLatin1StringView(m_name));
    QString scratch;
    const KeyParts parts = keyParts(scratch);
    return hashOn(hashOn(kindHash(int(parts.kind)), parts.head), parts.tail);
}

} // namespace glimmora
