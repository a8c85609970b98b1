#pragma once

#include "CloudOutage.h"
#include "components/MessageBarState.h"
#include "CurationState.h"
#include "platform/FrameTimingSource.h"
#include "PlaybackState.h"
#include "QuietHoursState.h"
#include "ReloadState.h"
#include "SlideShowContext.h"
#include "ViewerState.h"

#include <memory>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace glimmora {

class SlidePreparer;

// The running slideshow's state, as the view sees it: the services it is given, and fixed parts with
// their own properties: the reload, playback, the viewer's zoom and pan, curation and the message bar. It
// wires them together, routes the keys, and keeps what belongs to the screen as a whole: the controls'
// visibility, the settings page over it, and whether the desktop may blank the screen.
class SlideShowScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(glimmora::SettingsService* settingsService READ settingsService WRITE setSettingsService NOTIFY
            servicesChanged)
    Q_PROPERTY(
        glimmora::GoogleAuthService* authService READ authService WRITE setAuthService NOTIFY servicesChanged)
    Q_PROPERTY(
        glimmora::DriveService* driveService READ driveService WRITE setDriveService NOTIFY servicesChanged)
    Q_PROPERTY(glimmora::GooglePhotosService* photosService READ photosService WRITE setPhotosService NOTIFY
            servicesChanged)
    Q_PROPERTY(
        glimmora::PhotoKeeper* photoKeeper READ photoKeeper WRITE setPhotoKeeper NOTIFY servicesChanged)
    Q_PROPERTY(glimmora::EarlyLocalListings* earlyListings READ earlyListings WRITE setEarlyListings NOTIFY
            servicesChanged)
    Q_PROPERTY(glimmora::FrameTimingSource* frameTimingSource READ frameTimingSource WRITE
            setFrameTimingSource NOTIFY servicesChanged)

    Q_PROPERTY(glimmora::ReloadState* reload READ reload CONSTANT)
    Q_PROPERTY(glimmora::PlaybackState* playback READ playback CONSTANT)
    Q_PROPERTY(glimmora::ViewerState* viewer READ viewer CONSTANT)
    Q_PROPERTY(glimmora::CurationState* curation READ curation CONSTANT)
    Q_PROPERTY(glimmora::MessageBarState* messageBar READ messageBar CONSTANT)
    Q_PROPERTY(glimmora::QuietHoursState* quiet READ quiet CONSTANT)

    Q_PROPERTY(bool showControls READ showControls NOTIFY showControlsChanged)
    Q_PROPERTY(bool showClock READ showClock NOTIFY shownSettingsChanged)
    Q_PROPERTY(bool showFileName READ showFileName NOTIFY shownSettingsChanged)
    Q_PROPERTY(bool showDateTaken READ showDateTaken NOTIFY shownSettingsChanged)
    Q_PROPERTY(bool settingsOpen READ settingsOpen NOTIFY settingsOpenChanged)
    // Pictures are playing in view: the desktop should not blank the screen.
    Q_PROPERTY(bool keepsScreenAwake READ keepsScreenAwake NOTIFY keepsScreenAwakeChanged)

public:
    explicit SlideShowScreenState(QObject* parent = nullptr);
    ~SlideShowScreenState() override;

    void classBegin() override { }
    // Screen start.
    void componentComplete() override;

    [[nodiscard]] SettingsService* settingsService() const { return m_context.settings; }
    void setSettingsService(SettingsService* service);
    [[nodiscard]] GoogleAuthService* authService() const { return m_context.auth; }
    void setAuthService(GoogleAuthService* service);
    [[nodiscard]] DriveService* driveService() const { return m_context.drive; }
    void setDriveService(DriveService* service);
    [[nodiscard]] GooglePhotosService* photosService() const { return m_context.photos; }
    void setPhotosService(GooglePhotosService* service);
    [[nodiscard]] PhotoKeeper* photoKeeper() const { return m_context.keeper; }
    void setPhotoKeeper(PhotoKeeper* keeper);
    [[nodiscard]] EarlyLocalListings* earlyListings() const { return m_context.earlyListings; }
    void setEarlyListings(EarlyLocalListings* listings);
    [[nodiscard]] FrameTimingSource* frameTimingSource() const { return m_frameTimingSource; }
    void setFrameTimingSource(FrameTimingSource* source);

    [[nodiscard]] ReloadState* reload() { return &m_reload; }
    [[nodiscard]] PlaybackState* playback() { return &m_playback; }
    [[nodiscard]] ViewerState* viewer() { return &m_viewer; }
    [[nodiscard]] CurationState* curation() { return &m_curation; }
    [[nodiscard]] MessageBarState* messageBar() { return &m_messageBar; }
    [[nodiscard]] QuietHoursState* quiet() { return &m_quiet; }
    [[nodiscard]] const ReloadState* reload() const { return &m_reload; }
    [[nodiscard]] const PlaybackState* playback() const { return &m_playback; }
    [[nodiscard]] const ViewerState* viewer() const { return &m_viewer; }
    [[nodiscard]] const CurationState* curation() const { return &m_curation; }
    [[nodiscard]] const MessageBarState* messageBar() const { return &m_messageBar; }

    [[nodiscard]] bool showControls() const { return m_showControls; }
    [[nodiscard]] bool showClock() const;
    [[nodiscard]] bool showFileName() const;
    [[nodiscard]] bool showDateTaken() const;
    [[nodiscard]] bool settingsOpen() const { return m_settingsOpen; }
    [[nodiscard]] bool keepsScreenAwake() const { return m_keepsScreenAwake; }

    Q_INVOKABLE void toggleControls();
    Q_INVOKABLE void openSettings() { _openSettings(); }
    Q_INVOKABLE void settingsClosed();
    Q_INVOKABLE bool handleKey(int key, int modifiers, bool isAutoRepeat, bool isKeypad);
    // A click on the dark screen of the quiet hours.
    Q_INVOKABLE void wakeFromQuiet() { m_quiet.wake(); }

    // Makes the shuffles and draws repeatable in tests.
    void seedRandom(quint64 seed) { m_context.random->seed(seed); }
    // Replaces the slide preparation, for tests that watch which positions are tried.
    void setSlidePreparer(std::shared_ptr<SlidePreparer> preparer);
    // How cloud failures are waited out; tests shorten it.
    void setCloudPolicy(const CloudOutage::Policy& policy);
    // Until when cloud downloads are left alone; invalid while they are tried.
    [[nodiscard]] QDateTime cloudPausedUntil() const;

Q_SIGNALS:
    void servicesChanged();
    void showControlsChanged();
    // One of the settings the overlays show changed in the store.
    void shownSettingsChanged();
    void settingsOpenChanged();
    void keepsScreenAwakeChanged();
    // The view opens the settings page on this and calls settingsClosed() when it is gone.
    void settingsRequested();
    // The view gives keyboard focus to the screen.
    void focusRequested();

private:
    void _openSettings();
    void _onSignInLost();
    void makePreparer();
    template<class T> void replaceCloudService(QPointer<T>& held, T* service);
    void cloudServiceReplaced();
    void connectPreparer();
    void setShowControls(bool show);
    void setSettingsOpen(bool open);
    void updateKeepsScreenAwake();
    void _onQuietChanged();

    // Declared first: every part reads it, and the parts go before it.
    SlideShowContext m_context;
    MessageBarState m_messageBar;
    ViewerState m_viewer;
    PlaybackState m_playback;
    ReloadState m_reload;
    CurationState m_curation;
    QuietHoursState m_quiet;

    QPointer<FrameTimingSource> m_frameTimingSource;
    QMetaObject::Connection m_frameTimingConnection;
    bool m_preparerGiven = false;
    CloudOutage::Policy m_cloudPolicy;
    bool m_signInLostPending = false;
    bool m_started = false;
    bool m_showControls = true;
    bool m_settingsOpen = false;
    bool m_keepsScreenAwake = false;
    // Playback was running when the quiet hours began, so it runs again when they end.
    bool m_playingBeforeQuiet = false;
};

} // namespace glimmora
