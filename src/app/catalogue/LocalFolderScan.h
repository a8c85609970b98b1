#pragma once

#include "models/ImageItem.h"
#include "PictureSource.h"

#include <functional>
#include <memory>
#include <optional>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace glimmora {

inline constexpr int kMaxFollowedLinks = 1024;

// Everything one configured local folder needs to be listed off the UI thread: plain values, and what to
// call with the first pictures.
struct LocalFolderJob
{
    QString path; // as configured
    QString sourceName; // localSourceName(path)
    bool isNsfw = false;
    QStringList nestedFolders; // normalised paths of other configured folders below this one
    QHash<QString, bool> overrides; // NSFW overrides by unique key, "local:" ones only
    int linkLimit = kMaxFollowedLinks; // links to directories followed per walk, at most
    // Called once, on the listing's thread, with the pictures of the first directory that has any, when the
    // listing of that directory ends: a first picture can be shown while the rest is listed. They are part
    // of the result as well.
    std::function<void(const std::vector<ImageItemPtr>&)> firstPictures;
};

struct LocalFolderResult
{
    std::vector<ImageItemPtr> items; // in listing order
    std::optional<QString> error; // the listing failed somewhere below the folder
    QStringList skippedNames; // picture names that are not valid UTF-8
    bool abandoned = false;
    int linksLeftOut = 0; // links to directories not followed once the job's linkLimit was reached
};

// "/p" and "/p/" both become "/p/", so "/p2" is not taken for a folder inside "/p".
[[nodiscard]] QString normalisedFolderPath(const QString& path);
// The last non-empty component of the configured path; the whole path when it has none ("/").
[[nodiscard]] QString localSourceName(const QString& path);
// ".png", ".jpg", ".jpeg", ".webp" in any case.
[[nodiscard]] bool hasPictureExtension(const QString& path);

// Lists the folder recursively, following symbolic links, each directory (device and inode) once however
// many links lead to it; regular files with a picture extension only. The folder's own tree is listed
// before any link to a directory is followed, so a directory reached both ways keeps its real path; links
// are then followed by path order, level by level, at most the job's linkLimit of them. Runs on a worker
// thread; `abandon` is looked at before each directory.
[[nodiscard]] LocalFolderResult listLocalFolder(const LocalFolderJob& job, const CancelTokenPtr& abandon);

} // namespace glimmora
