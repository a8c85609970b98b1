#pragma once

#include "dialogs/DialogClosing.h"
#include "platform/Json.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace glimmora {

class GooglePhotosService;
class SettingsService;

// Bringing Google Photos picks in as photo groups: a picker session opened in the browser, its picks
// checked and named, and the renaming of a group. The dialogs bind to this object; the settings screen
// shows the messages it asks for and redraws its group list on groupsChanged.
class PhotosImportFlow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("services/SettingsService.h")
    Q_MOC_INCLUDE("services/GooglePhotosService.h")
    Q_PROPERTY(glimmora::SettingsService* settingsService READ settingsService WRITE setSettingsService NOTIFY
            servicesChanged)
    Q_PROPERTY(glimmora::GooglePhotosService* photosService READ photosService WRITE setPhotosService NOTIFY
            servicesChanged)
    Q_PROPERTY(bool isPhotosPickerBusy READ isPhotosPickerBusy NOTIFY isPhotosPickerBusyChanged)
    Q_PROPERTY(bool instructionsOpen READ instructionsOpen NOTIFY dialogsChanged)
    // The session says the user finished picking in the browser.
    Q_PROPERTY(bool pickingDone READ pickingDone NOTIFY pickingDoneChanged)
    Q_PROPERTY(bool notFoundOpen READ notFoundOpen NOTIFY dialogsChanged)
    Q_PROPERTY(bool namingOpen READ namingOpen NOTIFY dialogsChanged)
    Q_PROPERTY(int namingCount READ namingCount NOTIFY dialogsChanged)
    Q_PROPERTY(QString namingText READ namingText WRITE setNamingText NOTIFY namingTextChanged)
    Q_PROPERTY(bool namingNsfw READ namingNsfw WRITE setNamingNsfw NOTIFY namingNsfwChanged)
    Q_PROPERTY(bool renameOpen READ renameOpen NOTIFY dialogsChanged)
    Q_PROPERTY(QString renameText READ renameText WRITE setRenameText NOTIFY renameTextChanged)

public:
    // The look of a message bar: ordinary with a small progress indicator, green, red.
    enum class MessageKind { Progress, Success, Error };
    Q_ENUM(MessageKind)

    static constexpr int kMessageMs = 4000;

    explicit PhotosImportFlow(QObject* parent = nullptr);
    ~PhotosImportFlow() override;

    [[nodiscard]] SettingsService* settingsService() const { return m_settings; }
    void setSettingsService(SettingsService* service);
    [[nodiscard]] GooglePhotosService* photosService() const { return m_photos; }
    void setPhotosService(GooglePhotosService* service);

    [[nodiscard]] bool isPhotosPickerBusy() const { return m_isPhotosPickerBusy; }
    [[nodiscard]] bool instructionsOpen() const { return m_instructionsOpen; }
    [[nodiscard]] bool pickingDone() const { return m_pickingDone; }
    [[nodiscard]] bool notFoundOpen() const { return m_notFoundOpen; }
    [[nodiscard]] bool namingOpen() const { return m_namingOpen; }
    [[nodiscard]] int namingCount() const { return m_namingCount; }
    [[nodiscard]] QString namingText() const { return m_namingText; }
    void setNamingText(const QString& text);
    [[nodiscard]] bool namingNsfw() const { return m_namingNsfw; }
    void setNamingNsfw(bool nsfw);
    [[nodiscard]] bool renameOpen() const { return m_renameOpen; }
    [[nodiscard]] QString renameText() const { return m_renameText; }
    void setRenameText(const QString& text);
    // The session being picked in the browser; empty when none.
    [[nodiscard]] QString pickingSessionId() const { return m_instructionsSession; }

    [[nodiscard]] static QString defaultGroupName(qint64 count);

    // What the screen and the dialogs call.
    Q_INVOKABLE void openGooglePhotosPicker() { (void)_openGooglePhotosPicker(); }
    Q_INVOKABLE void renamePhotosGroup(int index) { (void)_renamePhotosGroup(index); }
    Q_INVOKABLE void instructionsCancel();
    Q_INVOKABLE void instructionsDone();
    Q_INVOKABLE void closeNotFound();
    Q_INVOKABLE void namingCancel() { finishNaming(false); }
    Q_INVOKABLE void namingAdd() { finishNaming(true); }
    Q_INVOKABLE void renameCancel() { finishRename(false); }
    Q_INVOKABLE void renameSave() { finishRename(true); }
    // The settings screen is gone: its dialogs close and nothing more is shown.
    Q_INVOKABLE void screenClosed();

    // The flow's operations. A group is given by its position in the settings' photosGroups.
    QCoro::Task<> _openGooglePhotosPicker();
    QCoro::Task<> _finishGooglePhotosImport(QString sessionId);
    QCoro::Task<> _renamePhotosGroup(int index);

Q_SIGNALS:
    void servicesChanged();
    void isPhotosPickerBusyChanged();
    void dialogsChanged();
    void pickingDoneChanged();
    void namingTextChanged();
    void namingNsfwChanged();
    void renameTextChanged();
    void messageRequested(const QString& text, glimmora::PhotosImportFlow::MessageKind kind, int durationMs);
    // The settings' photosGroups changed (a group added or renamed).
    void groupsChanged();
    // A new group was appended and its save started; the moment to start keeping its picks.
    void groupAdded(const QString& sessionId);

private:
    void setBusy(bool busy);
    void setPickingDone(bool done);
    void finishNaming(bool accepted);
    void finishRename(bool accepted);
    void stopPolling();
    void schedulePoll(const Json& session);
    QCoro::Task<> _pollPickerSession();

    QPointer<SettingsService> m_settings;
    QPointer<GooglePhotosService> m_photos;
    bool m_isPhotosPickerBusy = false;
    // Grows when the screen closes: flows started before it show nothing more.
    quint64 m_screenGeneration = 0;

    bool m_instructionsOpen = false;
    QString m_instructionsSession;
    bool m_pickingDone = false;
    QTimer m_pollTimer;
    quint64 m_pollToken = 0;
    qint64 m_pollDeadline = 0; // ms since the epoch; 0: none

    bool m_notFoundOpen = false;

    bool m_namingOpen = false;
    quint64 m_namingToken = 0;
    DialogClosing m_namingClosing;
    bool m_namingAccepted = false;
    int m_namingCount = 0;
    QString m_namingText;
    bool m_namingNsfw = false;

    bool m_renameOpen = false;
    quint64 m_renameToken = 0;
    DialogClosing m_renameClosing;
    bool m_renameAccepted = false;
    QString m_renameText;
};

} // namespace glimmora
