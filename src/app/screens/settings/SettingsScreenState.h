#pragma once

#include "components/MessageBarState.h"
#include "dialogs/FolderPickerModalState.h"
#include "PhotosImportFlow.h"
#include "services/GooglePhotosService.h"
#include "services/SettingsService.h"
#include "services/SourceDescriptors.h"
#include "SettingsRow.h"

#include <QColor>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QQmlListProperty>
#include <QQmlParserStatus>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <vector>

namespace glimmora {

class GoogleAuthService;
class GooglePhotosService;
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
    Q_MOC_INCLUDE("services/GooglePhotosService.h")
    Q_PROPERTY(glimmora::SettingsService* settingsService MEMBER m_settings NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(glimmora::GoogleAuthService* authService MEMBER m_auth NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(glimmora::GooglePhotosService* photosService MEMBER m_photos NOTIFY servicesChanged REQUIRED)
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
    Q_PROPERTY(bool safeModeOnly READ safeModeOnly WRITE setSafeModeOnly NOTIFY copyChanged)
    Q_PROPERTY(bool favoritesOnly READ favoritesOnly WRITE setFavoritesOnly NOTIFY copyChanged)
    Q_PROPERTY(bool autoSyncDrive READ autoSyncDrive WRITE setAutoSyncDrive NOTIFY copyChanged)
    Q_PROPERTY(bool enablePhotos READ enablePhotos WRITE setEnablePhotos NOTIFY copyChanged)
    Q_PROPERTY(bool enableDrive READ enableDrive WRITE setEnableDrive NOTIFY copyChanged)
    Q_PROPERTY(bool enableLocal READ enableLocal WRITE setEnableLocal NOTIFY copyChanged)
    // Rows: text is the path.
    Q_PROPERTY(
        QQmlListProperty<glimmora::SettingsRow> localFolders READ localFolders NOTIFY localFoldersChanged)
    Q_PROPERTY(QString localPath READ localPath WRITE setLocalPath NOTIFY localPathChanged)
    Q_PROPERTY(bool newLocalIsNsfw READ newLocalIsNsfw NOTIFY copyChanged)

    // The store, read afresh at every change.
    Q_PROPERTY(int favoriteCount READ favoriteCount NOTIFY storeChanged)
    // Rows: text is the name, detail "{count} • {date}".
    Q_PROPERTY(
        QQmlListProperty<glimmora::SettingsRow> photosGroups READ photosGroups NOTIFY photosGroupsChanged)
    // Rows: text is "{name} [{class}]", with emoji and tooltip.
    Q_PROPERTY(
        QQmlListProperty<glimmora::SettingsRow> driveFolders READ driveFolders NOTIFY driveFoldersChanged)
    // Rows: text is the display name, detail the key.
    Q_PROPERTY(QQmlListProperty<glimmora::SettingsRow> bans READ bans NOTIFY bansChanged)
    // Rows: text is the key without its source prefix, detail the key.
    Q_PROPERTY(
        QQmlListProperty<glimmora::SettingsRow> nsfwOverrides READ nsfwOverrides NOTIFY nsfwOverridesChanged)

    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY flagsChanged)
    Q_PROPERTY(bool isSigningIn READ isSigningIn NOTIFY flagsChanged)
    Q_PROPERTY(bool isPhotosPickerBusy READ isPhotosPickerBusy NOTIFY flagsChanged)
    // The dialogs over the page, each with its own state.
    Q_PROPERTY(glimmora::FolderPickerModalState* folderPicker READ folderPicker CONSTANT)
    Q_PROPERTY(glimmora::PhotosImportFlow* photosImport READ photosImport CONSTANT)
    Q_PROPERTY(bool isBackingUp READ isBackingUp NOTIFY flagsChanged)
    Q_PROPERTY(bool isRestoring READ isRestoring NOTIFY flagsChanged)

    // The page's message bar; the message properties below read it.
    Q_PROPERTY(glimmora::MessageBarState* messageBar READ messageBar CONSTANT)
    Q_PROPERTY(bool messageShown READ messageShown NOTIFY messageChanged)
    Q_PROPERTY(QString messageText READ messageText NOTIFY messageChanged)
    Q_PROPERTY(QColor messageColor READ messageColor NOTIFY messageChanged)
    // The message tells of work still running: its bar shows a spinner.
    Q_PROPERTY(bool messageBusy READ messageBusy NOTIFY messageChanged)

public:
    explicit SettingsScreenState(QObject* parent = nullptr);
    ~SettingsScreenState() override;

    void classBegin() override { }
    // Opening: every required service is set by now.
    void componentComplete() override;

    [[nodiscard]] QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);

    [[nodiscard]] int slideDuration() const { return _slideDuration; }
    [[nodiscard]] int fadeDuration() const { return _fadeDuration; }
    [[nodiscard]] double maxZoom() const { return _maxZoom; }
    [[nodiscard]] QString slideDurationText() const;
    [[nodiscard]] QString fadeDurationText() const;
    [[nodiscard]] QString maxZoomText() const;
    [[nodiscard]] bool showClock() const { return _showClock; }
    [[nodiscard]] bool showFileName() const { return _showFileName; }
    [[nodiscard]] bool adaptivePerformance() const { return _adaptivePerformance; }
    [[nodiscard]] bool safeModeOnly() const { return _safeModeOnly; }
    [[nodiscard]] bool favoritesOnly() const { return _favoritesOnly; }
    [[nodiscard]] bool autoSyncDrive() const { return _autoSyncDrive; }
    [[nodiscard]] bool enablePhotos() const { return _enablePhotos; }
    [[nodiscard]] bool enableDrive() const { return _enableDrive; }
    [[nodiscard]] bool enableLocal() const { return _enableLocal; }
    void setShowClock(bool on) { setCopied(_showClock, on); }
    void setShowFileName(bool on) { setCopied(_showFileName, on); }
    void setAdaptivePerformance(bool on) { setCopied(_adaptivePerformance, on); }
    void setSafeModeOnly(bool on) { setCopied(_safeModeOnly, on); }
    void setFavoritesOnly(bool on) { setCopied(_favoritesOnly, on); }
    void setAutoSyncDrive(bool on) { setCopied(_autoSyncDrive, on); }
    void setEnablePhotos(bool on) { setCopied(_enablePhotos, on); }
    void setEnableDrive(bool on) { setCopied(_enableDrive, on); }
    void setEnableLocal(bool on) { setCopied(_enableLocal, on); }
    [[nodiscard]] QQmlListProperty<SettingsRow> localFolders() { return {this, &m_localFolderRows}; }
    [[nodiscard]] const QList<SettingsRow*>& localFoldersRows() const { return m_localFolderRows; }
    [[nodiscard]] QString localPath() const { return _localPathController; }
    void setLocalPath(const QString& text);
    [[nodiscard]] bool newLocalIsNsfw() const { return _newLocalIsNsfw; }

    [[nodiscard]] int favoriteCount() const;
    [[nodiscard]] QQmlListProperty<SettingsRow> photosGroups() { return {this, &m_photosGroupRows}; }
    [[nodiscard]] const QList<SettingsRow*>& photosGroupsRows() const { return m_photosGroupRows; }
    [[nodiscard]] QQmlListProperty<SettingsRow> driveFolders() { return {this, &m_driveFolderRows}; }
    [[nodiscard]] const QList<SettingsRow*>& driveFoldersRows() const { return m_driveFolderRows; }
    [[nodiscard]] QQmlListProperty<SettingsRow> bans() { return {this, &m_banRows}; }
    [[nodiscard]] const QList<SettingsRow*>& bansRows() const { return m_banRows; }
    [[nodiscard]] QQmlListProperty<SettingsRow> nsfwOverrides() { return {this, &m_overrideRows}; }
    [[nodiscard]] const QList<SettingsRow*>& nsfwOverridesRows() const { return m_overrideRows; }

    [[nodiscard]] bool isSignedIn() const { return _isSignedIn; }
    [[nodiscard]] bool isSigningIn() const { return _isSigningIn; }
    [[nodiscard]] bool isPhotosPickerBusy() const { return m_photosImport.isPhotosPickerBusy(); }
    [[nodiscard]] FolderPickerModalState* folderPicker() { return &m_folderPicker; }
    [[nodiscard]] PhotosImportFlow* photosImport() { return &m_photosImport; }
    [[nodiscard]] bool isBackingUp() const { return _isBackingUp; }
    [[nodiscard]] bool isRestoring() const { return _isRestoring; }

    [[nodiscard]] MessageBarState* messageBar() { return &m_messageBar; }
    [[nodiscard]] bool messageShown() const { return m_messageBar.visible(); }
    [[nodiscard]] QString messageText() const { return m_messageBar.text(); }
    [[nodiscard]] bool messageBusy() const { return m_messageBar.busy(); }
    [[nodiscard]] QColor messageColor() const { return m_messageBar.color(); }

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
    void localFoldersChanged();
    void photosGroupsChanged();
    void driveFoldersChanged();
    void bansChanged();
    void nsfwOverridesChanged();
    void flagsChanged();
    void messageChanged();
    // "Mentés" has stored the settings and asks for the page to be closed.
    void closeRequested();

private:
    void _fillCopy();
    void _syncCopyRows();
    void _syncStoreRows();
    // Updates the rows in place; the list itself only changes (and is announced) when its length does.
    void syncRows(QList<SettingsRow*>& rows, SettingsRow::Kind kind, std::vector<SettingsRow::Values> values,
        void (SettingsScreenState::*lengthChanged)());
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
    QPointer<GooglePhotosService> m_photos;
    QPointer<QQuickWindow> m_window;
    FolderPickerModalState m_folderPicker;
    PhotosImportFlow m_photosImport;
    bool m_opened = false;
    bool m_closed = false;

    int _slideDuration = 0;
    int _fadeDuration = 0;
    double _maxZoom = 0;
    bool _showClock = false;
    bool _showFileName = false;
    bool _adaptivePerformance = false;
    bool _safeModeOnly = false;
    bool _favoritesOnly = false;
    bool _autoSyncDrive = false;
    bool _enablePhotos = false;
    bool _photosIsNsfw = false;
    bool _enableDrive = false;
    bool _enableLocal = false;
    std::vector<LocalFolderInfo> _localFolders;
    QString _localPathController;
    bool _newLocalIsNsfw = false;
    bool _isSignedIn = false;
    bool _isSigningIn = false;
    bool m_signInCancelled = false; // the user gave the waiting sign-in up: no failure to report
    bool _isBackingUp = false;
    bool _isRestoring = false;

    MessageBarState m_messageBar;

    QList<SettingsRow*> m_localFolderRows;
    QList<SettingsRow*> m_photosGroupRows;
    QList<SettingsRow*> m_driveFolderRows;
    QList<SettingsRow*> m_banRows;
    QList<SettingsRow*> m_overrideRows;
};

// "{s} másodperc" with one decimal, a tie rounding up: 750 ms reads 0.8.
[[nodiscard]] QString fadeSecondsText(int milliseconds);
// The key without a leading "drive:", "photos:" or "local:".
[[nodiscard]] QString keyWithoutSourcePrefix(const QString& key);

} // namespace glimmora
