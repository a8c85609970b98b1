#pragma once

#include "DriveFile.h"
#include "PhotoMediaItem.h"

#include <memory>
#include <optional>
#include <QByteArray>
#include <QString>
#include <QStringView>

namespace glimmora {

// A folder that local pictures were found directly in: one row of the gathered list's folder table, shared by
// all its pictures, so a large collection costs a file name a picture rather than a whole path.
struct PictureFolder
{
    QString path; // as listed, ending in '/'
    QString sourceName; // of the configured folder it was found under
};
using PictureFolderPtr = std::shared_ptr<const PictureFolder>;

// What a cloud picture is fetched by; kept apart, so local pictures, the bulk of a large list, do not carry
// it.
struct CloudPicture
{
    std::optional<DriveFile> driveFile;
    std::optional<PhotoMediaItem> photoItem;
    QString sourceName;
};

// One displayable picture from any source. Shared between the picture list, the playlist and slides, so a
// change of isNsfw is seen everywhere at once. The title, the file path and the key are derived when asked.
class ImageItem
{
public:
    // Known by its title alone: no source can show it.
    explicit ImageItem(const QString& title = {});
    // A local picture: the file `fileName` in `folder`.
    ImageItem(PictureFolderPtr folder, const QString& fileName);
    // The same with the name as valid UTF-8, as a folder listing has it.
    ImageItem(PictureFolderPtr folder, QByteArray utf8FileName);
    // A Drive file found under the folder named `sourceName`.
    ImageItem(DriveFile file, QString sourceName);
    // A Photos pick of the group named `sourceName`.
    ImageItem(PhotoMediaItem pick, QString sourceName);

    // The file name for a local picture, Drive's name ("Kép" when it has none), the pick's file name.
    [[nodiscard]] QString title() const;
    [[nodiscard]] std::optional<QString> localFile() const;
    [[nodiscard]] bool isLocal() const { return m_originKind == Origin::Local; }
    [[nodiscard]] const DriveFile* driveFile() const;
    [[nodiscard]] const PhotoMediaItem* photoItem() const;
    // The configured folder's name, the Drive folder's or the Photos group's.
    [[nodiscard]] QString sourceName() const;

    // The key of every curation record: "drive:{id}", "photos:{id}", "local:{path}" or "title:{title}".
    [[nodiscard]] QString uniqueKey() const;
    // uniqueKey() == other.uniqueKey(), without building either key.
    [[nodiscard]] bool sameKey(const ImageItem& other) const;
    // Equal for equal keys.
    [[nodiscard]] size_t keyHash() const;

    bool sourceIsNsfw = false;
    bool isNsfw = false;

private:
    enum class Origin : unsigned char { None, Local, Cloud };
    enum class KeyKind : unsigned char { Drive, Photos, Local, Title };
    // The key is its kind's prefix followed by head and tail.
    struct KeyParts
    {
        KeyKind kind {};
        QStringView head;
        QStringView tail;
    };
    [[nodiscard]] KeyParts keyParts(QString& scratch) const;
    [[nodiscard]] const PictureFolder* folder() const;
    [[nodiscard]] const CloudPicture* cloud() const;

    // One pointer for either origin and the name in UTF-8, packed after the flags: a large list holds a
    // hundred thousand of these.
    Origin m_originKind = Origin::None;
    std::shared_ptr<const void> m_origin;
    QByteArray m_name; // a local picture's file name, or the title of one known by its title alone
};

using ImageItemPtr = std::shared_ptr<ImageItem>;

} // namespace glimmora
