/*
 * Writes downloads into cache folders under the temporary directory and keeps those folders within
 * a size limit. A CacheDownload is opened, filled through its sink and then finished, which
 * renames the temporary file to its final path, so a partly written file never stands under the
 * final name. Trimming first sweeps stale temporary files, then deletes pictures, the longest
 * unused first. Both sides share the set of open downloads, guarded by a mutex, so that a sweep
 * spares files this process is still writing.
 */
#include "CacheFiles.h"

#include "platform/DebugLog.h"
#include "platform/Platform.h"
#include "platform/SafeFile.h"
#include "services/IsoDateTime.h"

#include <algorithm>
#include <atomic>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <vector>

namespace glimmora {

namespace {

const QString kDriveCacheName = QStringLiteral("glimmora_cache");
const QString kPhotosCacheName = QStringLiteral("glimmora_photos_cache");
// Sweeping and trimming tell unfinished downloads from pictures by this ending alone, so temporary
// names must keep it.
const QString kTemporarySuffix = QStringLiteral(".tmp");

std::atomic<qint64> pictureCacheLimit {kDefaultCacheLimitBytes};

// The temporary files this process is writing, which no sweep may take however old they look.
QMutex openDownloadsMutex;
QSet<QString> openDownloads;

// The path is made absolute because the sweep looks files up by their absolute path.
void noteDownloadOpen(const QString& tempPath, bool open)
{
    const QString path = QFileInfo(tempPath).absoluteFilePath();
    const QMutexLocker lock(&openDownloadsMutex);
    if (open)
        openDownloads.insert(path);
    else
        openDownloads.remove(path);
}

bool isDownloadOpen(const QString& absolutePath)
{
    const QMutexLocker lock(&openDownloadsMutex);
    return openDownloads.contains(absolutePath);
}

QStringList pictureCacheFolders()
{
    const QString temporary = Platform::instance().directories().temporaryDirectory();
    if (temporary.isEmpty())
        return {};
    const QDir root(temporary);
    return {root.filePath(kDriveCacheName), root.filePath(kPhotosCacheName)};
}

} // namespace

// The temporary file sits in the same folder as its target, so the final rename does not have to
// move data between file systems.
QString temporaryCachePath(const QString& filePath)
{
    return filePath + u'.' + QString::number(currentMicrosecondsSinceEpoch()) + kTemporarySuffix;
}

std::optional<QString> cacheDirectory(const QString& name, QString* error)
{
    const QString temporary = Platform::instance().directories().temporaryDirectory();
    if (temporary.isEmpty()) {
        *error = QStringLiteral("No temporary directory");
        return std::nullopt;
    }
    const QString path = QDir(temporary).filePath(name);
    // Owner-only: other users must not see the pictures or plant anything in their place.
    if (!makeOwnerOnlyFolder(path)) {
        *error = QStringLiteral("Could not create %1").arg(path);
        return std::nullopt;
    }
    return path;
}

bool isUsableCacheFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

void noteCacheFileUsed(const QString& path)
{
    // The modification time stands for the last use: access times are often not kept.
    QFile file(path);
    // ReadWrite keeps the content, where WriteOnly alone would empty the file. If opening fails,
    // the old time stays and the file merely counts as unused for longer.
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
}

void removeStaleDownloads(const QStringList& folders)
{
    const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-kStaleDownloadSecs);
    for (const QString& folder : folders) {
        const QFileInfoList files = QDir(folder).entryInfoList(
            {u'*' + kTemporarySuffix}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
        for (const QFileInfo& info : files) {
            // A download of another run that is still going writes often; one left by a killed run never
            // does again.
            if (info.lastModified().toUTC() >= staleBefore || isDownloadOpen(info.absoluteFilePath()))
                continue;
            if (QFile::remove(info.absoluteFilePath()))
                debugLog(QStringLiteral("Removed an unfinished download %1").arg(info.fileName()));
            else
                debugLog(QStringLiteral("Could not remove cache file %1").arg(info.absoluteFilePath()));
        }
    }
}

// Sizes are summed over all the folders together, so one limit covers them all. With a limit of
// 100, a kept file of 60 and others of 30 (older) and 20, the total is 110; removing the 30 leaves
// 80 and the loop stops.
void trimCacheFolders(const QStringList& folders, qint64 maxBytes, const QString& keep)
{
    removeStaleDownloads(folders);

    struct Entry
    {
        QString path;
        qint64 size;
        QDateTime used;
    };
    std::vector<Entry> entries;
    qint64 total = 0;
    const QString kept = keep.isEmpty() ? QString() : QFileInfo(keep).absoluteFilePath();
    for (const QString& folder : folders) {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo& info : files) {
            // Downloads in progress are not pictures yet; counting them would delete real ones in their
            // stead.
            if (info.fileName().endsWith(kTemporarySuffix))
                continue;
            // The kept file counts towards the total but is no candidate for deletion, so others
            // make room for it. If it alone exceeds the limit, the total stays above it.
            total += info.size();
            if (info.absoluteFilePath() == kept)
                continue;
            entries.push_back({info.absoluteFilePath(), info.size(), info.lastModified()});
        }
    }
    if (total <= maxBytes)
        return;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
    for (const Entry& entry : entries) {
        if (total <= maxBytes)
            break;
        // A file that could not be removed still takes up space, so its size stays in the total
        // and the next one is tried.
        if (QFile::remove(entry.path))
            total -= entry.size;
        else
            debugLog(QStringLiteral("Could not remove cache file %1").arg(entry.path));
    }
}

void trimPictureCache(const QString& keep)
{
    const QStringList folders = pictureCacheFolders();
    if (!folders.isEmpty())
        trimCacheFolders(folders, pictureCacheLimit.load(), keep);
}

void removeStalePictureDownloads()
{
    removeStaleDownloads(pictureCacheFolders());
}

// Deletes nothing itself; the new limit takes effect at the next trimPictureCache.
void setPictureCacheLimit(qint64 maxBytes)
{
    pictureCacheLimit.store(maxBytes);
}

// Creates no file yet; that waits for open(). The QFile is built from the member m_tempPath
// because the parameter has been moved from, so m_tempPath must be declared before m_temp.
CacheDownload::CacheDownload(QString filePath, QString tempPath, QString logPrefix)
    : m_filePath(std::move(filePath))
    , m_tempPath(std::move(tempPath))
    , m_logPrefix(std::move(logPrefix))
    , m_temp(std::make_unique<QFile>(m_tempPath))
{ }

// finish() closes the file, so one still open here was never finished, or its permissions could
// not be set in open(). The path leaves the set only after the removal, which keeps a sweep off it
// until then.
CacheDownload::~CacheDownload()
{
    // A download abandoned half-way leaves nothing behind.
    if (m_temp->isOpen()) {
        m_temp->close();
        QFile::remove(m_tempPath);
    }
    noteDownloadOpen(m_tempPath, false);
}

bool CacheDownload::open()
{
    // Noted before the file exists, so a sweep cannot come upon it unregistered.
    noteDownloadOpen(m_tempPath, true);
    // Owner-only before the first byte; the rename keeps the mode.
    if (m_temp->open(QIODevice::WriteOnly)
        && m_temp->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return true;
    debugLog(QStringLiteral("%1: %2").arg(m_logPrefix, m_temp->errorString()));
    return false;
}

QIODevice* CacheDownload::sink() const
{
    return m_temp.get();
}

// Gives the final path, or nothing when the caller reports a failure, the last buffered bytes
// cannot be written or the rename fails; in each of these cases the temporary file is removed.
std::optional<QString> CacheDownload::finish(const std::optional<QString>& failure)
{
    const bool flushed = m_temp->flush();
    // Read before close(), which clears the error text.
    const QString writeError = m_temp->errorString();
    m_temp->close();
    if (failure || !flushed) {
        debugLog(failure ? *failure : QStringLiteral("%1: %2").arg(m_logPrefix, writeError));
        QFile::remove(m_tempPath);
        return std::nullopt;
    }
    // QFile::rename does not overwrite, so an earlier file of that name has to go first.
    QFile::remove(m_filePath);
    if (!QFile::rename(m_tempPath, m_filePath)) {
        debugLog(QStringLiteral("%1: could not rename %2").arg(m_logPrefix, m_tempPath));
        QFile::remove(m_tempPath);
        return std::nullopt;
    }
    return m_filePath;
}

} // namespace glimmora
