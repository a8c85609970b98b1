#pragma once

#include "components/MessageBarState.h"
#include "dialogs/FolderPickerModalState.h"
#include "PhotosImportFlow.h"
#include "services/GooglePhotosService.h"
#include "services/SettingsService.h"
#include "services/SourceDescriptors.h"
#include "SettingsListModel.h"

#include <QColor>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <vector>

namespace glimmora {

class DriveService;
class GoogleAuthService;
class GooglePhotosService;
class PhotoKeeper;
class SettingsService;

// The settings page's state. Switches, sliders and the local folder list edit a copy that goes back into the
// store on every close; the Drive folders, Photos groups, bans and overrides are edited in the store itself.
class SettingsScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("services/SettingsService.h")
    Q_MOC_INCLUDE("services/GoogleAuthService.h")
    Q_MOC_INCLUDE("services/DriveService.h")
    Q_MOC_INCLUDE("services/GooglePhotosService.h")
    Q_MOC_INCLUDE("catalogue/KeptPhotos.h")
    Q_PROPERTY(glimmora::SettingsService* settingsService MEMBER m_settings NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(glimmora::GoogleAuthService* authService MEMBER m_auth NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(glimmora::DriveService* driveService MEMBER m_drive NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(glimmora::GooglePhotosService* photosService MEMBER m_photos NOTIFY servicesChanged REQUIRED)
    // Keeps the picks of a group just imported; without it they are only downloaded as they play.
    Q_PROPERTY(glimmora::PhotoKeeper* photoKeeper MEMBER m_keeper NOTIFY servicesChanged)
    // The page's window: closing it while the page is open stores like any other close.
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)

    // The copy.
    Q_PROPERTY(int slideDuration READ slideDuration NOTIFY copyChanged)
    Q_PROPERTY(int fadeDuration READ fadeDuration NOTIFY copyChanged)
    Q_PROPERTY(double maxZoom READ maxZoom NOTIFY copyChanged)
    Q_PROPERTY(QString slideDurationText READ slideDurationText NOTIFY copyChanged)
    Q_PROPERTY(QString fadeDurationText READ fadeDurationText NOTIFY copyChanged)
    Q_PROPERTY(QString maxZoomText READ maxZoomText NOTIFY copyChanged)
    Q_PROPERTY(bool showClock READ showClock WRITE setShowClock NOTIFY copyChanged)
    Q_PROPERTY(bool showFileName READ showFileName WRITE setShowFileName NOTIFY copyChanged)
    Q_PROPERTY(
        bool adaptivePerformance READ adaptivePerformance WRITE setAdaptivePerformance NOTIFY copyChanged)
    Q_PROPERTY(bool wholePortraits READ wholePortraits WRITE setWholePortraits NOTIFY copyChanged)
    Q_PROPERTY(bool safeModeOnly READ safeModeOnly WRITE setSafeModeOnly NOTIFY copyChanged)
    Q_PROPERTY(bool favoritesOnly READ favoritesOnly WRITE setFavoritesOnly NOTIFY copyChanged)
    Q_PROPERTY(bool autoSyncDrive READ autoSyncDrive WRITE setAutoSyncDrive NOTIFY copyChanged)
    Q_PROPERTY(bool enablePhotos READ enablePhotos WRITE setEnablePhotos NOTIFY copyChanged)
    Q_PROPERTY(bool enableDrive READ enableDrive WRITE setEnableDrive NOTIFY copyChanged)
    Q_PROPERTY(bool enableLocal READ enableLocal WRITE setEnableLocal NOTIFY copyChanged)
    Q_PROPERTY(bool showDateTaken READ showDateTaken WRITE setShowDateTaken NOTIFY copyChanged)
    Q_PROPERTY(bool quietHoursOn READ quietHoursOn WRITE setQuietHoursOn NOTIFY copyChanged)
    Q_PROPERTY(QString quietHoursStartText READ quietHoursStartText NOTIFY copyChanged)
    Q_PROPERTY(QString quietHoursEndText READ quietHoursEndText NOTIFY copyChanged)
    // Rows: the label and key are the path.
    Q_PROPERTY(glimmora::SettingsListModel* localFolders READ localFolders CONSTANT)
    Q_PROPERTY(QString localPath READ localPath WRITE setLocalPath NOTIFY localPathChanged)
    Q_PROPERTY(bool newLocalIsNsfw READ newLocalIsNsfw NOTIFY copyChanged)

    // The store, read afresh at every change.
    Q_PROPERTY(int favoriteCount READ favoriteCount NOTIFY storeChanged)
    // Rows: the label is the name, the detail "{count} • {date}".
    Q_PROPERTY(glimmora::SettingsListModel* photosGroups READ photosGroups CONSTANT)
    // Rows: the label is "{name} [{class}]", with emoji and tooltip.
    Q_PROPERTY(glimmora::SettingsListModel* driveFolders READ driveFolders CONSTANT)
    // Rows: the label is the display name.
    Q_PROPERTY(glimmora::SettingsListModel* bans READ bans CONSTANT)
    // Rows: the label is the key without its source prefix, with emoji.
    Q_PROPERTY(glimmora::SettingsListModel* nsfwOverrides READ nsfwOverrides CONSTANT)

    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY flagsChanged)
    Q_PROPERTY(bool isSigningIn READ isSigningIn NOTIFY flagsChanged)
    Q_PROPERTY(bool isPhotosPickerBusy READ isPhotosPickerBusy NOTIFY flagsChanged)
    // The dialogs over the page, each with its own state.
    Q_PROPERTY(glimmora::FolderPickerModalState* folderPicker READ folderPicker CONSTANT)
    Q_PROPERTY(glimmora::PhotosImportFlow* photosImport READ photosImport CONSTANT)
    Q_PROPERTY(bool isBackingUp READ isBackingUp NOTIFY flagsChanged)
    Q_PROPERTY(bool isRestoring READ isRestoring NOTIFY flagsChanged)

    // The page's message bar.
    Q_PROPERTY(glimmora::MessageBarState* messageBar READ messageBar CONSTANT)

public:
    explicit SettingsScreenState(QObject* parent = nullptr);
    ~SettingsScreenState() override;

    void classBegin() override { }
    // Opening: every required service is set by now.
    void componentComplete() override;

    [[nodiscard]] QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);

    [[nodiscard]] int slideDuration() const { return m_slideDuration; }
    [[nodiscard]] int fadeDuration() const { return m_fadeDuration; }
    [[nodiscard]] double maxZoom() const { return m_maxZoom; }
    [[nodiscard]] QString slideDurationText() const;
    [[nodiscard]] QString fadeDurationText() const;
    [[nodiscard]] QString maxZoomText() const;
    [[nodiscard]] bool showClock() const { return m_showClock; }
    [[nodiscard]] bool showFileName() const { return m_showFileName; }
    [[nodiscard]] bool adaptivePerformance() const { return m_adaptivePerformance; }
    [[nodiscard]] bool wholePortraits() const { return m_wholePortraits; }
    [[nodiscard]] bool safeModeOnly() const { return m_safeModeOnly; }
    [[nodiscard]] bool favoritesOnly() const { return m_favoritesOnly; }
    [[nodiscard]] bool autoSyncDrive() const { return m_autoSyncDrive; }
    [[nodiscard]] bool enablePhotos() const { return m_enablePhotos; }
    [[nodiscard]] bool enableDrive() const { return m_enableDrive; }
    [[nodiscard]] bool enableLocal() const { return m_enableLocal; }
    void setShowClock(bool on) { setCopied(m_showClock, on); }
    void setShowFileName(bool on) { setCopied(m_showFileName, on); }
    void setAdaptivePerformance(bool on) { setCopied(m_adaptivePerformance, on); }
    void setWholePortraits(bool on) { setCopied(m_wholePortraits, on); }
    void setSafeModeOnly(bool on) { setCopied(m_safeModeOnly, on); }
    void setFavoritesOnly(bool on) { setCopied(m_favoritesOnly, on); }
    void setAutoSyncDrive(bool on) { setCopied(m_autoSyncDrive, on); }
    void setEnablePhotos(bool on) { setCopied(m_enablePhotos, on); }
    void setEnableDrive(bool on) { setCopied(m_enableDrive, on); }
    void setEnableLocal(bool on) { setCopied(m_enableLocal, on); }
    [[nodiscard]] bool showDateTaken() const { return m_showDateTaken; }
    void setShowDateTaken(bool on) { setCopied(m_showDateTaken, on); }
    [[nodiscard]] bool quietHoursOn() const { return m_quietHoursStart != m_quietHoursEnd; }
    // On brings back the times last set on this page, else 23:00-07:00; off makes the span empty.
    void setQuietHoursOn(bool on);
    [[nodiscard]] QString quietHoursStartText() const { return timeText(m_quietHoursStart); }
    [[nodiscard]] QString quietHoursEndText() const { return timeText(m_quietHoursEnd); }
    // "H:MM" or "HH:MM"; anything else, or a span that would be empty, keeps the last good time (false).
    Q_INVOKABLE bool setQuietHoursStartText(const QString& text);
    Q_INVOKABLE bool setQuietHoursEndText(const QString& text);
    // Minutes after midnight from "H:MM" or "HH:MM"; -1 for anything else.
    [[nodiscard]] static int minuteOfDay(const QString& text);
    [[nodiscard]] static QString timeText(int minuteOfDay);
    [[nodiscard]] SettingsListModel* localFolders() { return &m_localFolderRows; }
    [[nodiscard]] QString localPath() const { return m_localPathController; }
    void setLocalPath(const QString& text);
    [[nodiscard]] bool newLocalIsNsfw() const { return m_newLocalIsNsfw; }

    [[nodiscard]] int favoriteCount() const;
    [[nodiscard]] SettingsListModel* photosGroups() { return &m_photosGroupRows; }
    [[nodiscard]] SettingsListModel* driveFolders() { return &m_driveFolderRows; }
    [[nodiscard]] SettingsListModel* bans() { return &m_banRows; }
    [[nodiscard]] SettingsListModel* nsfwOverrides() { return &m_overrideRows; }

    [[nodiscard]] bool isSignedIn() const { return m_isSignedIn; }
    [[nodiscard]] bool isSigningIn() const { return m_isSigningIn; }
    [[nodiscard]] bool isPhotosPickerBusy() const { return m_photosImport.isPhotosPickerBusy(); }
    [[nodiscard]] FolderPickerModalState* folderPicker() { return &m_folderPicker; }
    [[nodiscard]] PhotosImportFlow* photosImport() { return &m_photosImport; }
    [[nodiscard]] bool isBackingUp() const { return m_isBackingUp; }
    [[nodiscard]] bool isRestoring() const { return m_isRestoring; }

    [[nodiscard]] MessageBarState* messageBar() { return &m_messageBar; }

    // Slider positions, taken as the slider reports them.
    Q_INVOKABLE void moveSlideDuration(double value);
    Q_INVOKABLE void moveFadeDuration(double value);
    Q_INVOKABLE void moveMaxZoom(double value);

    // Local folders (the copy).
    Q_INVOKABLE void addLocalFolder();
    Q_INVOKABLE void removeLocalFolder(int index);
    Q_INVOKABLE void toggleLocalFolderNsfw(int index);
    Q_INVOKABLE void toggleNewLocalIsNsfw();
    // A folder chosen in the desktop's folder chooser goes into the path field, with a trailing slash.
    Q_INVOKABLE void chooseLocalFolder(const QUrl& folder);
    // Where the folder chooser starts: beside the local folder added last, else in the user's Pictures folder
    // (the home folder where there is none).
    Q_INVOKABLE [[nodiscard]] QUrl folderChooserStart() const;

    // Photos groups and Drive folders (the store).
    Q_INVOKABLE void setPhotosGroupEnabled(int index, bool enabled);
    Q_INVOKABLE void togglePhotosGroupNsfw(int index);
    Q_INVOKABLE void removePhotosGroup(int index);
    Q_INVOKABLE void toggleDriveFolderNsfw(int index);

    // Curation records (the store).
    Q_INVOKABLE void unbanImage(const QString& key);
    Q_INVOKABLE void clearAllBans();
    Q_INVOKABLE void clearItemNsfwOverride(const QString& key);
    Q_INVOKABLE void clearAllNsfwOverrides();

    // The dialogs over the page.
    Q_INVOKABLE void pickDriveFolders() { (void)_pickDriveFolders(); }
    Q_INVOKABLE void _openGooglePhotosPicker();
    Q_INVOKABLE void _renamePhotosGroup(int index);
    QCoro::Task<> _pickDriveFolders();

    // The buttons' long-running actions; the view does not wait for them.
    Q_INVOKABLE void saveAndClose() { (void)_saveAndClose(); }
    Q_INVOKABLE void signIn() { (void)_handleSignIn(); }
    // Gives up the browser sign-in that is waiting.
    Q_INVOKABLE void cancelSignIn();
    Q_INVOKABLE void signOut() { (void)_handleSignOut(); }
    Q_INVOKABLE void backUp() { (void)_handleDriveBackup(); }
    Q_INVOKABLE void restore() { (void)_handleDriveRestore(); }
    // The closing handler: runs once the page has been closed, however that happened.
    Q_INVOKABLE void pageClosed();

    // Copy into the store, save, then tell the slideshow. False when the save failed (nothing is told).
    QCoro::Task<bool> _saveSettingsInternal();
    QCoro::Task<> _saveAndClose();
    QCoro::Task<> _handleSignIn();
    QCoro::Task<> _handleSignOut();
    QCoro::Task<> _handleDriveBackup();
    QCoro::Task<> _handleDriveRestore();

    static constexpr int kMessageMs = 4000;
    static constexpr int kFailedSignInMessageMs = 8000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void servicesChanged();
    void windowChanged();
    void copyChanged();
    void localPathChanged();
    void storeChanged();
    void flagsChanged();
    // "Mentés" has stored the settings and asks for the page to be closed.
    void closeRequested();

private:
    void _fillCopy();
    void _syncCopyRows();
    void _syncStoreRows();
    void _writeCopyToStore();
    // Deletes the kept picks of a removed Photos group.
    void _forgetPhotosGroup(const QString& sessionId);
    void _connectPhotosImport();
    void _showMessage(const QString& text, MessageTone tone, int durationMs = kMessageMs, bool busy = false);
    void setCopied(bool& field, bool value);
    void setFlag(bool& flag, bool value);
    // Still on screen: opened and not yet closed.
    [[nodiscard]] bool isOpen() const { return m_opened && !m_closed; }

    QPointer<SettingsService> m_settings;
    QPointer<GoogleAuthService> m_auth;
    QPointer<DriveService> m_drive;
    QPointer<GooglePhotosService> m_photos;
    QPointer<PhotoKeeper> m_keeper;
    QPointer<QQuickWindow> m_window;
    FolderPickerModalState m_folderPicker;
    PhotosImportFlow m_photosImport;
    bool m_opened = false;
    bool m_closed = false;

    int m_slideDuration = 0;
    int m_fadeDuration = 0;
    double m_maxZoom = 0;
    bool m_showClock = false;
    bool m_showFileName = false;
    bool m_adaptivePerformance = false;
    bool m_wholePortraits = false;
    bool m_safeModeOnly = false;
    bool m_favoritesOnly = false;
    bool m_autoSyncDrive = false;
    bool m_enablePhotos = false;
    bool m_photosIsNsfw = false;
    bool m_enableDrive = false;
    bool m_enableLocal = false;
    bool m_showDateTaken = false;
    int m_quietHoursStart = 0;
    int m_quietHoursEnd = 0;
    // The span last switched off on this page, brought back when switched on again.
    int m_lastQuietStart = 23 * 60;
    int m_lastQuietEnd = 7 * 60;
    std::vector<LocalFolderInfo> m_localFolders;
    QString m_localPathController;
    bool m_newLocalIsNsfw = false;
    bool m_isSignedIn = false;
    bool m_isSigningIn = false;
    bool m_signInCancelled = false; // the user gave the waiting sign-in up: no failure to report
    bool m_isBackingUp = false;
    bool m_isRestoring = false;

    MessageBarState m_messageBar;

    SettingsListModel m_localFolderRows;
    SettingsListModel m_photosGroupRows;
    SettingsListModel m_driveFolderRows;
    SettingsListModel m_banRows;
    SettingsListModel m_overrideRows;
};

// "{s} másodperc" with one decimal, a tie rounding up: 750 ms reads 0.8.
[[nodiscard]] QString fadeSecondsText(int milliseconds);
// The key without a leading "drive:", "photos:" or "local:".
[[nodiscard]] QString keyWithoutSourcePrefix(const QString& key);

} // namespace glimmora
