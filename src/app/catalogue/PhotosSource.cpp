#include "PhotosSource.h"

#include "CloudFileCache.h"
#include "KeptPhotos.h"
#include "platform/DebugLog.h"
#include "services/GoogleAuthService.h"
#include "services/GooglePhotosService.h"
#include "services/SettingsService.h"

namespace glimmora {

namespace {

// Made outside the coroutines: GCC 12 miscompiles a lambda inside one that captures its parameter (the token
// was released once too often).
CancelCheck cancelCheckOf(CancelTokenPtr token)
{
    return [token = std::move(token)] { return token->isCancelled(); };
}

} // namespace

PhotosSource::PhotosSource(SettingsService* settings, GoogleAuthService* auth, GooglePhotosService* photos,
    std::shared_ptr<CloudFileCache> cloudFiles, PhotoKeeper* keeper)
    : m_settings(settings)
    , m_auth(auth)
    , m_photos(photos)
    , m_cloudFiles(std::move(cloudFiles))
    , m_keeper(keeper)
{ }

bool PhotosSource::isActive() const
{
    return m_settings && m_settings->playsPhotos() && m_auth && m_auth->isSignedIn();
}

QCoro::Task<SourceResult> PhotosSource::gather(GatherRun run)
{
    SourceResult result;
    if (!m_settings)
        co_return result;
    // Groups added or removed in the settings while a listing waits do not disturb the walk.
    const std::vector<GooglePhotosGroup> groups = m_settings->photosGroups();
    for (const GooglePhotosGroup& group : groups) {
        if (!group.isEnabled)
            continue;
        if (run.cancelled())
            break;
        run.report(QStringLiteral("Google Fotók [%1] lekérdezése...").arg(group.name));

        const GroupPicks picks = co_await _listGroup(group.name, group.sessionId, cancelCheckOf(run.cancel));
        if (!m_settings)
            co_return result;
        if (picks.error) {
            debugLog(QStringLiteral("Hiba a Google Fotók csoport betöltésekor (%1): %2")
                         .arg(group.name, *picks.error));
            continue;
        }
        auto live = m_settings->photosGroups();
        for (GooglePhotosGroup& g : live) {
            if (g.id == group.id && g.sessionId == group.sessionId)
                g.itemCount = picks.items.size();
        }
        m_settings->setPhotosGroups(std::move(live));
        for (const PhotoMediaItem& pick : picks.items) {
            auto item = std::make_shared<ImageItem>(pick, group.name);
            item->sourceIsNsfw = group.isNsfw;
            item->isNsfw = m_settings->curation().isItemNsfw(item->uniqueKey(), group.isNsfw);
            result.items.push_back(std::move(item));
        }
    }
    co_return result;
}

QCoro::Task<PhotosSource::GroupPicks> PhotosSource::_listGroup(
    QString name, QString sessionId, CancelCheck cancelled)
{
    if (!m_photos)
        co_return GroupPicks {};
    const QDateTime listedAt = QDateTime::currentDateTimeUtc();
    const Result<PickedListing> listing
        = co_await m_photos->listPickedSession(sessionId, std::move(cancelled));
    // Removed (or signed out) while the listing was on its way: this walk still plays what it listed, but
    // nothing of the group is kept.
    const bool listed = isListedGroup(m_settings, sessionId);
    if (!listed && m_settings)
        removeKeptPhotos(sessionId);
    if (listing && listing->isComplete()) {
        m_cloudFiles->notePhotoListing(sessionId, listing->items, listedAt);
        if (listed && m_photos && m_keeper && writeKeptManifest(sessionId, listing->items)) {
            m_keeper->setSettingsService(m_settings);
            m_keeper->keepPicks(sessionId, listing->items, listedAt);
        }
        co_return GroupPicks {listing->items, std::nullopt};
    }

    // An expired or deleted session, no network, or a listing cut short: the kept picks are the better
    // answer, since Google forgets a session's picks for good.
    if (const std::optional<QList<PhotoMediaItem>> kept = readKeptManifest(sessionId);
        kept && !kept->isEmpty()) {
        debugLog(
            QStringLiteral("Photos group %1 plays its %2 kept pictures: the session did not answer in full")
                .arg(name)
                .arg(kept->size()));
        m_cloudFiles->notePhotoListing(sessionId, *kept, QDateTime());
        co_return GroupPicks {*kept, std::nullopt};
    }
    if (!listing)
        co_return GroupPicks {{}, listing.error().text()};
    co_return GroupPicks {listing->items, std::nullopt};
}

} // namespace glimmora
