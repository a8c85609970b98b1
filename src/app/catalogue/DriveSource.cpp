/*
 * Collects the pictures of the selected Drive folders as one source of a gathering run. The
 * folders are searched one after another, and the items of each are appended to a shared result
 * that also carries the error if a search fails. The settings and the Drive service are held
 * through guarded pointers, and these are tested again around each wait because either object may
 * be gone when the coroutine resumes.
 */
#include "DriveSource.h"

#include "services/DriveService.h"
#include "services/SettingsService.h"

namespace glimmora {

DriveSource::DriveSource(SettingsService* settings, DriveService* drive)
    : m_settings(settings)
    , m_drive(drive)
{ }

bool DriveSource::isActive() const
{
    return m_settings && m_settings->playsDrive() && m_drive && m_drive->isSignedIn();
}

QCoro::Task<SourceResult> DriveSource::gather(GatherRun run)
{
    SourceResult result;
    if (!m_settings)
        co_return result;
    // A list put in its place later is not seen.
    const std::vector<DriveFolderInfo> folders = m_settings->selectedFolders();
    QSet<QString> selected;
    for (const DriveFolderInfo& folder : folders)
        selected.insert(folder.id);
    const int n = int(folders.size());

    // Counted from one because i also goes into the progress texts; the list index is i - 1.
    for (int i = 1; i <= n && !run.cancelled(); ++i) {
        const DriveFolderInfo folder = folders[size_t(i - 1)];
        // A selected folder inside another is gathered by its own search, with its own name and flag.
        QSet<QString> skip = selected;
        // With A, B and C selected, the search of B skips A and C but not B itself, so a picture
        // in a nested selected folder is not gathered twice.
        skip.remove(folder.id);
        run.report(QStringLiteral("Google Drive keresés [%1/%2]: \"%3\"...").arg(i).arg(n).arg(folder.name));
        if (!m_drive)
            break;
        // Named, not temporaries: GCC 12 destroys a temporary argument of a coroutine twice.
        const CancelTokenPtr cancel = run.cancel;
        const std::function<bool()> isCancelled = [cancel] { return cancel->isCancelled(); };
        // Captures copies, so the callback needs nothing from this loop's variables when it
        // reports.
        const std::function<void(int)> onProgress = [run, i, n, name = folder.name](int count) {
            run.report(QStringLiteral("Google Drive [%1/%2]: \"%3\" (%4 db kép)...")
                           .arg(i)
                           .arg(n)
                           .arg(name)
                           .arg(count));
        };
        const Result<QList<DriveFile>> found
            = co_await m_drive->findImagesRecursive(folder.id, skip, isCancelled, onProgress);
        if (!found) {
            result.error = found.error().text();
            co_return result;
        }
        if (!m_settings)
            co_return result;
        for (const DriveFile& file : found.value()) {
            auto item = std::make_shared<ImageItem>(file, folder.name);
            // sourceIsNsfw keeps the folder's own flag, while isNsfw holds what the curation
            // answers for this picture.
            item->sourceIsNsfw = folder.isNsfw;
            item->isNsfw = m_settings->curation().isItemNsfw(item->uniqueKey(), folder.isNsfw);
            result.items.push_back(std::move(item));
        }
    }
    co_return result;
}

} // namespace glimmora
