#pragma once

#include "models/ImageItem.h"
#include "PictureSource.h"

#include <memory>
#include <optional>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace glimmora {

// Everything one configured local folder needs to be listed off the UI thread: plain values only.
struct LocalFolderJob
{
    QString path; // as configured
    QString sourceName; // localSourceName(path)
    bool isNsfw = false;
    QStringList nestedFolders; // normalised paths of other configured folders below this one
    QHash<QString, bool> overrides; // NSFW overrides by unique key, "local:" ones only
};

struct LocalFolderResult
{
    std::vector<ImageItemPtr> items; // in listing order
    std::optional<QString> error; // the listing failed somewhere below the folder
    QStringList skippedNames; // picture names that are not valid UTF-8
    bool abandoned = false;
};

// "/p" and "/p/" both become "/p/", so "/p2" is not taken for a folder inside "/p".
[[nodiscard]] QString normalisedFolderPath(const QString& path);
// The last non-empty component of the configured path; the whole path when it has none ("/").
[[nodiscard]] QString localSourceName(const QString& path);
// ".png", ".jpg", ".jpeg", ".webp" in any case.
[[nodiscard]] bool hasPictureExtension(const QString& path);

// Lists the folder recursively, following symbolic links, each directory (device and inode) once however
// many links lead to it; regular files with a picture extension only. Runs on a worker thread; `abandon`
// is looked at before each directory.
[[nodiscard]] LocalFolderResult listLocalFolder(const LocalFolderJob& job, const CancelTokenPtr& abandon);

} // namespace glimmora
