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

// The settings page's state. Switches, sliders and the local folder list edit a draft of the settings that
// goes back into the store on every close; the Drive folders, Photos groups, bans and overrides are edited in
// the store itself.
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

    // The draft the switches, sliders and the local folder list edit; stored when the page closes.
    Q_PROPERTY(glimmora::SettingsService* draft READ draft CONSTANT)
    Q_PROPERTY(QString slideDurationText READ slideDurationText NOTIFY draftChanged)
    Q_PROPERTY(QString fadeDurationText READ fadeDurationText NOTIFY draftChanged)
    Q_PROPERTY(QString maxZoomText READ maxZoomText NOTIFY draftChanged)
    Q_PROPERTY(bool quietHoursOn READ quietHoursOn WRITE setQuietHoursOn NOTIFY draftChanged)
    Q_PROPERTY(QString quietHoursStartText READ quietHoursStartText NOTIFY draftChanged)
    Q_PROPERTY(QString quietHoursEndText READ quietHoursEndText NOTIFY draftChanged)
    // Rows: the label and key are the path.
    Q_PROPERTY(glimmora::SettingsListModel* localFolders READ localFolders CONSTANT)
    Q_PROPERTY(QString localPath READ localPath WRITE setLocalPath NOTIFY localPathChanged)
    Q_PROPERTY(bool newLocalIsNsfw READ newLocalIsNsfw NOTIFY newLocalIsNsfwChanged)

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

    [[nodiscard]] SettingsService* draft() { return &m_draft; }
    [[nodiscard]] QString slideDurationText() const;
    [[nodiscard]] QString fadeDurationText() const;
    [[nodiscard]] QString maxZoomText() const;
    [[nodiscard]] bool quietHoursOn() const { return m_draft.quietHours().isSet(); }
    // On brings back the times last set on this page, else 23:00-07:00; off makes the span empty.
    void setQuietHoursOn(bool on);
    [[nodiscard]] QString quietHoursStartText() const { return timeText(m_draft.quietHoursStart()); }
    [[nodiscard]] QString quietHoursEndText() const { return timeText(m_draft.quietHoursEnd()); }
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

    // Slider positions, taken as the slider reports them (rounded to what is stored).
    Q_INVOKABLE void moveSlideDuration(double value);
    Q_INVOKABLE void moveFadeDuration(double value);
    Q_INVOKABLE void moveMaxZoom(double value);

    // Local folders (the draft).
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

    // The draft into the store, save, then tell the slideshow. False when the save failed (nothing is told).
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
    // Any setting of the draft changed.
    void draftChanged();
    void newLocalIsNsfwChanged();
    void localPathChanged();
    void storeChanged();
    void flagsChanged();
    // "Mentés" has stored the settings and asks for the page to be closed.
    void closeRequested();

private:
    void _syncLocalFolderRows();
    void _syncStoreRows();
    // Deletes the kept picks of a removed Photos group.
    void _forgetPhotosGroup(const QString& sessionId);
    void _connectPhotosImport();
    void _showMessage(const QString& text, MessageTone tone, int durationMs = kMessageMs, bool busy = false);
    void setFlag(bool& flag, bool value);
    // One end of the quiet hours from its field's text; `otherEnd` is the span's other end.
    bool setQuietTime(const QString& text, int otherEnd, void (SettingsService::*set)(int));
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

    SettingsService m_draft;
    // The span last switched off on this page, brought back when switched on again.
    int m_lastQuietStart = 23 * 60;
    int m_lastQuietEnd = 7 * 60;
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
