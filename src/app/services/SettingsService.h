#pragma once

#include "CurationStore.h"
#include "models/QuietHours.h"
#include "SettingsValues.h"

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace glimmora {

class GoogleAuthService;
class PreferencesStore;

// Every user choice, observable: each setting is a property with its own change signal, so a screen binds
// to it and the slideshow reacts to what changed. The curation records are the curation() store. Changes
// live in memory and reach the preferences file only through save().
//
// Folders given on the command line are a layer for this run only: the slideshow plays them (and no cloud
// source), while the properties, save() and the configuration document keep to the stored settings.
class SettingsService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created once at start-up")
    Q_PROPERTY(int slideDuration READ slideDuration WRITE setSlideDuration NOTIFY slideDurationChanged)
    Q_PROPERTY(int fadeDuration READ fadeDuration WRITE setFadeDuration NOTIFY fadeDurationChanged)
    Q_PROPERTY(double maxZoom READ maxZoom WRITE setMaxZoom NOTIFY maxZoomChanged)
    Q_PROPERTY(bool showClock READ showClock WRITE setShowClock NOTIFY showClockChanged)
    Q_PROPERTY(bool showFileName READ showFileName WRITE setShowFileName NOTIFY showFileNameChanged)
    Q_PROPERTY(bool adaptivePerformance READ adaptivePerformance WRITE setAdaptivePerformance NOTIFY
            adaptivePerformanceChanged)
    Q_PROPERTY(bool wholePortraits READ wholePortraits WRITE setWholePortraits NOTIFY wholePortraitsChanged)
    Q_PROPERTY(bool safeModeOnly READ safeModeOnly WRITE setSafeModeOnly NOTIFY safeModeOnlyChanged)
    Q_PROPERTY(bool favoritesOnly READ favoritesOnly WRITE setFavoritesOnly NOTIFY favoritesOnlyChanged)
    Q_PROPERTY(bool autoSyncDrive READ autoSyncDrive WRITE setAutoSyncDrive NOTIFY autoSyncDriveChanged)
    Q_PROPERTY(bool enablePhotos READ enablePhotos WRITE setEnablePhotos NOTIFY enablePhotosChanged)
    Q_PROPERTY(bool photosIsNsfw READ photosIsNsfw WRITE setPhotosIsNsfw NOTIFY photosIsNsfwChanged)
    Q_PROPERTY(bool enableDrive READ enableDrive WRITE setEnableDrive NOTIFY enableDriveChanged)
    Q_PROPERTY(bool enableLocal READ enableLocal WRITE setEnableLocal NOTIFY enableLocalChanged)
    Q_PROPERTY(bool showDateTaken READ showDateTaken WRITE setShowDateTaken NOTIFY showDateTakenChanged)
    Q_PROPERTY(
        int quietHoursStart READ quietHoursStart WRITE setQuietHoursStart NOTIFY quietHoursStartChanged)
    Q_PROPERTY(int quietHoursEnd READ quietHoursEnd WRITE setQuietHoursEnd NOTIFY quietHoursEndChanged)
    Q_PROPERTY(glimmora::CurationStore* curation READ curationStore CONSTANT)
    // Folders from the command line play in this run instead of the stored sources.
    Q_PROPERTY(bool playsRunFolders READ playsRunFolders CONSTANT)

public:
    explicit SettingsService(QObject* parent = nullptr);
    explicit SettingsService(SettingsValues values, QObject* parent = nullptr);
    ~SettingsService() override;

    // Every preference read from the store, with defaults for what is missing or damaged.
    [[nodiscard]] static std::unique_ptr<SettingsService> load(PreferencesStore& store);
    [[nodiscard]] static std::unique_ptr<SettingsService> load();

    // Writes every key in its fixed order; false when the store could not be written (logged).
    QCoro::Task<bool> save();
    bool saveTo(PreferencesStore& store) const;
    // Stores a whole edit of the settings (the settings page closing) and, once stored, tells the listeners
    // that act on many settings at once (the slideshow's reload) through editsStored().
    QCoro::Task<bool> storeEdits();

    // Replaces every setting by these values, but only if they could be stored first: a failed save
    // changes nothing in memory or on disk. True when stored and applied.
    bool replaceAllIfStored(const SettingsValues& values, PreferencesStore& store);
    // The same, with the encoding and writing done away from the interface thread.
    QCoro::Task<bool> replaceAllInBackground(SettingsValues values, PreferencesStore& store);

    // Changes any settings at once on a copy of the values, then announces each one that changed. The copy
    // includes the curation maps: meant for edits of several settings, not for each key press.
    template<class F> void edit(F&& change)
    {
        SettingsValues next = m_values;
        change(next);
        apply(std::move(next));
    }

    // Takes over what the settings page edits on a draft (see copyChangedDraftSettings()) from another
    // settings object: the page's draft from the settings when it opens, the settings from the draft when it
    // closes. Each change is announced.
    void copyDraftSettings(const SettingsService& from);

    // Plays only these local folders in this run (the command line's).
    void useFoldersForThisRun(std::vector<LocalFolderInfo> folders);
    [[nodiscard]] bool playsRunFolders() const { return m_runFolders.has_value(); }
    // What the sources of the slideshow play: the run's folders when there are some, else the settings.
    [[nodiscard]] const std::vector<LocalFolderInfo>& playedLocalFolders() const;
    [[nodiscard]] bool playsLocal() const { return playsRunFolders() || m_values.enableLocal; }
    [[nodiscard]] bool playsDrive() const { return !playsRunFolders() && m_values.enableDrive; }
    [[nodiscard]] bool playsPhotos() const { return !playsRunFolders() && m_values.enablePhotos; }

    // The whole configuration as one document, members in their fixed order.
    [[nodiscard]] Json toFullJson() const { return settingsToDocument(m_values); }
    // The document, indented by two spaces, to the Drive backup file; true when it was written.
    QCoro::Task<bool> backupToDrive(GoogleAuthService& authService);
    // Reads the Drive backup and stores it merged over the settings; the settings change only when all of
    // that succeeded.
    QCoro::Task<bool> restoreFromDrive(GoogleAuthService& authService);
    // The part of the restore after the download: the backup's text merged over the settings and stored.
    QCoro::Task<bool> restoreFromText(QByteArray text, PreferencesStore& store);

    [[nodiscard]] const SettingsValues& values() const { return m_values; }
    [[nodiscard]] CurationStore& curation() { return m_curation; }
    [[nodiscard]] const CurationStore& curation() const { return m_curation; }
    [[nodiscard]] CurationStore* curationStore() { return &m_curation; }

    [[nodiscard]] int slideDuration() const { return m_values.slideDuration; }
    [[nodiscard]] int fadeDuration() const { return m_values.fadeDuration; }
    [[nodiscard]] double maxZoom() const { return m_values.maxZoom; }
    [[nodiscard]] bool showClock() const { return m_values.showClock; }
    [[nodiscard]] bool showFileName() const { return m_values.showFileName; }
    [[nodiscard]] bool adaptivePerformance() const { return m_values.adaptivePerformance; }
    [[nodiscard]] bool wholePortraits() const { return m_values.wholePortraits; }
    [[nodiscard]] bool safeModeOnly() const { return m_values.safeModeOnly; }
    [[nodiscard]] bool favoritesOnly() const { return m_values.favoritesOnly; }
    [[nodiscard]] bool autoSyncDrive() const { return m_values.autoSyncDrive; }
    [[nodiscard]] bool enablePhotos() const { return m_values.enablePhotos; }
    [[nodiscard]] bool photosIsNsfw() const { return m_values.photosIsNsfw; }
    [[nodiscard]] const std::optional<QString>& photosSessionId() const { return m_values.photosSessionId; }
    [[nodiscard]] const std::vector<GooglePhotosGroup>& photosGroups() const { return m_values.photosGroups; }
    [[nodiscard]] bool enableDrive() const { return m_values.enableDrive; }
    [[nodiscard]] const std::vector<DriveFolderInfo>& selectedFolders() const
    {
        return m_values.selectedFolders;
    }
    [[nodiscard]] bool enableLocal() const { return m_values.enableLocal; }
    [[nodiscard]] const std::vector<LocalFolderInfo>& localFolders() const { return m_values.localFolders; }
    [[nodiscard]] bool showDateTaken() const { return m_values.showDateTaken; }
    // Minutes after midnight; equal start and end mean no quiet hours.
    [[nodiscard]] int quietHoursStart() const { return m_values.quietHoursStart; }
    [[nodiscard]] int quietHoursEnd() const { return m_values.quietHoursEnd; }
    [[nodiscard]] QuietHours quietHours() const;

    // Each setter clamps where the stored value is clamped, and announces only a real change.
    void setSlideDuration(int seconds);
    void setFadeDuration(int milliseconds);
    void setMaxZoom(double zoom);
    void setShowClock(bool on);
    void setShowFileName(bool on);
    void setAdaptivePerformance(bool on);
    void setWholePortraits(bool on);
    void setSafeModeOnly(bool on);
    void setFavoritesOnly(bool on);
    void setAutoSyncDrive(bool on);
    void setEnablePhotos(bool on);
    void setPhotosIsNsfw(bool on);
    void setPhotosSessionId(std::optional<QString> sessionId);
    void setPhotosGroups(std::vector<GooglePhotosGroup> groups);
    void setEnableDrive(bool on);
    void setSelectedFolders(std::vector<DriveFolderInfo> folders);
    void setEnableLocal(bool on);
    void setLocalFolders(std::vector<LocalFolderInfo> folders);
    void setShowDateTaken(bool on);
    void setQuietHoursStart(int minuteOfDay);
    void setQuietHoursEnd(int minuteOfDay);

Q_SIGNALS:
    void slideDurationChanged();
    void fadeDurationChanged();
    void maxZoomChanged();
    void showClockChanged();
    void showFileNameChanged();
    void adaptivePerformanceChanged();
    void wholePortraitsChanged();
    void safeModeOnlyChanged();
    void favoritesOnlyChanged();
    void autoSyncDriveChanged();
    void enablePhotosChanged();
    void photosIsNsfwChanged();
    void photosSessionIdChanged();
    void photosGroupsChanged();
    void enableDriveChanged();
    void selectedFoldersChanged();
    void enableLocalChanged();
    void localFoldersChanged();
    void showDateTakenChanged();
    void quietHoursStartChanged();
    void quietHoursEndChanged();
    // A whole edit was stored (see storeEdits()).
    void editsStored();
    // A sync brought records or sources from other machines and stored them; with sourcesChanged the Drive
    // folders or Photos groups differ, so the pictures are to be gathered again.
    void sharedPartsSynced(bool sourcesChanged);

private:
    void apply(SettingsValues next);
    // Emits the named change signals (null: the curation store's).
    void announce(const std::vector<const char*>& changeSignals);
    template<class T> void assign(T SettingsValues::*field, T value, void (SettingsService::*changed)());

    SettingsValues m_values;
    CurationStore m_curation;
    std::optional<std::vector<LocalFolderInfo>> m_runFolders;
};

} // namespace glimmora
