#include "LocalFolderSource.h"

#include "LocalFolderScan.h"
#include "platform/DebugLog.h"
#include "services/SettingsService.h"

#include <QFileInfo>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace glimmora {

LocalFolderSource::LocalFolderSource(SettingsService* settings)
    : m_settings(settings)
{
}

bool LocalFolderSource::isActive() const
{
    return m_settings && m_settings->enableLocal;
}

QCoro::Task<SourceResult> LocalFolderSource::gather(GatherRun run)
{
    SourceResult result;
    if (!m_settings)
        co_return result;
    const std::vector<LocalFolderInfo> folders = m_settings->localFolders;
    QStringList normalised;
    for (const LocalFolderInfo& folder : folders)
        normalised.append(normalisedFolderPath(folder.path));
    QHash<QString, bool> overrides;
    for (const auto& [key, value] : m_settings->imageNsfwOverrides) {
        if (key.startsWith(QLatin1String("local:")))
            overrides.insert(key, value);
    }

    for (qsizetype i = 0; i < qsizetype(folders.size()); ++i) {
        if (run.cancelled())
            break;
        const LocalFolderInfo& folder = folders[size_t(i)];
        LocalFolderJob job;
        job.path = folder.path;
        job.isNsfw = folder.isNsfw;
        job.sourceName = localSourceName(folder.path);
        job.overrides = overrides;
        for (const QString& other : normalised) {
            if (other != normalised[i] && other.startsWith(normalised[i]))
                job.nestedFolders.append(other);
        }
        if (!QFileInfo(folder.path).isDir())
            continue;
        run.report(QStringLiteral("Helyi mappa beolvasása: \"%1\"...").arg(folder.path));

        // Listed on a worker so the progress text is drawn and the window stays responsive meanwhile.
        LocalFolderResult listed = co_await QtConcurrent::run(&listLocalFolder, std::move(job), run.cancel);
        for (const QString& name : std::as_const(listed.skippedNames))
            debugLog(QStringLiteral("Skipped a picture whose name is not valid UTF-8: %1").arg(name));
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
