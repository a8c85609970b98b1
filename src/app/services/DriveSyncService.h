#pragma once

#include "SyncDocument.h"

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QTimer>

namespace glimmora {

class DriveApi;
class GoogleAuthService;
class PreferencesStore;
class SettingsService;

// When a sync runs by itself (see DriveSyncService::start()).
struct SyncTimings
{
    int debounceMs = 10'000; // after the last local change of a shared part
    int maxWaitMs = 60'000; // the longest a steady stream of changes holds its sync back
    int periodMs = 10 * 60'000; // a full sync while running
    int pollMs = 30'000; // a look at the document's version alone; a new one starts a sync
};

// Keeps the shared parts of the settings (SyncMerge.h) in step with one document in the user's Drive while
// `autoSyncDrive` is on and an account is signed in. Each sync merges three ways against the last synced
// copy, which is kept in the preferences next to the settings and replaced only together with them, after
// Drive holds the merge. A failure changes nothing locally, is logged once until a sync succeeds again,
// and is retried at the next occasion.
class DriveSyncService : public QObject
{
    Q_OBJECT

public:
    static const QString fileName;
    // Uploads refused because another machine wrote in between, before this sync gives up.
    static constexpr int kMaxAttempts = 3;

    DriveSyncService(SettingsService& settings, GoogleAuthService& auth, PreferencesStore& store,
        QObject* parent = nullptr);
    ~DriveSyncService() override;

    void setTimings(const SyncTimings& timings);
    // From now on: a sync when the setting is switched on or an account signs in, after local changes
    // (debounced), when the settings page stores its edits, every periodMs, and when the version polled
    // every pollMs is not the one last synced.
    void start();

    [[nodiscard]] bool isEnabled() const;
    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] const QString& machineId() const { return m_machineId; }

    // Syncs now; one under way runs once more afterwards instead, and this returns false at once. True when
    // the local settings and Drive agree afterwards.
    QCoro::Task<bool> syncNow();

Q_SIGNALS:
    void syncFinished(bool ok);

private:
    enum class Outcome { Done, Failed, Conflict };

    QCoro::Task<Outcome> _syncOnce(std::shared_ptr<DriveApi> drive);
    QCoro::Task<> _poll();
    void _onLocalChange();
    void _logFailure(const QString& text);
    // The merge stored with its base; false (logged) when the preferences could not be written.
    bool _store(const SharedParts& snapshot, const SharedParts& merged, const QByteArray& baseText,
        const QString& fileId);

    SettingsService& m_settings;
    GoogleAuthService& m_auth;
    PreferencesStore& m_store;
    SyncTimings m_timings;
    QString m_machineId;
    qint64 m_localChangedAt = 0; // ms since the epoch; 0: no local change known
    std::optional<qint64> m_firstPendingChange;
    std::optional<qint64> m_knownVersion;
    bool m_running = false;
    bool m_again = false;
    bool m_applying = false;
    bool m_polling = false;
    QString m_lastFailure;
    QTimer m_debounce;
    QTimer m_period;
    QTimer m_poll;
};

} // namespace glimmora
