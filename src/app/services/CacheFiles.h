#pragma once

#include <memory>
#include <optional>
#include <QString>
#include <QStringList>

class QFile;
class QIODevice;

namespace glimmora {

// A file name made from names that come from Google (Drive names, picked file names, identifiers) that
// can never leave its folder: path separators and NUL become '_', and "." or ".." never stand alone.
[[nodiscard]] QString safeCacheFileName(QString name);

// The most bytes a cache file name takes; its temporary download name adds a few more and stays within the
// file system's 255.
inline constexpr int kMaxCacheNameBytes = 200;

// The cache file name of one picture: its name made safe and cut to fit (on a character boundary, the
// extension kept), then a short hash of the id and the full name, so two pictures never share a file.
[[nodiscard]] QString cacheFileName(const QString& id, const QString& name);

// Where a download to filePath is written until it is complete.
[[nodiscard]] QString temporaryCachePath(const QString& filePath);

// The cache folder `name` inside the application's temporary directory, created owner-only. Fails with the
// reason when it cannot be made.
[[nodiscard]] std::optional<QString> cacheDirectory(const QString& name, QString* error);

// A cache file that exists with content; a zero-byte file counts as missing.
[[nodiscard]] bool isUsableCacheFile(const QString& path);

// Marks a cache file as just used, so the trimming takes it last.
void noteCacheFileUsed(const QString& path);

// The bound on the picture cache folders together.
inline constexpr qint64 kDefaultCacheLimitBytes = qint64(2) * 1024 * 1024 * 1024;

// How long a download's temporary file may go unwritten before it counts as left behind by a killed run.
inline constexpr qint64 kStaleDownloadSecs = qint64(5) * 60;

// Deletes the temporary download files of the folders that were last written more than kStaleDownloadSecs
// ago and that no download of this process is writing.
void removeStaleDownloads(const QStringList& folders);

// Deletes the least recently used files of the folders until they hold at most maxBytes together. `keep`
// (the file just fetched) and downloads in progress are never deleted; temporary download files count for
// nothing, and stale ones are deleted first.
void trimCacheFolders(const QStringList& folders, qint64 maxBytes, const QString& keep = QString());

// The picture cache folders (Drive and Photos) trimmed to the cache limit, which tests may lower.
void trimPictureCache(const QString& keep);
// removeStaleDownloads on the picture cache folders; for the start of a run.
void removeStalePictureDownloads();
void setPictureCacheLimit(qint64 maxBytes);

// The one download-to-cache write of Drive and Photos pictures. The bytes go into a temporary file in the
// same folder and only a complete file is renamed onto the cache name, replacing an older copy, so a reader
// never sees half a picture and two downloads of one picture both end with a whole file. Failures are
// logged (file errors as "{logPrefix}: {error}") and leave no temporary file behind.
class CacheDownload
{
public:
    CacheDownload(QString filePath, QString tempPath, QString logPrefix);
    ~CacheDownload();
    CacheDownload(const CacheDownload&) = delete;
    CacheDownload& operator=(const CacheDownload&) = delete;

    // Creates the temporary file; false when it cannot be (logged).
    bool open();
    // Where the fetch writes the bytes.
    [[nodiscard]] QIODevice* sink() const;
    // Ends the download: on success the cache file, else none. `failure` is the fetch's own log line.
    std::optional<QString> finish(const std::optional<QString>& failure);

private:
    QString m_filePath;
    QString m_tempPath;
    QString m_logPrefix;
    std::unique_ptr<QFile> m_temp;
};

} // namespace glimmora
