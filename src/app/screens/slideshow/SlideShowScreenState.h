#pragma once

#include "catalogue/PictureSource.h"
#include "catalogue/PlaylistBuilder.h"
#include "CloudOutage.h"
#include "FrameRateGuard.h"
#include "models/ImageItem.h"
#include "models/SlideItem.h"
#include "platform/FrameTimingSource.h"
#include "services/GoogleAuthService.h"
#include "services/GooglePhotosService.h"
#include "services/SettingsService.h"

#include <memory>
#include <optional>
#include <QColor>
#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QQmlParserStatus>
#include <QSizeF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <random>
#include <vector>

namespace glimmora {

class CloudFileCache;
class PictureSource;
class SlidePreparer;

// What a message bar's colour tells.
enum class MessageTone {
    Safe,
    Nsfw,
    Like,
    StrongLike,
    Neutral,
    FavouritesOn,
    FavouritesOff,
    SaveFailed,
    Failure
};

// Everything the running slideshow knows, and the orchestration of what it does: the reload (through the
// sources of the catalogue), the playlist, playback with its cross-fade, zoom and pan, keys, curation and
// frame-rate protection. Slides are made by its SlidePreparer. The view binds to the properties and calls
// the invokables; it holds no state of its own.
class SlideShowScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(glimmora::SettingsService* settingsService READ settingsService WRITE setSettingsService NOTIFY
            servicesChanged)
    Q_PROPERTY(
        glimmora::GoogleAuthService* authService READ authService WRITE setAuthService NOTIFY servicesChanged)
    Q_PROPERTY(glimmora::GooglePhotosService* photosService READ photosService WRITE setPhotosService NOTIFY
            servicesChanged)
    Q_PROPERTY(glimmora::FrameTimingSource* frameTimingSource READ frameTimingSource WRITE
            setFrameTimingSource NOTIFY servicesChanged)

    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    // The loading spinner's position, one of eight, stepped by a slow timer while loading.
    Q_PROPERTY(int spinnerTurn READ spinnerTurn NOTIFY spinnerTurnChanged)
    Q_PROPERTY(bool showControls READ showControls NOTIFY showControlsChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(double zoomScale READ zoomScale NOTIFY zoomScaleChanged)
    Q_PROPERTY(int zoomPercent READ zoomPercent NOTIFY zoomScaleChanged)
    Q_PROPERTY(QPointF panOffset READ panOffset NOTIFY panOffsetChanged)
    // The pan by coordinate, for QML tooling that does not know QPointF.
    Q_PROPERTY(double panX READ panX NOTIFY panOffsetChanged)
    Q_PROPERTY(double panY READ panY NOTIFY panOffsetChanged)
    Q_PROPERTY(bool zoomedOrPanned READ zoomedOrPanned NOTIFY zoomedOrPannedChanged)
    Q_PROPERTY(bool isDragging READ isDragging NOTIFY isDraggingChanged)
    Q_PROPERTY(bool isStuttering READ isStuttering NOTIFY isStutteringChanged)
    Q_PROPERTY(double motionSpeedFactor READ motionSpeedFactor NOTIFY motionSpeedFactorChanged)
    Q_PROPERTY(glimmora::SlideItem* currentSlide READ currentSlide NOTIFY currentSlideChanged)
    Q_PROPERTY(glimmora::SlideItem* nextSlide READ nextSlide NOTIFY nextSlideChanged)
    Q_PROPERTY(double fadeOpacity READ fadeOpacity NOTIFY fadeOpacityChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(int playlistLength READ playlistLength NOTIFY playlistLengthChanged)
    Q_PROPERTY(QString currentTitle READ currentTitle NOTIFY currentInfoChanged)
    Q_PROPERTY(QString currentSourceName READ currentSourceName NOTIFY currentInfoChanged)
    Q_PROPERTY(bool currentIsNsfw READ currentIsNsfw NOTIFY currentInfoChanged)
    Q_PROPERTY(int currentRating READ currentRating NOTIFY currentInfoChanged)
    Q_PROPERTY(bool safeModeOnly READ safeModeOnly NOTIFY shownSettingsChanged)
    Q_PROPERTY(bool favoritesOnly READ favoritesOnly NOTIFY shownSettingsChanged)
    Q_PROPERTY(bool showClock READ showClock NOTIFY shownSettingsChanged)
    Q_PROPERTY(bool showFileName READ showFileName NOTIFY shownSettingsChanged)
    Q_PROPERTY(bool adaptivePerformance READ adaptivePerformance NOTIFY shownSettingsChanged)
    Q_PROPERTY(QString clockText READ clockText NOTIFY clockChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY clockChanged)
    Q_PROPERTY(QString messageEmoji READ messageEmoji NOTIFY messageChanged)
    Q_PROPERTY(QString messageText READ messageText NOTIFY messageChanged)
    Q_PROPERTY(QColor messageColor READ messageColor NOTIFY messageChanged)
    Q_PROPERTY(bool messageVisible READ messageVisible NOTIFY messageChanged)
    Q_PROPERTY(bool settingsOpen READ settingsOpen NOTIFY settingsOpenChanged)
    // Pictures are playing in view: the desktop should not blank the screen.
    Q_PROPERTY(bool keepsScreenAwake READ keepsScreenAwake NOTIFY keepsScreenAwakeChanged)
    // Grows at every curation or safe-mode change, so bindings on hiddenBySafeMode() re-evaluate.
    Q_PROPERTY(int curationRevision READ curationRevision NOTIFY curationChanged)

public:
    explicit SlideShowScreenState(QObject* parent = nullptr);
    // Screen end.
    ~SlideShowScreenState() override;

    void classBegin() override { }
    // Screen start.
    void componentComplete() override;

    [[nodiscard]] SettingsService* settingsService() const { return m_settings; }
    void setSettingsService(SettingsService* service);
    [[nodiscard]] GoogleAuthService* authService() const { return m_auth; }
    void setAuthService(GoogleAuthService* service);
    [[nodiscard]] GooglePhotosService* photosService() const { return m_photos; }
    void setPhotosService(GooglePhotosService* service);
    [[nodiscard]] FrameTimingSource* frameTimingSource() const { return m_frameTimingSource; }
    void setFrameTimingSource(FrameTimingSource* source);

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] QString statusMessage() const { return _statusMessage; }
    [[nodiscard]] int spinnerTurn() const { return m_spinnerTurn; }
    [[nodiscard]] bool showControls() const { return _showControls; }
    [[nodiscard]] bool isPaused() const { return _isPaused; }
    [[nodiscard]] double zoomScale() const { return _zoomScale; }
    [[nodiscard]] int zoomPercent() const { return zoomPercentOf(_zoomScale); }
    [[nodiscard]] QPointF panOffset() const { return _panOffset; }
    [[nodiscard]] bool isZoomed() const;
    [[nodiscard]] bool isPanned() const { return !_panOffset.isNull(); }
    [[nodiscard]] bool zoomedOrPanned() const { return isZoomed() || isPanned(); }
    [[nodiscard]] bool isDragging() const { return _isDragging; }
    [[nodiscard]] bool isStuttering() const { return _frameRate.isStuttering(); }
    [[nodiscard]] double motionSpeedFactor() const { return _frameRate.speedFactor(); }
    [[nodiscard]] SlideItem* currentSlide() const { return _currentSlide.get(); }
    [[nodiscard]] SlideItem* nextSlide() const { return _nextSlide.get(); }
    [[nodiscard]] double fadeOpacity() const;
    // The incoming picture's opacity at a linear fade progress.
    [[nodiscard]] static double fadeCurve(double progress);
    // The index is not kept in range when the playlist is rebuilt: read modulo its length (0 when empty).
    [[nodiscard]] int currentIndex() const;
    [[nodiscard]] int playlistLength() const { return int(_playlist->size()); }
    [[nodiscard]] QString currentTitle() const;
    [[nodiscard]] QString currentSourceName() const;
    [[nodiscard]] bool currentIsNsfw() const;
    [[nodiscard]] int currentRating() const;
    [[nodiscard]] bool safeModeOnly() const;
    [[nodiscard]] bool favoritesOnly() const;
    [[nodiscard]] bool showClock() const;
    [[nodiscard]] bool showFileName() const;
    [[nodiscard]] bool adaptivePerformance() const;
    [[nodiscard]] QString clockText() const { return formatClock(_now); }
    [[nodiscard]] QString dateText() const { return formatDate(_now); }
    [[nodiscard]] QString messageEmoji() const { return _messageEmoji; }
    [[nodiscard]] QString messageText() const { return _messageText; }
    [[nodiscard]] QColor messageColor() const { return _messageColor; }
    [[nodiscard]] bool messageVisible() const { return _messageVisible; }
    [[nodiscard]] bool settingsOpen() const { return _settingsOpen; }
    [[nodiscard]] bool keepsScreenAwake() const
    {
        return !_isPaused && !_isLoading && !_settingsOpen && playlistLength() > 0;
    }

    [[nodiscard]] static QString formatClock(const QDateTime& time);
    [[nodiscard]] static QString formatDate(const QDateTime& time);
    // The zoom badge's whole percent: 1.15 shows 114, since 1.15 * 100 is just below 115 in doubles.
    [[nodiscard]] static int zoomPercentOf(double zoomScale) { return int(zoomScale * 100.0); }
    [[nodiscard]] static QColor colorOf(MessageTone tone);
    // A status text cut in the middle to at most maxChars characters: a long path keeps its start and end.
    [[nodiscard]] static QString elideMiddle(const QString& text, int maxChars = kStatusMaxChars);
    static constexpr int kStatusMaxChars = 160;

    // What the view calls.
    Q_INVOKABLE void manualNext() { (void)_manualNext(); }
    Q_INVOKABLE void manualPrevious() { (void)_manualPrevious(); }
    Q_INVOKABLE void togglePlayPause() { _togglePlayPause(); }
    Q_INVOKABLE void rateCurrentSlide(int rating) { (void)_rateCurrentSlide(rating); }
    Q_INVOKABLE void banCurrentSlide() { (void)_banCurrentSlide(); }
    Q_INVOKABLE void toggleCurrentSlideNsfw() { (void)_toggleCurrentSlideNsfw(); }
    Q_INVOKABLE void toggleSafeMode() { (void)_toggleSafeMode(); }
    Q_INVOKABLE void toggleFavoritesOnly() { (void)_toggleFavoritesOnly(); }
    Q_INVOKABLE void toggleControls();
    Q_INVOKABLE void openSettings() { _openSettings(); }
    Q_INVOKABLE void settingsClosed();
    Q_INVOKABLE void cancelLoading();
    Q_INVOKABLE void openSettingsFromLoading();
    Q_INVOKABLE void resetPanAndZoom(bool resume) { _resetPanAndZoom(resume); }
    Q_INVOKABLE void pointerDown(QPointF position, int buttons);
    Q_INVOKABLE void pointerMove(QPointF position, int buttons);
    Q_INVOKABLE void pointerUp(QPointF position);
    Q_INVOKABLE void scroll(QPointF position, double deltaY, QSizeF viewport);
    Q_INVOKABLE void tap();
    Q_INVOKABLE void doubleTap();
    Q_INVOKABLE bool handleKey(int key, int modifiers, bool isAutoRepeat, bool isKeypad);
    Q_INVOKABLE bool hiddenBySafeMode(glimmora::SlideItem* slide) const;
    [[nodiscard]] int curationRevision() const { return m_curationRevision; }
    [[nodiscard]] double panX() const { return panOffset().x(); }
    [[nodiscard]] double panY() const { return panOffset().y(); }

    // Reloads that have not finished yet (a superseded one counts until it has stopped).
    [[nodiscard]] int runningReloads() const { return m_runningReloads; }
    // What the last reload gathered and the playlist built from it, for tests and benchmarks.
    [[nodiscard]] const Playlist& allImages() const { return _allImages; }
    [[nodiscard]] const Playlist& playlist() const { return *_playlist; }
    // A cross-fade is running.
    [[nodiscard]] bool isFading() const { return _fadeController && _fadeController->isAnimating(); }
    // Makes the shuffles and draws repeatable in tests.
    void seedRandom(quint64 seed) { _random->seed(seed); }
    // Replaces the slide preparation, for tests that watch which positions are tried.
    void setSlidePreparer(std::shared_ptr<SlidePreparer> preparer);
    // How cloud failures are waited out; tests shorten it.
    void setCloudPolicy(const CloudOutage::Policy& policy);
    // Until when cloud downloads are left alone; invalid while they are tried.
    [[nodiscard]] QDateTime cloudPausedUntil() const;
    // Runs a reload, as the settings screen's store does.
    void reload() { (void)_reloadSource(); }

Q_SIGNALS:
    void servicesChanged();
    void isLoadingChanged();
    void statusMessageChanged();
    void spinnerTurnChanged();
    void showControlsChanged();
    void isPausedChanged();
    void zoomScaleChanged();
    void panOffsetChanged();
    void zoomedOrPannedChanged();
    void isDraggingChanged();
    void isStutteringChanged();
    void motionSpeedFactorChanged();
    void currentSlideChanged();
    void nextSlideChanged();
    void fadeOpacityChanged();
    void currentIndexChanged();
    void playlistLengthChanged();
    void currentInfoChanged();
    // One of the settings the overlays show changed in the store.
    void shownSettingsChanged();
    void clockChanged();
    void messageChanged();
    void settingsOpenChanged();
    void keepsScreenAwakeChanged();
    // A curation record or safe mode changed: hiddenBySafeMode() may answer differently now.
    void curationChanged();
    // The view opens the settings page on this and calls settingsClosed() when it is gone.
    void settingsRequested();
    // The view gives keyboard focus to the screen.
    void focusRequested();
    // A reload has built its playlist (emitted by the run that counts, never by a superseded one).
    void playlistBuilt();

private:
    // The reload: reset, gather, merge, filter, start.
    QCoro::Task<> _reloadSource();
    // The sources, in the order they are gathered.
    [[nodiscard]] std::unique_ptr<PictureSource> _gatherPhotos() const;
    [[nodiscard]] std::unique_ptr<PictureSource> _gatherDrive() const;
    [[nodiscard]] std::unique_ptr<PictureSource> _gatherLocal() const;
    void _applyFilter();
    QCoro::Task<SlidePtr> _findValidSlide(bool forward, qint64 startIndex);
    QCoro::Task<> _startSlideshow(quint64 reloadRun);
    // A listing's first pictures, while the gathering goes on: one of them goes on screen at once. The
    // playlist becomes the whole shuffled one when the gathering ends; the picture stays.
    void _playFirstPictures(quint64 reloadRun, std::vector<ImageItemPtr> pictures);
    void _scheduleNextTransition();
    QCoro::Task<> _performTransition(bool forward, bool fastFade, qint64 startIndex, bool isManual = false);
    void _pauseSlideshow();
    void _resumeSlideshow();
    void _togglePlayPause();
    QCoro::Task<> _manualNext();
    QCoro::Task<> _manualPrevious();
    void _resetPanAndZoom(bool resume);
    enum class SaveOutcome { Saved, Failed, ScreenGone };
    // Saves every setting, then rebuilds the playlist, also when the save failed.
    QCoro::Task<SaveOutcome> _saveAndRebuildPlaylist(SettingsService* settings);
    // A curation action's message; after a failed save it says so too, in red.
    void _confirm(
        const QString& emoji, const QString& text, MessageTone tone, int durationMs, SaveOutcome outcome);
    QCoro::Task<> _rateCurrentSlide(int rating);
    QCoro::Task<> _banCurrentSlide();
    QCoro::Task<> _toggleCurrentSlideNsfw();
    QCoro::Task<> _toggleSafeMode();
    QCoro::Task<> _instantPanicSwitch();
    QCoro::Task<> _toggleFavoritesOnly();
    void _openSettings();
    void _onFrameTimings(const QList<glimmora::FrameTiming>& timings);
    void _onClockTick();

    // Emits the change signals of everything the view shows that differs from what it was last told.
    void _redraw();
    SlidePtr _setCurrentSlide(SlidePtr slide);
    SlidePtr _setNextSlide(SlidePtr slide);
    // Completes a fade that is under way at once: its picture becomes the current one.
    // The incoming slide becomes the current one and the fade goes back to its start.
    void _promoteNextSlide();
    void _finishRunningFade();
    void _dropRunningFade();
    void _showMessage(const QString& emoji, const QString& text, MessageTone tone, int durationMs);
    [[nodiscard]] bool _isCurrentRun(quint64 run) const { return run == m_reloadRun; }

    // Shared with the preparer, which may outlive the screen by one preparation.
    std::shared_ptr<std::mt19937_64> _random;
    Playlist _allImages;
    // Rebuilt in place, so a walk that waits on a preparation sees the new list.
    std::shared_ptr<Playlist> _playlist = std::make_shared<Playlist>();
    qint64 _currentIndex = 0;
    SlidePtr _currentSlide;
    SlidePtr _nextSlide;
    std::unique_ptr<AnimationController> _fadeController;
    QTimer _clockTimer;
    QDateTime _now;
    bool _isLoading = true;
    QString _statusMessage;
    bool _showControls = true;
    bool _isPaused = false;
    quint64 _scheduleToken = 0;
    quint64 _transitionToken = 0;
    QPointF _panOffset;
    double _zoomScale = 1.0;
    bool _isDragging = false;
    bool _didDrag = false;
    std::optional<QPointF> _dragStartPosition;
    QPointF _dragStartPan;
    FrameRateGuard _frameRate;
    // The running reload's; a new reload, the viewer's cancel and the screen's end set it.
    CancelTokenPtr _cancelLoading = std::make_shared<CancelToken>();
    bool _settingsOpen = false;
    QString _messageEmoji;
    QString _messageText;
    QColor _messageColor;
    bool _messageVisible = false;
    QTimer _messageTimer;
    // A running QML animation would draw a frame at every tick; on a software renderer those frames take the
    // time the folder scan and the first decode need, so the spinner turns in steps.
    QTimer m_spinnerTimer;
    int m_spinnerTurn = 0;
    std::shared_ptr<CloudFileCache> m_cloudFiles;
    std::shared_ptr<SlidePreparer> m_preparer;
    bool m_preparerGiven = false;
    CloudOutage::Policy m_cloudPolicy;
    bool m_signInLostPending = false;
    void _makePreparer();
    void _connectPreparer();
    void _onSignInLost();
    void _onSharedPartsSynced(bool sourcesChanged);

    QPointer<SettingsService> m_settings;
    QPointer<GoogleAuthService> m_auth;
    QPointer<GooglePhotosService> m_photos;
    QPointer<FrameTimingSource> m_frameTimingSource;
    QMetaObject::Connection m_frameTimingConnection;
    bool m_started = false;
    quint64 m_reloadRun = 0;
    // The run whose local gathering may still start playback with its first pictures; 0 once it has, or once
    // its gathering has ended.
    quint64 m_firstPicturesRun = 0;
    // The start of playback with a run's first pictures; the run ends only once it has.
    std::optional<QCoro::Task<>> m_firstStart;
    quint64 m_firstStartRun = 0;
    int m_runningReloads = 0;

    // What the view was last told; _redraw() compares against it.
    struct Shown
    {
        bool isLoading = true;
        QString statusMessage;
        bool showControls = true;
        bool isPaused = false;
        double zoomScale = 1.0;
        QPointF panOffset;
        bool zoomedOrPanned = false;
        bool isDragging = false;
        bool isStuttering = false;
        double motionSpeedFactor = 1.0;
        int currentIndex = 0;
        int playlistLength = 0;
        QString currentTitle;
        QString currentSourceName;
        bool currentIsNsfw = false;
        int currentRating = 0;
        QString clockText;
        QString dateText;
        bool settingsOpen = false;
        bool keepsScreenAwake = false;
    } m_shown;

private:
    void _announceCurationChange()
    {
        ++m_curationRevision;
        Q_EMIT curationChanged();
    }
    int m_curationRevision = 0;
};

} // namespace glimmora
