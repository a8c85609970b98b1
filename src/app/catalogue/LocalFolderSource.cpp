#include "LocalFolderSource.h"

#include "LocalFolderScan.h"
#include "platform/DebugLog.h"
#include "services/SettingsService.h"

#include <algorithm>
#include <QCoreApplication>
#include <qcoro/qcorofuture.h>
#include <QFileInfo>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

namespace glimmora {

namespace {

bool sameJob(const LocalFolderJob& a, const LocalFolderJob& b)
{
    return a.path == b.path && a.sourceName == b.sourceName && a.isNsfw == b.isNsfw
        && a.nestedFolders == b.nestedFolders && a.overrides == b.overrides;
}

// One job for each configured folder, in order.
std::vector<LocalFolderJob> jobsOf(const SettingsService& settings)
{
    const std::vector<LocalFolderInfo>& folders = settings.playedLocalFolders();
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
            if (other != normalised[i] && other.startsWith(normalised[i]))
                job.nestedFolders.append(other);
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

struct EarlyListing
{
    LocalFolderJob job;
    CancelTokenPtr cancel;
    QFuture<LocalFolderResult> result;
};

// Started and taken on the UI thread only.
std::vector<EarlyListing>& earlyListings()
{
    static std::vector<EarlyListing> listings;
    return listings;
}

std::optional<EarlyListing> takeEarlyListing(const LocalFolderJob& job)
{
    std::vector<EarlyListing>& listings = earlyListings();
    const auto it = std::find_if(
        listings.begin(), listings.end(), [&](const EarlyListing& early) { return sameJob(early.job, job); });
    if (it == listings.end())
        return std::nullopt;
    EarlyListing taken = std::move(*it);
    listings.erase(it);
    return taken;
}

} // namespace

void startEarlyLocalListing(const SettingsService& settings)
{
    dropEarlyLocalListings();
    if (!settings.playsLocal())
        return;
    for (LocalFolderJob& job : jobsOf(settings)) {
        if (!QFileInfo(job.path).isDir())
            continue;
        auto cancel = std::make_shared<CancelToken>();
        QFuture<LocalFolderResult> result = QtConcurrent::run(&listLocalFolder, job, cancel);
        earlyListings().push_back(EarlyListing {std::move(job), std::move(cancel), std::move(result)});
    }
    // A quit during the listing should not wait for it.
    [[maybe_unused]] static const QMetaObject::Connection onQuit = QObject::connect(
        QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &dropEarlyLocalListings);
}

void dropEarlyLocalListings()
{
    for (EarlyListing& early : earlyListings())
        early.cancel->cancel();
    earlyListings().clear();
}

LocalFolderSource::LocalFolderSource(SettingsService* settings)
    : m_settings(settings)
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
    const std::vector<LocalFolderJob> jobs = jobsOf(*m_settings);
    for (const LocalFolderJob& job : jobs) {
        if (run.cancelled())
            break;
        if (!QFileInfo(job.path).isDir())
            continue;
        run.report(QStringLiteral("Helyi mappa beolvasása: \"%1\"...").arg(job.path));

        // Listed on a worker so the progress text is drawn and the window stays responsive meanwhile.
        LocalFolderResult listed;
        if (std::optional<EarlyListing> early = takeEarlyListing(job)) {
            early->cancel->follow(run.cancel);
            listed = co_await early->result;
        } else {
            listed = co_await QtConcurrent::run(&listLocalFolder, job, run.cancel);
        }
        for (const QString& name : std::as_const(listed.skippedNames))
            debugLog(QStringLiteral("Skipped a picture whose name is not valid UTF-8: %1").arg(name));
        if (listed.linksLeftOut > 0)
            debugLog(QStringLiteral("Did not follow %1 links to folders in %2: at most %3 per folder")
                         .arg(listed.linksLeftOut)
                         .arg(job.path)
                         .arg(job.linkLimit));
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
