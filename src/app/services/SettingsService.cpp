/*
 * Holds the live settings in one value object and turns changes to it into signals. Single setters
 * go through assign(), while edits of many settings go through apply() or copyDraftSettings() and
 * are signalled by announce(). Replacing everything stores the new values first and applies them
 * afterwards, so listeners never see values that were refused. A restore runs from the download
 * through restoreFromText() to replaceAllInBackground(); worker threads get their own or shared
 * data, never this object, and the coroutine checks that the service still exists before it
 * touches it again.
 */
#include "SettingsService.h"

#include "DriveBackupService.h"
#include "GoogleAuthService.h"
#include "platform/DebugLog.h"
#include "platform/Platform.h"

#include <qcoro/qcorofuture.h>
#include <QMetaObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace glimmora {

SettingsService::SettingsService(QObject* parent)
    : SettingsService(SettingsValues(), parent)
{ }

// m_curation is built from m_values, so m_values must stay declared before it in the class.
SettingsService::SettingsService(SettingsValues values, QObject* parent)
    : QObject(parent)
    , m_values(std::move(values))
    , m_curation(m_values)
{ }

SettingsService::~SettingsService() = default;

std::unique_ptr<SettingsService> SettingsService::load()
{
    return load(Platform::instance().preferences());
}

// The service gets no QObject parent, which leaves the returned unique_ptr as its only owner.
std::unique_ptr<SettingsService> SettingsService::load(PreferencesStore& store)
{
    return std::make_unique<SettingsService>(readSettings(store));
}

bool SettingsService::saveTo(PreferencesStore& store) const
{
    return writeSettings(store, m_values);
}

QCoro::Task<bool> SettingsService::save()
{
    // Nothing is awaited here, so the write happens on the calling thread.
    co_return saveTo(Platform::instance().preferences());
}

QCoro::Task<bool> SettingsService::storeEdits()
{
    // Guards the signal below: the service may be destroyed while the coroutine waits, and `this`
    // would then dangle.
    QPointer<SettingsService> self(this);
    const bool stored = co_await save();
    if (stored && self)
        Q_EMIT editsStored();
    co_return stored;
}

bool SettingsService::replaceAllIfStored(const SettingsValues& values, PreferencesStore& store)
{
    if (!writeSettings(store, values)) {
        // The store's memory goes back to what is live, so nothing of the refused values lingers there.
        putSettings(store, m_values);
        return false;
    }
    apply(values);
    return true;
}

void SettingsService::apply(SettingsValues next)
{
    // takeChangedSettings() has to update m_values as well as name the signals, since nothing else
    // here stores `next`. It finishes before the first signal goes out, so a handler that reads
    // several settings sees all of them new.
    announce(takeChangedSettings(m_values, next));
}

void SettingsService::copyDraftSettings(const SettingsService& from)
{
    announce(copyChangedDraftSettings(m_values, from.m_values));
}

void SettingsService::announce(const std::vector<const char*>& changeSignals)
{
    // Null entries are gathered into one signal sent last: showClockChanged, null, null emits
    // showClockChanged() and then a single changed() from the curation store.
    bool curationChanged = false;
    for (const char* signal : changeSignals) {
        if (!signal) {
            curationChanged = true;
            continue;
        }
        // The settings table names each signal; a name without its signal is a mistake in that table.
        [[maybe_unused]] const bool emitted = QMetaObject::invokeMethod(this, signal, Qt::DirectConnection);
        Q_ASSERT_X(emitted, "SettingsService::apply", signal);
    }
    if (curationChanged)
        Q_EMIT m_curation.changed();
}

void SettingsService::useFoldersForThisRun(std::vector<LocalFolderInfo> folders)
{
    // Emits nothing, and playsRunFolders is a CONSTANT property, so this has to be called before
    // QML reads it.
    m_runFolders = std::move(folders);
}

const std::vector<LocalFolderInfo>& SettingsService::playedLocalFolders() const
{
    // The test is for a list being set, not for its content: an empty run list still hides the
    // stored folders.
    return m_runFolders ? *m_runFolders : m_values.localFolders;
}

QCoro::Task<bool> SettingsService::backupToDrive(GoogleAuthService& authService)
{
    // The text is complete before the upload starts, so later edits do not reach this backup. With
    // the replace handler, invalid UTF-8 becomes a replacement character instead of throwing.
    const QString text = toQ(toFullJson().dump(2, ' ', false, Json::error_handler_t::replace));
    DriveBackupService backup(authService);
    co_return co_await backup.uploadBackupToDrive(text);
}

namespace {

// What the worker hands back. The values are only meant to be used when `ok` is set; otherwise
// `error` says why.
struct MergedDocument
{
    bool ok = false;
    SettingsValues values;
    QString error;
};

// Outside the coroutine on purpose: GCC 12 destroys captures of a lambda made within a co_await twice.
QFuture<MergedDocument> mergeInBackground(SettingsValues base, QByteArray text)
{
    // The lambda is mutable because the merge changes `base` in place, which is then moved into
    // the result. `base` is a copy, so the live settings are not touched from the worker thread.
    return QtConcurrent::run([base = std::move(base), text = std::move(text)]() mutable {
        MergedDocument result;
        result.ok = mergeSettingsDocumentText(text, base, &result.error);
        result.values = std::move(base);
        return result;
    });
}

QFuture<bool> writeInBackground(
    std::shared_ptr<PreferencesStore> store, std::shared_ptr<const SettingsValues> values)
{
    // The lambda shares ownership of the store copy and the values, so both outlive the write even
    // if the waiting coroutine is destroyed.
    return QtConcurrent::run(
        [store = std::move(store), values = std::move(values)] { return writeSettings(*store, *values); });
}

} // namespace

QCoro::Task<bool> SettingsService::restoreFromDrive(GoogleAuthService& authService)
{
    QPointer<SettingsService> self(this);
    DriveBackupService backup(authService);
    const auto text = co_await backup.downloadBackupFromDrive();
    if (!text || !self)
        co_return false;
    co_return co_await restoreFromText(text->toUtf8(), Platform::instance().preferences());
}

QCoro::Task<bool> SettingsService::restoreFromText(QByteArray text, PreferencesStore& store)
{
    QPointer<SettingsService> self(this);
    // A backup may hold 100,000 bans: it is parsed, merged and written away from the window.
    MergedDocument merged = co_await mergeInBackground(m_values, std::move(text));
    if (!self)
        co_return false;
    if (!merged.ok) {
        debugLog(QStringLiteral("Restore failed: %1").arg(merged.error));
        co_return false;
    }
    co_return co_await replaceAllInBackground(std::move(merged.values), store);
}

QCoro::Task<bool> SettingsService::replaceAllInBackground(SettingsValues values, PreferencesStore& store)
{
    // Without a detached copy there is nothing a worker could write on its own, so the whole
    // replacement is done on this thread.
    std::shared_ptr<PreferencesStore> copy = store.detachedCopy();
    if (!copy)
        co_return replaceAllIfStored(values, store);
    QPointer<SettingsService> self(this);
    // Read before the wait, with no suspension since the copy was made, so the number belongs to
    // the state that was copied. adopt() needs it to notice a later change.
    const quint64 generation = store.generation();
    const auto next = std::make_shared<SettingsValues>(std::move(values));
    const bool written = co_await writeInBackground(copy, next);
    // On a failed write neither the live store nor the settings have been changed. The service is
    // checked first because both paths below use its members.
    if (!self || !written)
        co_return false;
    // Something was stored meanwhile (a like, the window's place): written again here, with it.
    if (!store.adopt(*copy, generation))
        co_return replaceAllIfStored(*next, store);
    // The values can be moved out now, since the worker has finished reading them.
    apply(std::move(*next));
    co_return true;
}

namespace {

int clampedTo(int value, std::pair<qint64, qint64> range)
{
    // The value is widened to match the 64-bit bounds, as std::clamp needs one type for all three
    // arguments.
    return int(std::clamp<qint64>(value, range.first, range.second));
}

} // namespace

// Shared body of the setters: `field` selects the member of m_values and `changed` the signal that
// belongs to it. T is deduced from both the field and the value, so the two types must match
// exactly.
template<class T>
void SettingsService::assign(T SettingsValues::*field, T value, void (SettingsService::*changed)())
{
    // Setting an equal value ends here, which also stops two-way bindings from echoing each other.
    // Callers clamp first, so pushing a value further past its limit announces nothing once the
    // limit is stored.
    if (m_values.*field == value)
        return;
    m_values.*field = std::move(value);
    Q_EMIT(this->*changed)();
}

void SettingsService::setSlideDuration(int seconds)
{
    assign(&SettingsValues::slideDuration, clampedTo(seconds, kSlideDurationRange),
        &SettingsService::slideDurationChanged);
}

void SettingsService::setFadeDuration(int milliseconds)
{
    assign(&SettingsValues::fadeDuration, clampedTo(milliseconds, kFadeDurationRange),
        &SettingsService::fadeDurationChanged);
}

void SettingsService::setMaxZoom(double zoom)
{
    // Clamped directly because clampedTo() works on integers and would cut off the fraction.
    assign(&SettingsValues::maxZoom, std::clamp(zoom, kMaxZoomRange.first, kMaxZoomRange.second),
        &SettingsService::maxZoomChanged);
}

void SettingsService::setShowClock(bool on)
{
    assign(&SettingsValues::showClock, on, &SettingsService::showClockChanged);
}

void SettingsService::setShowFileName(bool on)
{
    assign(&SettingsValues::showFileName, on, &SettingsService::showFileNameChanged);
}

void SettingsService::setAdaptivePerformance(bool on)
{
    assign(&SettingsValues::adaptivePerformance, on, &SettingsService::adaptivePerformanceChanged);
}

void SettingsService::setWholePortraits(bool on)
{
    assign(&SettingsValues::wholePortraits, on, &SettingsService::wholePortraitsChanged);
}

void SettingsService::setSafeModeOnly(bool on)
{
    assign(&SettingsValues::safeModeOnly, on, &SettingsService::safeModeOnlyChanged);
}

void SettingsService::setFavoritesOnly(bool on)
{
    assign(&SettingsValues::favoritesOnly, on, &SettingsService::favoritesOnlyChanged);
}

void SettingsService::setAutoSyncDrive(bool on)
{
    assign(&SettingsValues::autoSyncDrive, on, &SettingsService::autoSyncDriveChanged);
}

void SettingsService::setEnablePhotos(bool on)
{
    assign(&SettingsValues::enablePhotos, on, &SettingsService::enablePhotosChanged);
}

void SettingsService::setPhotosIsNsfw(bool on)
{
    assign(&SettingsValues::photosIsNsfw, on, &SettingsService::photosIsNsfwChanged);
}

void SettingsService::setPhotosSessionId(std::optional<QString> sessionId)
{
    // An empty optional clears the session; clearing it twice signals once.
    assign(&SettingsValues::photosSessionId, std::move(sessionId), &SettingsService::photosSessionIdChanged);
}

void SettingsService::setPhotosGroups(std::vector<GooglePhotosGroup> groups)
{
    assign(&SettingsValues::photosGroups, std::move(groups), &SettingsService::photosGroupsChanged);
}

void SettingsService::setEnableDrive(bool on)
{
    assign(&SettingsValues::enableDrive, on, &SettingsService::enableDriveChanged);
}

void SettingsService::setSelectedFolders(std::vector<DriveFolderInfo> folders)
{
    // Vectors compare element by element, so the same folders in another order count as a change.
    assign(&SettingsValues::selectedFolders, std::move(folders), &SettingsService::selectedFoldersChanged);
}

void SettingsService::setEnableLocal(bool on)
{
    assign(&SettingsValues::enableLocal, on, &SettingsService::enableLocalChanged);
}

void SettingsService::setLocalFolders(std::vector<LocalFolderInfo> folders)
{
    assign(&SettingsValues::localFolders, std::move(folders), &SettingsService::localFoldersChanged);
}

void SettingsService::setShowDateTaken(bool on)
{
    assign(&SettingsValues::showDateTaken, on, &SettingsService::showDateTakenChanged);
}

void SettingsService::setQuietHoursStart(int minuteOfDay)
{
    assign(&SettingsValues::quietHoursStart, clampedTo(minuteOfDay, kMinuteOfDayRange),
        &SettingsService::quietHoursStartChanged);
}

void SettingsService::setQuietHoursEnd(int minuteOfDay)
{
    assign(&SettingsValues::quietHoursEnd, clampedTo(minuteOfDay, kMinuteOfDayRange),
        &SettingsService::quietHoursEndChanged);
}

QuietHours SettingsService::quietHours() const
{
    // Minutes become a time of day by way of seconds: 1350 gives 81,000 seconds after midnight,
    // which is 22:30.
    return {
        QTime(0, 0).addSecs(m_values.quietHoursStart * 60), QTime(0, 0).addSecs(m_values.quietHoursEnd * 60)};
}

} // namespace glimmora
