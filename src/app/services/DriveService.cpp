/*
 * Lists Drive folders, searches a folder tree for pictures and brings single pictures into a local
 * cache, each as a coroutine. Both listings build a query and run it through one paging loop,
 * which hands each page to a callback that gathers results in the calling coroutine. A listing
 * reports failure as an error, while a picture fetch reports a kind of failure the caller can act
 * on. Apart from the pointer to the sign-in service no state is kept between calls.
 */
#include "DriveService.h"

#include "CacheFiles.h"
#include "DriveApi.h"
#include "GoogleAuthService.h"
#include "PictureDownload.h"
#include "platform/DebugLog.h"

#include <numeric>
#include <QDir>

namespace glimmora {

namespace {

const QString kNotSignedIn = QStringLiteral("Drive API nincs bejelentkezve!");
constexpr int kPageSize = 100;

// QString's operator< compares UTF-16 code units, as the sort must; a missing name sorts as empty.
QList<DriveFile> sortedByName(QList<DriveFile> files)
{
    // Positions are sorted instead of the files, since the comparison still reads the names by
    // position; the files are moved only once the order is final. Names "b", "a", "a" give the
    // order 1, 2, 0: the stable sort leaves equal names as Drive listed them.
    QList<qsizetype> order(files.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&files](qsizetype a, qsizetype b) {
        return files[a].name.value_or(QString()) < files[b].name.value_or(QString());
    });
    QList<DriveFile> sorted;
    sorted.reserve(files.size());
    for (qsizetype i : order)
        sorted.append(std::move(files[i]));
    return sorted;
}

// Hands every page of a listing to onPage as it comes. The result is the first failure; a cancel stops the
// listing without one.
QCoro::Task<std::optional<ServiceError>> forEachPage(std::shared_ptr<DriveApi> drive, DriveListQuery query,
    const std::function<void(const QList<DriveFile>&)>& onPage, CancelCheck isCancelled = {})
{
    // An empty check means the listing cannot be cancelled, which is how listFolders calls it.
    const auto cancelled = [&isCancelled] { return isCancelled && isCancelled(); };
    query.pageSize = kPageSize;
    do {
        if (cancelled())
            co_return std::nullopt;
        auto page = co_await drive->listFiles(query, isCancelled);
        // A cancel that ended the wait for a retry is a cancel, not the failure it interrupted.
        if (!page && cancelled())
            co_return std::nullopt;
        if (!page)
            co_return page.error();
        onPage(page->files);
        // The token leads to the next page and its absence ends the loop; with full pages, 250
        // files take three requests of 100, 100 and 50.
        query.pageToken = page->nextPageToken;
    } while (query.pageToken);
    co_return std::nullopt;
}

} // namespace

DriveService::DriveService(GoogleAuthService* auth, QObject* parent)
    : QObject(parent)
    , m_auth(auth)
{ }

bool DriveService::isSignedIn() const
{
    // The QPointer turns null when the sign-in service is destroyed, which then reads as signed
    // out.
    return m_auth && m_auth->isSignedIn();
}

QCoro::Task<Result<QList<DriveFile>>> DriveService::listFolders(QString parentId)
{
    // Holding a shared pointer keeps this client alive across the waits below, even if a sign-out
    // drops the service's own one meanwhile.
    const std::shared_ptr<DriveApi> drive = m_auth ? m_auth->driveApi() : nullptr;
    if (!drive)
        co_return Result<QList<DriveFile>>::raised(kNotSignedIn);

    DriveListQuery query;
    query.q = DriveApi::quote(parentId) + QStringLiteral(" in parents and mimeType = '")
        + kDriveFolderMimeType + QStringLiteral("' and trashed = false");
    query.fields = QStringLiteral("nextPageToken, files(id, name)");
    QList<DriveFile> folders;
    // forEachPage keeps only a reference to this callback, so it and the list it fills must
    // outlive the co_await.
    const std::function<void(const QList<DriveFile>&)> collect
        = [&folders](const QList<DriveFile>& files) { folders.append(files); };
    if (const auto failed = co_await forEachPage(drive, query, collect))
        co_return *failed;
    co_return sortedByName(std::move(folders));
}

QCoro::Task<Result<QList<DriveFile>>> DriveService::findImagesRecursive(QString folderId,
    QSet<QString> skipIds, std::function<bool()> isCancelled, std::function<void(int)> onProgress)
{
    const std::shared_ptr<DriveApi> drive = m_auth ? m_auth->driveApi() : nullptr;
    if (!drive)
        co_return Result<QList<DriveFile>>::raised(kNotSignedIn);
    const auto cancelled = [&isCancelled] { return isCancelled && isCancelled(); };

    QList<DriveFile> images;
    // Taken from the front and filled at the back: if A holds B and C, and B holds D, the visits
    // go A, B, C, D. The starting folder is not checked against skipIds.
    QList<QString> queue {folderId};
    const std::function<void(const QList<DriveFile>&)> sortOut = [&](const QList<DriveFile>& files) {
        for (const DriveFile& file : files) {
            const QString mimeType = file.mimeType.value_or(QString());
            if (mimeType == kDriveFolderMimeType) {
                // Leaving a folder out of the queue also leaves out what is reachable only through
                // it.
                if (file.id && !skipIds.contains(*file.id))
                    queue.append(*file.id);
            } else if (mimeType.startsWith(QStringLiteral("image/"))) {
                images.append(file);
                if (onProgress)
                    onProgress(int(images.size()));
            }
        }
    };
    // After a cancel forEachPage reports no failure, so this condition is what ends the search and
    // lets the pictures found so far be returned. A real failure returns the error and drops them.
    while (!queue.isEmpty() && !cancelled()) {
        DriveListQuery query;
        query.q = DriveApi::quote(queue.takeFirst()) + QStringLiteral(" in parents and trashed = false");
        // sortOut tells folders from pictures by mimeType; without that field it would pass over
        // every entry.
        query.fields = QStringLiteral("nextPageToken, files(id, name, mimeType, size)");
        if (const auto failed = co_await forEachPage(drive, query, sortOut, isCancelled))
            co_return *failed;
    }
    co_return images;
}

namespace {

QCoro::Task<std::optional<ServiceError>> writeDriveMedia(
    std::shared_ptr<DriveApi> drive, QString fileId, QString logPrefix, QIODevice* sink)
{
    const Result<qint64> written = co_await drive->downloadMedia(fileId, sink);
    if (written)
        co_return std::nullopt;
    // Only the message of the copy changes, so fetchImage can still read the kind of failure and
    // the retry delay from it.
    ServiceError error = written.error();
    error.message = logPrefix + QStringLiteral(": ") + error.message;
    co_return error;
}

} // namespace

QCoro::Task<CloudFetch> DriveService::fetchImage(DriveFile file)
{
    const QString logPrefix = QStringLiteral("Error downloading Drive image");
    QString error;
    const auto directory = cacheDirectory(QStringLiteral("glimmora_cache"), &error);
    if (!directory) {
        debugLog(QStringLiteral("%1: %2").arg(logPrefix, error));
        co_return CloudFetch {std::nullopt, FetchFailure::Other, std::nullopt};
    }
    const QString id = file.id.value_or(QString());
    const QString cachePath = QDir(*directory).filePath(cacheFileName(id, file.name.value_or(QString())));
    // Looked up before the client is asked for, so a cached picture is available while signed out.
    if (const std::optional<QString> cached = reuseCacheFile(cachePath))
        co_return CloudFetch {cached, FetchFailure::None, std::nullopt};

    const std::shared_ptr<DriveApi> drive = m_auth ? m_auth->driveApi() : nullptr;
    if (!drive)
        co_return CloudFetch {std::nullopt, FetchFailure::SignedOut, std::nullopt};
    if (!file.id)
        co_return CloudFetch {std::nullopt, FetchFailure::Other, std::nullopt};
    // Binds all but the last argument; downloadPicture supplies the sink to write into.
    const PictureWriter write = std::bind_front(writeDriveMedia, drive, id, logPrefix);
    const PictureDownload got = co_await downloadPicture(cachePath, logPrefix, true, write);
    if (got.file)
        co_return CloudFetch {got.file, FetchFailure::None, std::nullopt};
    // Without a refusal there is no service error to classify, so the kind stays general and no
    // retry delay is given.
    if (!got.refused)
        co_return CloudFetch {std::nullopt, FetchFailure::Other, std::nullopt};
    co_return CloudFetch {std::nullopt, fetchFailureOf(*got.refused), got.refused->retryAfterSecs};
}

} // namespace glimmora
