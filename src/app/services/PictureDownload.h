#pragma once

#include "ServiceResult.h"

#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QString>

class QIODevice;

namespace glimmora {

// Writes one picture's bytes into `sink`: nothing when they are all there, else why not, with the log line as
// its message.
using PictureWriter = std::function<QCoro::Task<std::optional<ServiceError>>(QIODevice* sink)>;

// A downloaded picture's file, or what the server answered instead (none for a local failure).
struct PictureDownload
{
    std::optional<QString> file;
    std::optional<ServiceError> refused;
};

// The usable file at `filePath`, marked as just used; none when it has yet to be downloaded.
[[nodiscard]] std::optional<QString> reuseCacheFile(const QString& filePath);

// The one download of a Drive or Photos picture to `filePath`, through a CacheDownload. A file in the picture
// cache folders trims them after; one in a kept folder does not.
QCoro::Task<PictureDownload> downloadPicture(
    QString filePath, QString logPrefix, bool inPictureCache, PictureWriter write);

} // namespace glimmora
