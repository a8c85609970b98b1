/*
 * Keeps the picks of Photos groups on disk, as a manifest with the pictures beside it, and fills
 * those folders from a background queue. The free functions all derive a group's folder from its
 * session id in the same way, so reading, writing and deleting agree on the place. The keeper
 * holds at most one job per session, and a single coroutine works on the front job, so its
 * downloads never overlap. Jobs can be replaced or removed while that coroutine waits, so it looks
 * its job up again after each wait. A group's manifest must exist before its pictures are kept.
 */
#include "KeptPhotos.h"

#include "platform/DebugLog.h"
#include "platform/Json.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/SafeFile.h"
#include "services/CacheFiles.h"
#include "services/GooglePhotosService.h"
#include "services/SettingsService.h"

#include <chrono>
#include <qcoro/qcorotimer.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace glimmora {

namespace {

const QString kManifestName = QStringLiteral("manifest.json");
// Far above any real group (a session holds at most 2000 picks); a bigger file is not ours.
constexpr qint64 kMaxManifestBytes = qint64(16) * 1024 * 1024;
// Google keeps a base address for 60 minutes; a listing older than this is renewed before a download.
constexpr qint64 kBaseUrlLifetimeSecs = qint64(55) * 60;

QString manifestPath(const QString& sessionId)
{
    const QString folder = keptPhotosFolder(sessionId);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(kManifestName);
}

// An absent field and one of another type both give none, so a damaged manifest entry cannot make
// the string conversion throw.
std::optional<QString> stringOf(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return toQ(it->get<std::string>());
}

// Every group's folder is in here.
QString keptPhotosRoot()
{
    const QString documents = Platform::instance().directories().documentsDirectory();
    return documents.isEmpty() ? QString() : QDir(documents).filePath(QStringLiteral("glimmora/photos"));
}

} // namespace

QString keptPhotosFolder(const QString& sessionId)
{
    const QString root = keptPhotosRoot();
    if (root.isEmpty() || sessionId.isEmpty())
        return {};
    // The id passes through safeCacheFileName, so code that compares folders with sessions must
    // compare these names, not the raw ids.
    return QDir(root).filePath(safeCacheFileName(sessionId));
}

std::optional<QList<PhotoMediaItem>> readKeptManifest(const QString& sessionId)
{
    const QString path = manifestPath(sessionId);
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one; the link test sends that case on to
    // the read instead of letting it pass for a group without a manifest.
    if (path.isEmpty() || (!info.exists() && !info.isSymLink()))
        return std::nullopt;
    // Without blocking: a FIFO put in the manifest's place must not hold the caller.
    QString error;
    const std::optional<QByteArray> bytes = readRegularFile(path, kMaxManifestBytes, &error);
    if (!bytes) {
        debugLog(QStringLiteral("Cannot read kept photos manifest %1: %2").arg(path, error));
        return std::nullopt;
    }
    const Json json = parseJson(*bytes);
    const auto items = json.is_object() ? json.find("items") : json.end();
    if (!json.is_object() || items == json.end() || !items->is_array()) {
        debugLog(QStringLiteral("Kept photos manifest %1 is damaged").arg(path));
        return std::nullopt;
    }
    QList<PhotoMediaItem> list;
    for (const Json& object : *items) {
        if (!object.is_object())
            continue;
        // A bad entry costs only itself: of three entries, one of them without an id, two are
        // returned.
        const std::optional<QString> id = stringOf(object, "id");
        if (!id || id->isEmpty())
            continue;
        // The manifest holds no base address, so baseUrl stays unset here and has to come from a
        // new listing before a download.
        PhotoMediaItem item;
        item.id = *id;
        item.filename = stringOf(object, "filename").value_or(QStringLiteral("Photo"));
        item.mimeType = stringOf(object, "mimeType");
        item.createTime = stringOf(object, "createTime");
        list.append(item);
    }
    return list;
}

bool writeKeptManifest(const QString& sessionId, const QList<PhotoMediaItem>& items)
{
    const QString folder = keptPhotosFolder(sessionId);
    // Owner-only, the photos folder above it too (it may have been made before that was so).
    if (folder.isEmpty() || !makeOwnerOnlyFolder(QFileInfo(folder).path()) || !makeOwnerOnlyFolder(folder)) {
        debugLog(QStringLiteral("Cannot create the kept photos folder of session %1").arg(sessionId));
        return false;
    }
    Json list = Json::array();
    for (const PhotoMediaItem& item : items) {
        Json object = {{"id", toStd(item.id)}, {"filename", toStd(item.filename)}};
        // Optional fields are left out rather than written as null, and readKeptManifest gives
        // them back as none.
        if (item.mimeType)
            object["mimeType"] = toStd(*item.mimeType);
        if (item.createTime)
            object["createTime"] = toStd(*item.createTime);
        list.push_back(std::move(object));
    }
    const Json json = {{"sessionId", toStd(sessionId)}, {"items", std::move(list)}};
    const QByteArray bytes = dumpCompact(json).toUtf8();
    QString error;
    // Replacing the file as a whole means a failed write does not leave half a manifest for the
    // next reader.
    if (!writeFileAtomically(QDir(folder).filePath(kManifestName), bytes, &error)) {
        debugLog(QStringLiteral("Cannot write kept photos manifest: %1").arg(error));
        return false;
    }
    return true;
}

// This check lets an interrupted keeping resume: pictures already on disk are counted by _run
// without a pause or a download.
std::optional<QString> keptPhotoFile(const QString& sessionId, const PhotoMediaItem& item)
{
    const QString folder = keptPhotosFolder(sessionId);
    if (folder.isEmpty())
        return std::nullopt;
    const QString path = QDir(folder).filePath(GooglePhotosService::photoFileName(item));
    if (!isUsableCacheFile(path))
        return std::nullopt;
    return path;
}

bool removeKeptPhotos(const QString& sessionId)
{
    const QString folder = keptPhotosFolder(sessionId);
    // No folder counts as success, so a removal can be repeated.
    if (folder.isEmpty() || !QFileInfo::exists(folder))
        return true;
    if (!QDir(folder).removeRecursively()) {
        debugLog(QStringLiteral("Cannot delete the kept photos of session %1").arg(sessionId));
        return false;
    }
    return true;
}

bool removeKeptPhotosOfOtherGroups(const QStringList& sessionIds)
{
    const QString root = keptPhotosRoot();
    if (root.isEmpty())
        return true;
    const QDir photos(root);
    QStringList keep;
    for (const QString& sessionId : sessionIds)
        keep.append(QFileInfo(keptPhotosFolder(sessionId)).fileName());
    // One failure does not end the loop; the other unlisted entries are still tried.
    bool clean = true;
    // A link in the folder is removed as a link, never followed.
    const QFileInfoList entries
        = photos.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (keep.contains(entry.fileName()))
            continue;
        const bool removed = entry.isDir() && !entry.isSymLink()
            ? QDir(entry.absoluteFilePath()).removeRecursively()
            : QFile::remove(entry.absoluteFilePath());
        if (removed) {
            debugLog(QStringLiteral("Deleted the kept photos of a group no longer listed: %1")
                         .arg(entry.fileName()));
        } else {
            debugLog(QStringLiteral("Cannot delete the kept photos in %1").arg(entry.absoluteFilePath()));
            clean = false;
        }
    }
    return clean;
}

// Missing settings mean "not listed" here, whereas _stillListed tests for them first and then lets
// the keeping go on.
bool isListedGroup(const SettingsService* settings, const QString& sessionId)
{
    return settings
        && std::any_of(settings->photosGroups().begin(), settings->photosGroups().end(),
            [&](const GooglePhotosGroup& group) { return group.sessionId == sessionId; });
}

void startKeptPhotos(PhotoKeeper& keeper, SettingsService* settings, const PreferencesStore& store)
{
    if (!settings)
        return;
    // Done before the completeness check, so the keeper follows the group list even when the
    // clean-up is skipped.
    keeper.setSettingsService(settings);
    if (!store.isComplete()) {
        debugLog(
            QStringLiteral("Kept photos of unlisted groups are left: the preferences were not read in full"));
        return;
    }
    QStringList sessionIds;
    for (const GooglePhotosGroup& group : settings->photosGroups())
        sessionIds.append(group.sessionId);
    removeKeptPhotosOfOtherGroups(sessionIds);
}

// The parameters are taken by value because they must outlive the wait inside the coroutine.
QCoro::Task<std::optional<QList<PhotoMediaItem>>> relistSession(
    QPointer<GooglePhotosService> photos, QString sessionId)
{
    if (!photos)
        co_return std::nullopt;
    const Result<PickedListing> listing = co_await photos->listPickedSession(sessionId);
    if (!listing) {
        debugLog(
            QStringLiteral("Error listing Photos session %1: %2").arg(sessionId, listing.error().text()));
        co_return std::nullopt;
    }
    // A partial listing must not pass for the whole group, or the manifest written from it would
    // lose picks.
    if (!listing->isComplete())
        co_return std::nullopt;
    co_return listing->items;
}

// ---- background keeping -----------------------------------------------------------------------------------

PhotoKeeper::PhotoKeeper(GooglePhotosService* photos, QObject* parent)
    : QObject(parent)
    , m_photos(photos)
{ }

void PhotoKeeper::keepGroup(const QString& sessionId)
{
    // The invalid time makes _run list the session and write the manifest before it downloads
    // anything.
    _enqueue(Job {sessionId, {}, QDateTime(), 0, 0});
}

// The valid listing time skips the listing step in _run, and with it the writing of the manifest.
// Without a manifest on disk, _run ends the job at once.
void PhotoKeeper::keepPicks(const QString& sessionId, QList<PhotoMediaItem> items, QDateTime listedAt)
{
    _enqueue(Job {sessionId, std::move(items), listedAt, 0, 0});
}

bool PhotoKeeper::isKeeping(const QString& sessionId) const
{
    return std::any_of(
        m_jobs.begin(), m_jobs.end(), [&](const Job& job) { return job.sessionId == sessionId; });
}

// A job still waiting for its listing has no items yet and also gives (0, 0); isKeeping tells the
// two cases apart.
std::pair<int, int> PhotoKeeper::progressOf(const QString& sessionId) const
{
    for (const Job& job : m_jobs) {
        if (job.sessionId == sessionId)
            return {job.kept, int(job.items.size())};
    }
    return {0, 0};
}

// The shared pointer keeps the download object alive for the waiting slide after the keeper has
// let go of its own.
std::shared_ptr<KeeperDownload> PhotoKeeper::downloading(
    const QString& sessionId, const QString& pickId) const
{
    if (m_download && m_download->sessionId == sessionId && m_download->pickId == pickId)
        return m_download;
    return nullptr;
}

void PhotoKeeper::setSettingsService(SettingsService* settings)
{
    m_settings = settings;
}

// The total is read before the job is removed, since removal invalidates the pointer. The job is
// gone before groupKept is sent, so a receiver that asks isKeeping gets false. Zero kept is
// reported because the folder is deleted as well.
bool PhotoKeeper::_stillListed(const QString& sessionId)
{
    if (!m_settings || isListedGroup(m_settings, sessionId))
        return true;
    const Job* job = _job(sessionId);
    const bool queued = job != nullptr;
    const int total = queued ? int(job->items.size()) : 0;
    m_jobs.removeIf([&](const Job& j) { return j.sessionId == sessionId; });
    removeKeptPhotos(sessionId);
    if (queued)
        Q_EMIT groupKept(sessionId, 0, total);
    return false;
}

// The pointer holds only until m_jobs changes, so fetch it again after every wait or removal.
PhotoKeeper::Job* PhotoKeeper::_job(const QString& sessionId)
{
    for (Job& job : m_jobs) {
        if (job.sessionId == sessionId)
            return &job;
    }
    return nullptr;
}

void PhotoKeeper::_enqueue(Job job)
{
    if (job.sessionId.isEmpty())
        return;
    // A job with a listing is not replaced by one that would have to list first: keepGroup after
    // keepPicks changes nothing, while keepPicks after keepGroup takes over. A replacement starts
    // again with its counters at zero.
    if (Job* queued = _job(job.sessionId)) {
        // The newer listing has the fresher addresses; pictures kept meanwhile are skipped quickly.
        if (!job.listedAt.isValid() && queued->listedAt.isValid())
            return;
        *queued = std::move(job);
    } else {
        m_jobs.append(std::move(job));
    }
    // A loop already running picks up the new job by itself; a second one would download alongside
    // it. The task may be dropped because a QCoro task starts at once and runs on without its
    // handle.
    if (!m_running)
        (void)_run();
}

QCoro::Task<> PhotoKeeper::_run()
{
    // The keeper may be destroyed during any wait, so no member may be touched after one until
    // this pointer has been tested.
    QPointer<PhotoKeeper> self(this);
    m_running = true;
    while (!m_jobs.isEmpty()) {
        const QString sessionId = m_jobs.front().sessionId;

        if (!m_jobs.front().listedAt.isValid()) {
            const std::optional<QList<PhotoMediaItem>> listed = co_await relistSession(m_photos, sessionId);
            if (!self)
                co_return;
            Job* job = _job(sessionId);
            if (!job || !_stillListed(sessionId))
                continue;
            // Without a listing or a manifest the job ends here, reported as 0 of 0, and the loop
            // turns to the next group.
            if (!listed || !writeKeptManifest(sessionId, *listed)) {
                m_jobs.removeIf([&](const Job& j) { return j.sessionId == sessionId; });
                Q_EMIT groupKept(sessionId, 0, 0);
                continue;
            }
            job->items = *listed;
            job->listedAt = QDateTime::currentDateTimeUtc();
            Q_EMIT progressChanged(sessionId, 0, int(job->items.size()));
        }

        if (!_stillListed(sessionId))
            continue;
        Job* job = _job(sessionId);
        // A group removed in the settings meanwhile has lost its folder: nothing more is kept for it.
        const bool forgotten = !QFileInfo::exists(manifestPath(sessionId));
        if (!job || forgotten || job->next >= job->items.size()) {
            if (job) {
                // Copied out first, because removeIf destroys the job they are read from.
                const int kept = job->kept;
                const int total = int(job->items.size());
                m_jobs.removeIf([&](const Job& j) { return j.sessionId == sessionId; });
                Q_EMIT groupKept(sessionId, kept, total);
            }
            continue;
        }

        PhotoMediaItem item = job->items[job->next];
        if (!keptPhotoFile(sessionId, item)) {
            // Low priority: a pause between two pictures, and none while a slide waits for its own.
            do {
                // Every download is preceded by at least one pause. With 300 ms, a waiting slide
                // is checked for again every 300 ms until none is left.
                co_await QCoro::sleepFor(std::chrono::milliseconds(m_pauseMs));
                if (!self)
                    co_return;
            } while (m_foreground > 0);
            job = _job(sessionId);
            if (!job || job->next >= job->items.size())
                continue;
            // Read again, since a newer listing may have replaced the items during the pause.
            item = job->items[job->next];
            // For a listing made at 10:00:00, a pick at 10:55:00 still uses its address (3300
            // seconds is not over the limit), and one at 10:55:01 has the session listed again.
            if (job->renewAddresses
                || job->listedAt.secsTo(QDateTime::currentDateTimeUtc()) > kBaseUrlLifetimeSecs) {
                const std::optional<QList<PhotoMediaItem>> fresh
                    = co_await relistSession(m_photos, sessionId);
                if (!self)
                    co_return;
                job = _job(sessionId);
                if (!job)
                    continue;
                // Stamped even when the listing failed, so that it is not repeated before each
                // following pick; the old addresses are then tried as they are.
                job->listedAt = QDateTime::currentDateTimeUtc();
                job->renewAddresses = false;
                if (fresh) {
                    // Only the addresses are taken over. The order and number of items stay, so
                    // next and kept remain right, and a pick missing from the new listing keeps
                    // its old address.
                    for (PhotoMediaItem& kept : job->items) {
                        const auto it = std::find_if(fresh->begin(), fresh->end(),
                            [&](const PhotoMediaItem& f) { return f.id == kept.id; });
                        if (it != fresh->end())
                            kept.baseUrl = it->baseUrl;
                    }
                }
                item = job->items[job->next];
            }
            const QString folder = keptPhotosFolder(sessionId);
            PhotoDownload got;
            if (m_photos && QFileInfo(folder).isDir()) {
                // Published before the wait, so that downloading() can hand it to a slide that
                // wants the same picture.
                const auto download = std::make_shared<KeeperDownload>(sessionId, item.id);
                m_download = download;
                got = co_await m_photos->fetchPhoto(item, folder);
                // Goes through the local pointer and comes before the test of self, so waiters are
                // released even if the keeper was destroyed meanwhile.
                download->done = true;
                Q_EMIT download->finished();
            }
            if (!self)
                co_return;
            m_download.reset();
            // Removed while the picture came: what was just written goes with the rest.
            if (!_stillListed(sessionId))
                continue;
            job = _job(sessionId);
            if (!job || job->next >= job->items.size() || job->items[job->next].id != item.id)
                continue; // replaced by a newer listing meanwhile
            // The first and second failure put the pick back in the queue. The third passes both
            // branches, so next moves on while kept does not, and the pick is given up.
            if (got.file) {
                ++job->kept;
            } else if (++job->tries[item.id] < kKeepTries && QFileInfo(folder).isDir()) {
                // Tried again after the group's other picks, with fresh addresses if Google refused this one.
                job->renewAddresses = job->renewAddresses || got.addressExpired;
                // next stays as it is because the following pick slides into its place: with A, B,
                // C and next at 0, a failing A gives B, C, A.
                job->items.move(job->next, job->items.size() - 1);
                continue;
            }
        } else {
            ++job->kept;
        }
        ++job->next;
        Q_EMIT progressChanged(sessionId, job->kept, int(job->items.size()));
    }
    // Nothing waits between the last test of the queue and this line, so a job cannot be added in
    // between and left without a loop.
    m_running = false;
}

} // namespace glimmora
