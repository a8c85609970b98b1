/*
 * Fetches a picture through a CacheDownload with a temporary path, so the caller gets a file only
 * once finish() has returned one.
 */
#include "PictureDownload.h"

#include "CacheFiles.h"

namespace glimmora {

std::optional<QString> reuseCacheFile(const QString& filePath)
{
    if (!isUsableCacheFile(filePath))
        return std::nullopt;
    noteCacheFileUsed(filePath);
    return filePath;
}

QCoro::Task<PictureDownload> downloadPicture(
    QString filePath, QString logPrefix, bool inPictureCache, PictureWriter write)
{
    CacheDownload download(filePath, temporaryCachePath(filePath), logPrefix);
    if (!download.open())
        co_return PictureDownload {};
    const std::optional<ServiceError> refused = co_await write(download.sink());
    // finish() runs after a refusal too, and is then handed the message as the reason.
    const std::optional<QString> file
        = download.finish(refused ? std::optional<QString>(refused->message) : std::nullopt);
    if (file && inPictureCache)
        trimPictureCache(*file);
    co_return PictureDownload {file, refused};
}

} // namespace glimmora
