#pragma once

#include <memory>
#include <optional>
#include <QString>

class QFile;
class QIODevice;

namespace glimmora {

// A file name made from names that come from Google (Drive names, picked file names, identifiers) that
// can never leave its folder: path separators and NUL become '_', and "." or ".." never stand alone.
[[nodiscard]] QString safeCacheFileName(QString name);

// The cache folder `name` inside the application's temporary directory, created with its parents.
// Fails with the reason when it cannot be made.
[[nodiscard]] std::optional<QString> cacheDirectory(const QString& name, QString* error);

// A cache file that exists with content; a zero-byte file counts as missing.
[[nodiscard]] bool isUsableCacheFile(const QString& path);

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
