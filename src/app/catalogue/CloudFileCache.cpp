/*
 * Turns a cloud picture into a local file path, from disk where one is held and by download
 * otherwise. Calls to fetch and fetchAhead for the same unique key join one running download
 * through m_inFlight, and a failure that nobody awaited is parked in m_failedAhead for the next
 * fetch. For Photos picks, notePhotoListing records the session and listing time in m_origins,
 * from which _photoFile finds kept files and judges when an address needs renewing. The cache must
 * be owned by a shared_ptr, because a started download holds one to it.
 */
#include "CloudFileCache.h"

#include "KeptPhotos.h"
#include "services/CacheFiles.h"
#include "services/DriveService.h"
#include "services/GoogleAuthService.h"
#include "services/GooglePhotosService.h"

#include <qcoro/qcorosignal.h>
#include <QDir>
#include <QFileInfo>

namespace glimmora {

namespace {

// Google keeps a base address for 60 minutes after the listing; five minutes spare for a slow download.
constexpr qint64 kBaseUrlLifetimeSecs = qint64(55) * 60;

} // namespace

CloudFileCache::CloudFileCache(DriveService* drive, GooglePhotosService* photos, PhotoKeeper* keeper)
    : m_drive(drive)
    , m_photos(photos)
    , m_keeper(keeper)
{
    // Downloads cut short by a killed run would otherwise lie in the cache for ever.
    removeStalePictureDownloads();
}

// A repeated listing replaces the earlier entry, including an address stored by a renewal, so the
// address the item itself carries counts again.
void CloudFileCache::notePhotoListing(
    const QString& sessionId, const QList<PhotoMediaItem>& items, const QDateTime& listedAt)
{
    for (const PhotoMediaItem& item : items)
        m_origins.insert(item.id, PhotoOrigin {sessionId, listedAt, std::nullopt});
}

// Asks the clients directly: it neither joins a download in m_inFlight nor limits the wait, and
// the reason for a failure is dropped.
QCoro::Task<std::optional<QString>> CloudFileCache::cloudFile(ImageItemPtr item)
{
    if (const DriveFile* driveFile = item->driveFile()) {
        if (!m_drive)
            co_return std::nullopt;
        co_return (co_await m_drive->fetchImage(*driveFile)).file;
    }
    if (const PhotoMediaItem* photoItem = item->photoItem())
        co_return co_await _photoFile(*photoItem);
    co_return std::nullopt;
}

// The limit bounds the wait, not the download. After TimedOut the download stays in m_inFlight, so
// a later call for the same picture joins it.
QCoro::Task<CloudFetch> CloudFileCache::fetch(ImageItemPtr item, std::chrono::milliseconds limit)
{
    // A parked failure is handed out once and then erased, so the call after that starts a new
    // download.
    if (const auto failed = m_failedAhead.constFind(item->uniqueKey()); failed != m_failedAhead.constEnd()) {
        CloudFetch result = *failed;
        m_failedAhead.erase(failed);
        co_return result;
    }
    const std::shared_ptr<PendingFetch> pending = _startFetch(item);
    // A failure that comes after this mark is not parked, even if the wait below has timed out by
    // then.
    pending->awaited = true;
    // The download may have ended inside _startFetch; its signal has then already gone out, and
    // waiting for it would last the whole limit.
    if (!pending->done)
        (void)co_await qCoro(pending.get(), &PendingFetch::finished, limit);
    if (!pending->done)
        co_return CloudFetch {std::nullopt, FetchFailure::TimedOut, std::nullopt};
    co_return pending->result;
}

void CloudFileCache::fetchAhead(const ImageItemPtr& item)
{
    // Its failure waits for the picture's turn; asking again before then would only repeat it.
    if (!m_failedAhead.contains(item->uniqueKey()))
        (void)_startFetch(item);
}

std::shared_ptr<PendingFetch> CloudFileCache::_startFetch(const ImageItemPtr& item)
{
    const QString key = item->uniqueKey();
    if (const auto running = m_inFlight.constFind(key); running != m_inFlight.constEnd())
        return *running;
    auto pending = std::make_shared<PendingFetch>();
    // Entered before the download starts: one that ends at once removes its own entry, and
    // inserting afterwards would leave a finished download here for good.
    m_inFlight.insert(key, pending);
    // Runs on by itself (it holds the cache and the pending download); it may also end at once.
    const std::shared_ptr<CloudFileCache> self = shared_from_this();
    const ImageItemPtr fetched = item;
    (void)_runFetch(self, pending, fetched);
    return pending;
}

// The parameters are taken by value so that the coroutine's frame keeps the cache, the pending
// download and the item alive while nobody awaits it.
QCoro::Task<> CloudFileCache::_runFetch(
    std::shared_ptr<CloudFileCache> self, std::shared_ptr<PendingFetch> pending, ImageItemPtr item)
{
    CloudFetch result = co_await self->_fetchNow(item);
    const auto entry = self->m_inFlight.constFind(item->uniqueKey());
    if (entry != self->m_inFlight.constEnd() && *entry == pending)
        self->m_inFlight.erase(entry);
    if (!pending->awaited && !result.file)
        self->m_failedAhead.insert(item->uniqueKey(), result);
    // Result and done are set before the signal, since a waiter resumed by it reads both.
    pending->result = std::move(result);
    pending->done = true;
    Q_EMIT pending->finished(true);
}

QCoro::Task<CloudFetch> CloudFileCache::_fetchNow(ImageItemPtr item)
{
    if (const DriveFile* driveFile = item->driveFile()) {
        if (!m_drive)
            co_return CloudFetch {std::nullopt, FetchFailure::SignedOut, std::nullopt};
        co_return co_await m_drive->fetchImage(*driveFile);
    }
    if (const PhotoMediaItem* photoItem = item->photoItem()) {
        std::optional<QString> file = co_await _photoFile(*photoItem);
        if (file)
            co_return CloudFetch {std::move(file), FetchFailure::None, std::nullopt};
        // The Photos client tells no more than that it failed.
        co_return CloudFetch {
            std::nullopt, canDownload() ? FetchFailure::Other : FetchFailure::SignedOut, std::nullopt};
    }
    co_return CloudFetch {std::nullopt, FetchFailure::Other, std::nullopt};
}

// With a Drive client its answer is final; the Photos client's account is asked only without one.
// With neither, the result is false.
bool CloudFileCache::canDownload() const
{
    // Both clients use the one account.
    if (m_drive)
        return m_drive->isSignedIn();
    const GoogleAuthService* auth = m_photos ? m_photos->authService() : nullptr;
    return auth && auth->isSignedIn();
}

// Looks on disk only and starts no download. For a pick, the file kept in its session's folder
// goes before the one in the Photos cache.
std::optional<QString> CloudFileCache::cachedFile(const ImageItem& item) const
{
    QString error;
    if (const DriveFile* driveFile = item.driveFile()) {
        const auto directory = cacheDirectory(QStringLiteral("glimmora_cache"), &error);
        if (!directory)
            return std::nullopt;
        const QString path = QDir(*directory)
                                 .filePath(cacheFileName(
                                     driveFile->id.value_or(QString()), driveFile->name.value_or(QString())));
        return isUsableCacheFile(path) ? std::optional<QString>(path) : std::nullopt;
    }
    if (const PhotoMediaItem* photoItem = item.photoItem()) {
        if (const auto origin = m_origins.constFind(photoItem->id); origin != m_origins.constEnd()) {
            if (std::optional<QString> kept = keptPhotoFile(origin->sessionId, *photoItem))
                return kept;
        }
        const auto directory = cacheDirectory(QStringLiteral("glimmora_photos_cache"), &error);
        if (!directory)
            return std::nullopt;
        const QString path = QDir(*directory).filePath(GooglePhotosService::photoFileName(*photoItem));
        return isUsableCacheFile(path) ? std::optional<QString>(path) : std::nullopt;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> CloudFileCache::_photoFile(PhotoMediaItem item)
{
    const auto origin = m_origins.constFind(item.id);
    if (origin == m_origins.constEnd()) {
        if (!m_photos)
            co_return std::nullopt;
        co_return co_await m_photos->downloadAndCachePhoto(item);
    }
    // Copied because m_origins can change during the waits below, which would leave the iterator
    // invalid.
    const QString sessionId = origin->sessionId;
    if (const std::optional<QString> kept = keptPhotoFile(sessionId, item))
        co_return kept;
    if (!m_photos)
        co_return std::nullopt;

    if (origin->baseUrl)
        item.baseUrl = origin->baseUrl;
    const QDateTime listedAt = origin->listedAt;
    bool renewed = false;
    // The limit is 55 * 60 = 3300 seconds: a listing from 10:00:00 still serves at 10:55:00 and is
    // renewed from 10:55:01.
    if (item.baseUrl && listedAt.isValid() && listedAt.secsTo(m_clock()) > kBaseUrlLifetimeSecs) {
        co_await _renewAddresses(sessionId, &item);
        renewed = true;
        if (!m_photos)
            co_return std::nullopt;
    }
    PhotoDownload got = co_await _fetch(item, sessionId);
    // The renewed flag keeps this to one new listing per call. An unchanged address is not tried
    // again, as it has just been refused.
    if (got.addressExpired && !renewed && m_photos) {
        // Google ended the address before our clock did: one new listing, one more try.
        const std::optional<QString> stale = item.baseUrl;
        co_await _renewAddresses(sessionId, &item);
        if (m_photos && item.baseUrl != stale)
            got = co_await _fetch(item, sessionId);
    }
    co_return got.file;
}

// The item pointer refers to the caller's own copy, which stays alive because the caller awaits
// this coroutine.
QCoro::Task<void> CloudFileCache::_renewAddresses(QString sessionId, PhotoMediaItem* item)
{
    // Taken before the request, so the time the listing needs counts towards the age of the
    // addresses.
    const QDateTime now = m_clock();
    const std::optional<QList<PhotoMediaItem>> fresh = co_await relistSession(m_photos, sessionId);
    for (auto it = m_origins.begin(); it != m_origins.end(); ++it) {
        if (it->sessionId == sessionId)
            it->listedAt = now; // also after a failed listing: asked once, not at every slide
    }
    if (!fresh)
        co_return;
    // The fresh address is stored for the session's other picks too; _photoFile prefers it to the
    // one in the item.
    for (const PhotoMediaItem& pick : *fresh) {
        m_origins.insert(pick.id, PhotoOrigin {sessionId, now, pick.baseUrl});
        if (pick.id == item->id)
            item->baseUrl = pick.baseUrl;
    }
}

QCoro::Task<PhotoDownload> CloudFileCache::_fetch(PhotoMediaItem item, QString sessionId)
{
    GooglePhotosService* photos = m_photos;
    if (!photos)
        co_return PhotoDownload {};
    const QString folder = keptPhotosFolder(sessionId);
    // A group removed meanwhile has lost its folder; its picks then go to the cache like any other.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        co_return co_await photos->fetchPhoto(item);
    // The keeper may be destroyed during the waits below, so it is held by a guarded pointer and
    // tested before each use.
    QPointer<PhotoKeeper> guard = m_keeper;
    std::shared_ptr<KeeperDownload> keeping = guard ? guard->downloading(sessionId, item.id) : nullptr;
    if (guard)
        guard->foregroundStarted();
    // If the keeper is already downloading this pick, its end is awaited and its file looked for
    // first; a second download follows only if none was kept.
    if (keeping && !keeping->done)
        co_await qCoro(keeping.get(), &KeeperDownload::finished);
    PhotoDownload got;
    if (std::optional<QString> kept = keptPhotoFile(sessionId, item))
        got.file = std::move(kept);
    else if (m_photos)
        got = co_await m_photos->fetchPhoto(item, folder);
    // Pairs with foregroundStarted above; an early return between the two would leave the keeper's
    // foreground count or state open.
    if (guard)
        guard->foregroundFinished();
    co_return got;
}

} // namespace glimmora
