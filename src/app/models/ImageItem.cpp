#include "ImageItem.h"

#include <utility>

namespace glimmora {

namespace {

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
    const qsizetype split = b1.size() - a1.size();
    return b1.first(a1.size()) == a1 && b1.sliced(a1.size()) == a2.first(split) && a2.sliced(split) == b2;
}

// FNV-1a over the code units, so a key hashes the same however it is split into head and tail.
size_t hashOn(size_t hash, QStringView text)
{
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 1099511628211ULL;
    }
    return hash;
}

} // namespace

ImageItem::ImageItem(QString title)
    : m_name(std::move(title))
{ }

ImageItem::ImageItem(PictureFolderPtr folder, QString fileName)
    : m_folder(std::move(folder))
    , m_name(std::move(fileName))
{ }

ImageItem::ImageItem(DriveFile file, QString sourceName)
    : m_cloud(std::make_shared<const CloudPicture>(
        CloudPicture {std::move(file), std::nullopt, std::move(sourceName)}))
{ }

ImageItem::ImageItem(PhotoMediaItem pick, QString sourceName)
    : m_cloud(std::make_shared<const CloudPicture>(
        CloudPicture {std::nullopt, std::move(pick), std::move(sourceName)}))
{ }

QString ImageItem::title() const
{
    if (m_cloud && m_cloud->driveFile) {
        // An empty name shows nothing either.
        const QString name = m_cloud->driveFile->name.value_or(QString());
        return name.isEmpty() ? QStringLiteral("Kép") : name;
    }
    if (m_cloud && m_cloud->photoItem)
        return m_cloud->photoItem->filename;
    return m_name;
}

std::optional<QString> ImageItem::localFile() const
{
    if (!m_folder)
        return std::nullopt;
    return m_folder->path + m_name;
}

const DriveFile* ImageItem::driveFile() const
{
    return m_cloud && m_cloud->driveFile ? &*m_cloud->driveFile : nullptr;
}

const PhotoMediaItem* ImageItem::photoItem() const
{
    return m_cloud && m_cloud->photoItem ? &*m_cloud->photoItem : nullptr;
}

QString ImageItem::sourceName() const
{
    if (m_folder)
        return m_folder->sourceName;
    return m_cloud ? m_cloud->sourceName : QString();
}

ImageItem::KeyParts ImageItem::keyParts(QString& scratch) const
{
    if (const DriveFile* drive = driveFile(); drive && drive->id)
        return {KeyKind::Drive, *drive->id, {}};
    if (const PhotoMediaItem* photo = photoItem())
        return {KeyKind::Photos, photo->id, {}};
    if (m_folder)
        return {KeyKind::Local, m_folder->path, m_name};
    if (m_cloud) {
        scratch = title();
        return {KeyKind::Title, scratch, {}};
    }
    return {KeyKind::Title, m_name, {}};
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
    QString scratch;
    QString otherScratch;
    const KeyParts mine = keyParts(scratch);
    const KeyParts theirs = other.keyParts(otherScratch);
    return mine.kind == theirs.kind && equalJoined(mine.head, mine.tail, theirs.head, theirs.tail);
}

size_t ImageItem::keyHash() const
{
    QString scratch;
    const KeyParts parts = keyParts(scratch);
    const size_t kindHash = (14695981039346656037ULL ^ size_t(parts.kind)) * 1099511628211ULL;
    return hashOn(hashOn(kindHash, parts.head), parts.tail);
}

} // namespace glimmora
