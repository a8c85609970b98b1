#pragma once

#include "models/PhotoMediaItem.h"

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace glimmora {

class GooglePhotosService;
class PreferencesStore;
class SettingsService;

// A Photos group's picks outlive its Picker session: after each complete listing the group's manifest (item
// id, file name, MIME type) is written under ~/.local/share/glimmora/photos/{sessionId}/ and its pictures are
// kept beside it, out of the cache folder that the system may clear. When the session has expired, the
// group's pictures come from there.

// The group's folder; empty when there is no documents directory. Not created here.
[[nodiscard]] QString keptPhotosFolder(const QString& sessionId);
// The picks of the last complete listing; none when the group has no manifest or it cannot be read (logged).
[[nodiscard]] std::optional<QList<PhotoMediaItem>> readKeptManifest(const QString& sessionId);
// Creates the folder and replaces the manifest as a whole; false when it cannot be written (logged).
bool writeKeptManifest(const QString& sessionId, const QList<PhotoMediaItem>& items);
// The kept copy of one pick, when it is there with content.
[[nodiscard]] std::optional<QString> keptPhotoFile(const QString& sessionId, const PhotoMediaItem& item);
// Deletes the group's folder with everything in it; true when nothing is left. A keeping in progress for the
// group stops at its next picture.
bool removeKeptPhotos(const QString& sessionId);

// Deletes the kept folders of every group whose session is not among sessionIds (empty: every group's, as
// at sign-out). True when none is left.
bool removeKeptPhotosOfOtherGroups(const QStringList& sessionIds);
// Whether the settings still list a group of this session. A listing or keeping that finishes for a group
// that is no longer listed writes nothing.
[[nodiscard]] bool isListedGroup(const SettingsService* settings, const QString& sessionId);

class PhotoKeeper;

// At start: the keeper follows the settings' group list, and the kept folders of groups no longer listed are
// deleted, unless the stored settings could not all be read (their groups may only be out of view then).
void startKeptPhotos(PhotoKeeper& keeper, SettingsService* settings, const PreferencesStore& store);

// A session listed afresh; none when the listing was refused, cut short or failed.
QCoro::Task<std::optional<QList<PhotoMediaItem>>> relistSession(
    QPointer<GooglePhotosService> photos, QString sessionId);

// The keeper's download in progress. A slide wanting the same picture waits for it rather than fetching it a
// second time.
class KeeperDownload : public QObject
{
    Q_OBJECT

public:
    KeeperDownload(QString sessionId, QString pickId)
        : sessionId(std::move(sessionId))
        , pickId(std::move(pickId))
    { }

    const QString sessionId;
    const QString pickId;
    bool done = false;

Q_SIGNALS:
    void finished();
};

// Downloads the picks of groups into their kept folders in the background: one picture at a time, a pause
// between two, and none while a slide waits for its own download. The application makes one and lends it to
// the slideshow and the settings screen, so they share its queue.
class PhotoKeeper : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created once at start-up")

public:
    explicit PhotoKeeper(GooglePhotosService* photos, QObject* parent = nullptr);

    // Lists the group's session, writes its manifest and keeps its picks. For a group just imported.
    void keepGroup(const QString& sessionId);
    // Keeps picks that were just listed (their manifest written). Replaces a queued keeping of the group.
    void keepPicks(const QString& sessionId, QList<PhotoMediaItem> items, QDateTime listedAt);

    [[nodiscard]] bool isKeeping(const QString& sessionId) const;
    // Pictures of the group kept so far and in all, while it is queued or being kept; (0, 0) otherwise.
    [[nodiscard]] std::pair<int, int> progressOf(const QString& sessionId) const;

    // A slide is waiting for a download of its own; keeping waits until none is.
    void foregroundStarted() { ++m_foreground; }
    void foregroundFinished() { --m_foreground; }
    // The keeper's download of this pick, while it is on its way.
    [[nodiscard]] std::shared_ptr<KeeperDownload> downloading(
        const QString& sessionId, const QString& pickId) const;
    // The pause between two pictures.
    void setPauseMs(int ms) { m_pauseMs = ms; }
    // The settings whose group list decides what may still be kept; a group gone from it has what the
    // keeper wrote for it deleted. Without them, only a group's missing folder stops its keeping.
    void setSettingsService(SettingsService* settings);
    // A pick whose download fails goes to the end of its group's queue, this many tries in all.
    static constexpr int kKeepTries = 3;

Q_SIGNALS:
    void progressChanged(const QString& sessionId, int kept, int total);
    // Every pick of the group was tried; `kept` of `total` are on disk.
    void groupKept(const QString& sessionId, int kept, int total);

private:
    struct Job
    {
        QString sessionId;
        QList<PhotoMediaItem> items;
        QDateTime listedAt; // invalid: the session is to be listed first
        int next = 0;
        int kept = 0;
        QHash<QString, int> tries; // failed downloads by pick id
        bool renewAddresses = false; // Google refused an address: list the session before the next pick
    };

    QCoro::Task<> _run();
    [[nodiscard]] Job* _job(const QString& sessionId);
    void _enqueue(Job job);
    // False, with the job ended and its folder deleted, when the group is gone from the settings.
    bool _stillListed(const QString& sessionId);

    QPointer<GooglePhotosService> m_photos;
    QPointer<SettingsService> m_settings;
    QList<Job> m_jobs;
    bool m_running = false;
    std::shared_ptr<KeeperDownload> m_download;
    int m_foreground = 0;
    int m_pauseMs = 300;
};

} // namespace glimmora
