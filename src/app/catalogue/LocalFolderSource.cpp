/*
 * Turns the settings into one job per local folder, lists each on a worker thread and joins the
 * pictures in the folders' configured order. The same job builder serves start-up and gathering,
 * so an early listing whose job still matches is handed over together with its future, cancel
 * token and box of first pictures; otherwise a new worker begins. The box is what worker and UI
 * thread share: the worker fills it under a mutex, and the pictures move on once both they and a
 * run are there, whichever comes first.
 */
#include "LocalFolderSource.h"

#include "LocalFolderScan.h"
#include "platform/DebugLog.h"
#include "services/SettingsService.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <QCoreApplication>
#include <qcoro/qcorofuture.h>
#include <QFileInfo>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

namespace glimmora {

namespace {

// The link limit and the callback are left out: jobsOf() leaves both at their defaults, and a
// std::function cannot be compared. A new job field that changes what is listed must be compared
// here, or a stale early listing would be taken over.
bool sameJob(const LocalFolderJob& a, const LocalFolderJob& b)
{
    return a.path == b.path && a.sourceName == b.sourceName && a.isNsfw == b.isNsfw
        && a.nestedFolders == b.nestedFolders && a.overrides == b.overrides;
}

// One job for each configured folder, in order.
std::vector<LocalFolderJob> jobsOf(const SettingsService& settings)
{
    const std::vector<LocalFolderInfo>& folders = settings.playedLocalFolders();
    // Runs parallel to `folders`: the loop below uses one index for both.
    QStringList normalised;
    for (const LocalFolderInfo& folder : folders)
        normalised.append(normalisedFolderPath(folder.path));
    QHash<QString, bool> overrides;
    for (const auto& [key, value] : settings.curation().imageNsfwOverrides()) {
        if (key.startsWith(QLatin1String("local:")))
            overrides.insert(key, value);
    }
    std::vector<LocalFolderJob> jobs;
    for (qsizetype i = 0; i < qsizetype(folders.size()); ++i) {
        const LocalFolderInfo& folder = folders[size_t(i)];
        LocalFolderJob job;
        job.path = folder.path;
        job.isNsfw = folder.isNsfw;
        job.sourceName = localSourceName(folder.path);
        job.overrides = overrides;
        for (const QString& other : std::as_const(normalised)) {
            // With "/p", "/p/a" and "/p2" configured, the job of "/p" gets only "/p/a/". The
            // inequality keeps a folder from being nested in itself, which would make the walker
            // pass over all its pictures; "/p" and "/p/" configured together are equal here too,
            // so each is listed in full.
            if (other != normalised[i] && other.startsWith(normalised[i]))
                job.nestedFolders.append(other);
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// The first pictures of one listing, from its thread to the UI thread. Kept until a run is there to take
// them: a listing begun at start-up finds them before any reload has begun.
class FirstPictures
{
public:
    // What the job calls, on the listing's thread.
    static std::function<void(const std::vector<ImageItemPtr>&)> collector(std::shared_ptr<FirstPictures> box)
    {
        // The lambda owns the box, so a listing that outlives its Listing or the gather still has
        // somewhere to write.
        return [box](const std::vector<ImageItemPtr>& pictures) {
            {
                std::lock_guard lock(box->m_mutex);
                // A copy, since the walker goes on appending to the vector it passed.
                box->m_pictures = pictures;
                box->m_found = true;
            }
            box->m_foundChanged.notify_all();
            // The run belongs to the UI thread, so the worker only queues the hand-over there.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [box] { box->pass(); }, Qt::QueuedConnection);
        };
    }

    // UI thread: where the pictures go; at once when they are in already.
    void sendTo(GatherRun run)
    {
        m_run = std::move(run);
        m_hasRun = true;
        pass();
    }

    // UI thread: the pictures once found, waiting at most `wait` for them; they are still passed on.
    std::vector<ImageItemPtr> peek(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers pictures that came before the wait began. A folder without pictures
        // never sets m_found, so the wait then lasts its full length.
        m_foundChanged.wait_for(lock, wait, [this] { return m_found; });
        // A copy, so that pass() still has the pictures to offer; after pass() has moved them out
        // the answer is empty.
        return m_found && !m_passed ? m_pictures : std::vector<ImageItemPtr>();
    }

private:
    // Called from both sides, by sendTo() and by the worker's queued call: the one that finds run
    // and pictures both present offers them, and m_passed stops a second offer.
    void pass()
    {
        if (!m_hasRun || m_passed)
            return;
        std::vector<ImageItemPtr> pictures;
        {
            std::lock_guard lock(m_mutex);
            if (!m_found)
                return;
            pictures = std::move(m_pictures);
        }
        // The lock is released by now, so offerFirst() runs without holding up the worker.
        m_passed = true;
        m_run.offerFirst(std::move(pictures));
    }

    std::mutex m_mutex;
    std::condition_variable m_foundChanged;
    std::vector<ImageItemPtr> m_pictures; // guarded
    bool m_found = false; // guarded
    GatherRun m_run; // UI thread only, like the flags below
    bool m_hasRun = false;
    bool m_passed = false;
};

} // namespace

// An early listing under way or done. `job` is kept for matching, without the callback, which only
// the worker's copy carries.
struct EarlyLocalListings::Listing
{
    LocalFolderJob job;
    CancelTokenPtr cancel;
    std::shared_ptr<FirstPictures> first;
    QFuture<LocalFolderResult> result;
};

EarlyLocalListings::EarlyLocalListings(QObject* parent)
    : QObject(parent)
{ }

EarlyLocalListings::~EarlyLocalListings()
{
    drop();
}

// Ownership passes to the caller, so a later drop() no longer cancels this listing. The entry is
// erased, so two identical jobs take two separate listings.
std::unique_ptr<EarlyLocalListings::Listing> EarlyLocalListings::take(const LocalFolderJob& job)
{
    const auto it = std::find_if(m_listings.begin(), m_listings.end(),
        [&](const std::unique_ptr<Listing>& early) { return sameJob(early->job, job); });
    if (it == m_listings.end())
        return nullptr;
    std::unique_ptr<Listing> taken = std::move(*it);
    m_listings.erase(it);
    return taken;
}

std::vector<ImageItemPtr> EarlyLocalListings::firstPictures(std::chrono::milliseconds wait) const
{
    if (m_listings.empty())
        return {};
    return m_listings.front()->first->peek(wait);
}

void EarlyLocalListings::start(const SettingsService& settings)
{
    drop();
    if (!settings.playsLocal())
        return;
    for (LocalFolderJob& job : jobsOf(settings)) {
        if (!QFileInfo(job.path).isDir())
            continue;
        auto cancel = std::make_shared<CancelToken>();
        auto first = std::make_shared<FirstPictures>();
        LocalFolderJob listed = job;
        listed.firstPictures = FirstPictures::collector(first);
        QFuture<LocalFolderResult> result = QtConcurrent::run(&listLocalFolder, std::move(listed), cancel);
        m_listings.push_back(std::make_unique<Listing>(
            Listing {std::move(job), std::move(cancel), std::move(first), std::move(result)}));
    }
    // A quit during the listing should not wait for it.
    if (!m_onQuit && QCoreApplication::instance())
        m_onQuit = connect(
            QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &EarlyLocalListings::drop);
}

void EarlyLocalListings::drop()
{
    // Clearing alone would not stop the workers, as destroying a QFuture neither cancels nor
    // waits. Each worker holds its own token and job, so the entries can go at once while it runs
    // on to its next check.
    for (const std::unique_ptr<Listing>& early : m_listings)
        early->cancel->cancel();
    m_listings.clear();
}

LocalFolderSource::LocalFolderSource(SettingsService* settings, EarlyLocalListings* early)
    : m_settings(settings)
    , m_early(early)
{ }

bool LocalFolderSource::isActive() const
{
    return m_settings && m_settings->playsLocal();
}

QCoro::Task<SourceResult> LocalFolderSource::gather(GatherRun run)
{
    SourceResult result;
    if (!m_settings)
        co_return result;
    // A copy for the whole gather: settings changed while a listing is awaited do not alter the
    // loop.
    const std::vector<LocalFolderJob> jobs = jobsOf(*m_settings);
    bool first = true;
    for (const LocalFolderJob& job : jobs) {
        if (run.cancelled())
            break;
        if (!QFileInfo(job.path).isDir())
            continue;
        run.report(QStringLiteral("Helyi mappa beolvasása: \"%1\"...").arg(job.path));

        // Listed on a worker so the progress text is drawn and the window stays responsive meanwhile.
        // The first folder's first pictures may play while the rest is listed.
        const bool offers = std::exchange(first, false);
        LocalFolderResult listed;
        std::unique_ptr<EarlyLocalListings::Listing> early = m_early ? m_early->take(job) : nullptr;
        if (early) {
            // This listing began with a token of its own, before there was a run, so it has to be
            // tied to the run's token here.
            early->cancel->follow(run.cancel);
            if (offers)
                early->first->sendTo(run);
            listed = co_await early->result;
        } else {
            LocalFolderJob fresh = job;
            if (offers) {
                auto pictures = std::make_shared<FirstPictures>();
                pictures->sendTo(run);
                fresh.firstPictures = FirstPictures::collector(pictures);
            }
            listed = co_await QtConcurrent::run(&listLocalFolder, std::move(fresh), run.cancel);
        }
        for (const QString& name : std::as_const(listed.skippedNames))
            debugLog(QStringLiteral("Skipped a picture whose name is not valid UTF-8: %1").arg(name));
        if (listed.linksLeftOut > 0)
            debugLog(QStringLiteral("Did not follow %1 links to folders in %2: at most %3 per folder")
                         .arg(listed.linksLeftOut)
                         .arg(job.path)
                         .arg(job.linkLimit));
        // One failed folder ends the gather: pictures of the folders before it stay in the result,
        // and those after it are not listed.
        if (listed.error) {
            result.error = listed.error;
            co_return result;
        }
        result.items.insert(result.items.end(), std::make_move_iterator(listed.items.begin()),
            std::make_move_iterator(listed.items.end()));
    }
    co_return result;
}

} // namespace glimmora
