#include "DriveSyncService.h"

#include "DriveApi.h"
#include "GoogleAuthService.h"
#include "platform/DebugLog.h"
#include "platform/PreferencesStore.h"
#include "SettingsService.h"

#include <limits>
#include <qcoro/qcorofuture.h>
#include <QDateTime>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QUuid>

namespace glimmora {

const QString DriveSyncService::fileName = QStringLiteral("glimmora_sync.json");

namespace {

// Beside the settings in the preferences, never part of the configuration document.
const QString kBaseKey = QStringLiteral("sync_base");
const QString kBaseFileKey = QStringLiteral("sync_base_file");
const QString kMachineKey = QStringLiteral("sync_machine_id");
const QString kChangedAtKey = QStringLiteral("sync_changed_at");

const QByteArray kMediaType = QByteArrayLiteral("application/json");

// Outside the coroutines: GCC 12 miscompiles braced lists of string literals inside one.
DriveListQuery syncFileQuery()
{
    DriveListQuery query {
        QStringLiteral("name = %1 and trashed = false").arg(DriveApi::quote(DriveSyncService::fileName))};
    query.spaces = QStringLiteral("drive");
    query.fields = QStringLiteral("files(id,version)");
    return query;
}

Json syncFileMetadata()
{
    return Json {{"name", toStd(DriveSyncService::fileName)}};
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The document Drive lists first, if any.
QCoro::Task<Result<std::optional<DriveFile>>> findSyncFile(std::shared_ptr<DriveApi> drive)
{
    co_return co_await drive->findFirst(syncFileQuery(), QStringLiteral("sync document"));
}

struct MergeInput
{
    QByteArray baseText; // empty: nothing synced yet
    SharedParts local;
    SyncStamp localStamp;
    std::optional<QByteArray> remoteText; // none: no document on Drive
};

struct MergeOutput
{
    QString error; // the remote document is unusable
    QString baseProblem; // the stored base could not be read
    SharedParts merged;
    bool upload = false;
    QByteArray remoteText; // what Drive holds, when nothing needs uploading
};

MergeOutput mergeDocuments(MergeInput in)
{
    MergeOutput out;
    SharedParts base;
    if (!in.baseText.isEmpty()) {
        QString why;
        if (auto read = syncDocumentFromText(in.baseText, &why))
            base = std::move(read->parts);
        else // merged as a first sync: nothing is lost, a removal may come back
            out.baseProblem = why;
    }
    if (!in.remoteText) {
        out.merged = std::move(in.local);
        out.upload = true;
        return out;
    }
    QString why;
    auto remote = syncDocumentFromText(*in.remoteText, &why);
    if (!remote) {
        out.error = why;
        return out;
    }
    out.merged = mergeSharedParts(base, in.local, in.localStamp, remote->parts, remote->stamp);
    out.upload = !sameContent(out.merged, remote->parts);
    out.remoteText = std::move(*in.remoteText);
    return out;
}

// Outside the coroutine on purpose: GCC 12 destroys captures of a lambda made within a co_await twice.
QFuture<MergeOutput> mergeInBackground(MergeInput input)
{
    return QtConcurrent::run(
        [input = std::move(input)]() mutable { return mergeDocuments(std::move(input)); });
}

} // namespace

DriveSyncService::DriveSyncService(
    SettingsService& settings, GoogleAuthService& auth, PreferencesStore& store, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_auth(auth)
    , m_store(store)
{
    m_machineId = m_store.getString(kMachineKey).value_or(QString());
    if (m_machineId.isEmpty()) {
        m_machineId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Goes to disk with the next save of the settings.
        m_store.setValue(kMachineKey, m_machineId);
    }
    m_localChangedAt = m_store.getInt(kChangedAtKey).value_or(0);
    m_debounce.setSingleShot(true);
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        m_firstPendingChange.reset();
        (void)syncNow();
    });
    connect(&m_period, &QTimer::timeout, this, [this] { (void)syncNow(); });
    connect(&m_poll, &QTimer::timeout, this, [this] { (void)_poll(); });
    // Local changes are stamped even while syncing is off: they may meet the other machines' later.
    connect(&m_settings.curation(), &CurationStore::changed, this, &DriveSyncService::_onLocalChange);
    connect(&m_settings, &SettingsService::selectedFoldersChanged, this, &DriveSyncService::_onLocalChange);
    connect(&m_settings, &SettingsService::photosGroupsChanged, this, &DriveSyncService::_onLocalChange);
}

DriveSyncService::~DriveSyncService() = default;

void DriveSyncService::setTimings(const SyncTimings& timings)
{
    m_timings = timings;
    if (m_period.isActive())
        m_period.start(m_timings.periodMs);
    if (m_poll.isActive())
        m_poll.start(m_timings.pollMs);
}

void DriveSyncService::start()
{
    connect(&m_settings, &SettingsService::editsStored, this, [this] { (void)syncNow(); });
    connect(&m_settings, &SettingsService::autoSyncDriveChanged, this, [this] {
        if (m_settings.autoSyncDrive())
            (void)syncNow();
    });
    connect(&m_auth, &GoogleAuthService::signedInChanged, this, [this] {
        m_knownVersion.reset();
        if (m_auth.isSignedIn()) {
            (void)syncNow();
            return;
        }
        // Signing out empties this machine's Drive folders and Photos groups; measured against the old base
        // that would read as removals and empty every other machine's too. The next sign-in merges afresh.
        m_store.remove(kBaseKey);
        m_store.remove(kBaseFileKey);
    });
    m_period.start(m_timings.periodMs);
    m_poll.start(m_timings.pollMs);
}

bool DriveSyncService::isEnabled() const
{
    return m_settings.autoSyncDrive() && m_auth.isSignedIn() && m_auth.driveApi();
}

void DriveSyncService::_onLocalChange()
{
    if (m_applying)
        return;
    const qint64 now = nowMs();
    m_localChangedAt = now;
    m_store.setValue(kChangedAtKey, now);
    if (!isEnabled())
        return;
    if (!m_firstPendingChange)
        m_firstPendingChange = now;
    const qint64 due = std::min(now + m_timings.debounceMs, *m_firstPendingChange + m_timings.maxWaitMs);
    m_debounce.start(int(std::max<qint64>(0, due - now)));
}

void DriveSyncService::_logFailure(const QString& text)
{
    // Once per run of failures: a machine offline for a day must not fill the log every minute.
    if (text == m_lastFailure)
        return;
    m_lastFailure = text;
    debugLog(QStringLiteral("Sync with Drive failed: %1").arg(text));
}

QCoro::Task<bool> DriveSyncService::syncNow()
{
    if (!isEnabled())
        co_return false;
    if (m_running) {
        m_again = true;
        co_return false;
    }
    QPointer<DriveSyncService> self(this);
    m_running = true;
    bool ok = false;
    do {
        m_again = false;
        const std::shared_ptr<DriveApi> drive = m_auth.driveApi();
        if (!drive)
            break;
        Outcome outcome = Outcome::Conflict;
        for (int attempt = 0; attempt < kMaxAttempts && outcome == Outcome::Conflict; ++attempt) {
            outcome = co_await _syncOnce(drive);
            if (!self)
                co_return false;
        }
        if (outcome == Outcome::Conflict)
            _logFailure(QStringLiteral("the document kept changing on Drive"));
        ok = outcome == Outcome::Done;
        if (ok)
            m_lastFailure.clear();
    } while (m_again && isEnabled());
    m_running = false;
    Q_EMIT syncFinished(ok);
    co_return ok;
}

QCoro::Task<DriveSyncService::Outcome> DriveSyncService::_syncOnce(std::shared_ptr<DriveApi> drive)
{
    QPointer<DriveSyncService> self(this);
    const auto found = co_await findSyncFile(drive);
    if (!self)
        co_return Outcome::Failed;
    if (!found) {
        _logFailure(found.error().text());
        co_return Outcome::Failed;
    }
    const std::optional<DriveFile> file = found.value();
    MergeInput input;
    if (file) {
        const auto bytes = co_await drive->getMedia(*file->id);
        if (!self)
            co_return Outcome::Failed;
        if (!bytes) {
            _logFailure(bytes.error().text());
            co_return Outcome::Failed;
        }
        input.remoteText = bytes.value();
    }
    // A base from another file (two machines created one each at once) says nothing about this one.
    if (m_store.getString(kBaseFileKey) == (file ? *file->id : QString()))
        input.baseText = m_store.getString(kBaseKey).value_or(QString()).toUtf8();
    input.local = sharedPartsOf(m_settings.values());
    input.localStamp = SyncStamp {m_localChangedAt, m_machineId};
    const SharedParts snapshot = input.local;

    // 100,000 likes take a moment to read and merge: away from the window.
    MergeOutput out = co_await mergeInBackground(std::move(input));
    if (!self)
        co_return Outcome::Failed;
    if (!out.baseProblem.isEmpty())
        debugLog(QStringLiteral("Stored sync base is damaged; merging without it: %1").arg(out.baseProblem));
    if (!out.error.isEmpty()) {
        // Damaged or someone else's file: neither applied nor overwritten.
        _logFailure(QStringLiteral("the document on Drive is unusable: %1").arg(out.error));
        co_return Outcome::Failed;
    }

    QString fileId = file ? *file->id : QString();
    QByteArray baseText = out.remoteText;
    if (out.upload) {
        baseText = syncDocumentText(SyncDocument {out.merged, SyncStamp {nowMs(), m_machineId}});
        Result<DriveFile> written;
        // Named: GCC 12 may destroy a temporary coroutine argument twice.
        const QString versionField = QStringLiteral("version");
        const QString writtenFields = QStringLiteral("id,version");
        const Json noChange = Json::object();
        if (file) {
            // Drive v3 has no conditional update: the version is compared right before writing, and a
            // machine that wrote in between makes this one merge again.
            const auto now = co_await drive->getMetadata(fileId, versionField);
            if (!self)
                co_return Outcome::Failed;
            if (!now) {
                _logFailure(now.error().text());
                co_return Outcome::Failed;
            }
            if (now->version != file->version) {
                debugLog(QStringLiteral("Sync document changed on Drive meanwhile; merging again"));
                co_return Outcome::Conflict;
            }
            written = co_await drive->update(fileId, noChange, baseText, kMediaType, writtenFields);
        } else {
            const Json metadata = syncFileMetadata();
            written = co_await drive->create(metadata, baseText, kMediaType, writtenFields);
        }
        if (!self)
            co_return Outcome::Failed;
        if (!written || !written->id) {
            _logFailure(written ? QStringLiteral("Drive answered without an id") : written.error().text());
            co_return Outcome::Failed;
        }
        fileId = *written->id;
        m_knownVersion = written->version;
    } else {
        m_knownVersion = file ? file->version : std::nullopt;
    }
    co_return _store(snapshot, out.merged, baseText, fileId) ? Outcome::Done : Outcome::Failed;
}

bool DriveSyncService::_store(
    const SharedParts& snapshot, const SharedParts& merged, const QByteArray& baseText, const QString& fileId)
{
    SharedParts current = sharedPartsOf(m_settings.values());
    SharedParts result = merged;
    // Changes made here while the sync was away are newer than anything in the merge; they go up next time.
    if (!sameContent(current, snapshot))
        result = mergeSharedParts(
            snapshot, current, SyncStamp {std::numeric_limits<qint64>::max(), {}}, merged, SyncStamp {});
    const bool changed = !sameContent(result, current);
    const bool sourcesChanged = !sameSources(result, current);
    // A sync that found everything as it was writes nothing: the preferences may be megabytes.
    if (!changed && m_store.getString(kBaseFileKey) == fileId
        && m_store.getString(kBaseKey) == QString::fromUtf8(baseText))
        return true;

    const auto oldBase = m_store.value(kBaseKey);
    const auto oldFile = m_store.value(kBaseFileKey);
    m_store.setValue(kBaseKey, QString::fromUtf8(baseText));
    m_store.setValue(kBaseFileKey, fileId);
    SettingsValues next = m_settings.values();
    putSharedParts(next, std::move(result));
    m_applying = true;
    const bool stored = m_settings.replaceAllIfStored(next, m_store);
    m_applying = false;
    if (!stored) {
        // The base must not run ahead of the settings it describes.
        const auto restore = [this](const QString& key, const std::optional<PreferenceValue>& value) {
            if (value)
                m_store.setValue(key, *value);
            else
                m_store.remove(key);
        };
        restore(kBaseKey, oldBase);
        restore(kBaseFileKey, oldFile);
        _logFailure(QStringLiteral("the merged settings could not be stored"));
        return false;
    }
    if (changed) {
        debugLog(QStringLiteral("Synced with Drive: applied changes from other machines"));
        Q_EMIT m_settings.sharedPartsSynced(sourcesChanged);
    }
    return true;
}

QCoro::Task<> DriveSyncService::_poll()
{
    if (!isEnabled() || m_running || m_polling)
        co_return;
    QPointer<DriveSyncService> self(this);
    const std::shared_ptr<DriveApi> drive = m_auth.driveApi();
    m_polling = true;
    const auto found = co_await findSyncFile(drive);
    if (!self)
        co_return;
    m_polling = false;
    // A failed look is left to the next full sync to report.
    if (!found)
        co_return;
    const std::optional<qint64> version = found.value() ? found.value()->version : std::nullopt;
    if (!m_knownVersion || version != m_knownVersion)
        (void)syncNow();
}

} // namespace glimmora
