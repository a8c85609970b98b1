#include "SlideShowScreenState.h"

#include "catalogue/CloudFileCache.h"
#include "catalogue/DriveSource.h"
#include "catalogue/LocalFolderSource.h"
#include "catalogue/PhotosSource.h"
#include "catalogue/SourceGatherer.h"
#include "platform/DebugLog.h"
#include "services/GoogleAuthService.h"
#include "services/GooglePhotosService.h"
#include "services/SettingsService.h"
#include "SlidePreparer.h"
#include "ViewerZoom.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace glimmora {

namespace {

constexpr int kMinTransitionDelayMs = 200;
constexpr int kFastFadeMs = 350;
constexpr double kDoubleTapZoom = 2.5;
constexpr double kDragThreshold = 4.0;
// A failed source over a running slideshow.
constexpr int kSourceErrorBarMs = 4000;

const QString kSafeEmptyText = QStringLiteral("Nincs megjeleníthető Safe kép a beállított forrásokban.");
const QString kNothingFoundText = QStringLiteral("Nem található kép a megadott forrásban.");
const QString kNoPicturesText = QStringLiteral("Nincsenek képek a beállított forrásban.");
const QString kCloudUnavailableText = QStringLiteral(
    "A felhős képek most nem tölthetők be – a helyi képek futnak tovább, később újra próbálkozunk.");

qint64 wrapIndex(qint64 index, qint64 length)
{
    return SlidePreparer::wrapIndex(index, length);
}

// Keeps its gatherer, and the sources in it, alive while the gathering runs, also once nobody waits for it.
QCoro::Task<GatherResult> gatherWith(std::shared_ptr<SourceGatherer> gatherer, GatherRun run)
{
    co_return co_await gatherer->gather(std::move(run));
}

} // namespace

SlideShowScreenState::SlideShowScreenState(QObject* parent)
    : QObject(parent)
    , _random(std::make_shared<std::mt19937_64>(std::random_device {}()))
    , _fadeController(std::make_unique<AnimationController>(2500))
    , _now(QDateTime::currentDateTime())
{
    connect(_fadeController.get(), &AnimationController::valueChanged, this,
        &SlideShowScreenState::fadeOpacityChanged);
    _clockTimer.setInterval(1000);
    connect(&_clockTimer, &QTimer::timeout, this, &SlideShowScreenState::_onClockTick);
    _messageTimer.setSingleShot(true);
    connect(&_messageTimer, &QTimer::timeout, this, [this] {
        _messageVisible = false;
        Q_EMIT messageChanged();
    });
    m_spinnerTimer.setInterval(125);
    connect(&m_spinnerTimer, &QTimer::timeout, this, [this] {
        m_spinnerTurn = (m_spinnerTurn + 1) % 8;
        Q_EMIT spinnerTurnChanged();
    });
    m_shown.clockText = clockText();
    m_shown.dateText = dateText();
    _makePreparer();
}

SlideShowScreenState::~SlideShowScreenState()
{
    QObject::disconnect(m_frameTimingConnection);
    _clockTimer.stop();
    // A gathering still waiting stops at its next check; flows waiting on a preparation find the screen gone
    // when they continue and drop what they hold.
    _cancelLoading->cancel();
    _currentSlide.reset();
    _nextSlide.reset();
    // A transition waiting on the fade learns "not completed" here and touches nothing.
    _fadeController.reset();
}

void SlideShowScreenState::componentComplete()
{
    if (m_started)
        return;
    m_started = true;
    if (m_settings)
        _fadeController->setDuration(m_settings->fadeDuration());
    _now = QDateTime::currentDateTime();
    _clockTimer.start();
    if (m_frameTimingSource)
        m_frameTimingConnection = connect(m_frameTimingSource, &FrameTimingSource::framesTimed, this,
            &SlideShowScreenState::_onFrameTimings);
    _redraw();
    (void)_reloadSource();
}

void SlideShowScreenState::setSettingsService(SettingsService* service)
{
    if (m_settings == service)
        return;
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = service;
    if (service) {
        for (auto changed : {&SettingsService::safeModeOnlyChanged, &SettingsService::favoritesOnlyChanged,
                 &SettingsService::showClockChanged, &SettingsService::showFileNameChanged,
                 &SettingsService::adaptivePerformanceChanged})
            connect(service, changed, this, &SlideShowScreenState::shownSettingsChanged);
        // A stored edit of the settings page may change any source: gather again.
        connect(service, &SettingsService::editsStored, this, [this] { (void)_reloadSource(); });
        connect(
            service, &SettingsService::sharedPartsSynced, this, &SlideShowScreenState::_onSharedPartsSynced);
    }
    _makePreparer();
    Q_EMIT servicesChanged();
    Q_EMIT shownSettingsChanged();
    _redraw();
}

void SlideShowScreenState::setAuthService(GoogleAuthService* service)
{
    if (m_auth == service)
        return;
    if (m_auth)
        disconnect(m_auth, nullptr, this, nullptr);
    m_auth = service;
    if (service)
        connect(service, &GoogleAuthService::signInLost, this, &SlideShowScreenState::_onSignInLost);
    m_cloudFiles.reset();
    _makePreparer();
    Q_EMIT servicesChanged();
}

void SlideShowScreenState::setPhotosService(GooglePhotosService* service)
{
    if (m_photos == service)
        return;
    m_photos = service;
    m_cloudFiles.reset();
    _makePreparer();
    Q_EMIT servicesChanged();
}

void SlideShowScreenState::setFrameTimingSource(FrameTimingSource* source)
{
    if (m_frameTimingSource == source)
        return;
    m_frameTimingSource = source;
    if (m_started) {
        QObject::disconnect(m_frameTimingConnection);
        if (source)
            m_frameTimingConnection = connect(
                source, &FrameTimingSource::framesTimed, this, &SlideShowScreenState::_onFrameTimings);
    }
    Q_EMIT servicesChanged();
}

void SlideShowScreenState::_makePreparer()
{
    if (!m_cloudFiles)
        m_cloudFiles = std::make_shared<CloudFileCache>(m_auth, m_photos);
    if (!m_preparerGiven) {
        m_preparer = std::make_shared<SlidePreparer>(m_settings, m_cloudFiles, _random);
        _connectPreparer();
    }
}

void SlideShowScreenState::setSlidePreparer(std::shared_ptr<SlidePreparer> preparer)
{
    m_preparer = std::move(preparer);
    m_preparerGiven = true;
    _connectPreparer();
}

void SlideShowScreenState::setCloudPolicy(const CloudOutage::Policy& policy)
{
    m_cloudPolicy = policy;
    if (m_preparer)
        m_preparer->cloudOutage().setPolicy(policy);
}

QDateTime SlideShowScreenState::cloudPausedUntil() const
{
    return m_preparer ? m_preparer->cloudOutage().pausedUntil() : QDateTime();
}

void SlideShowScreenState::_connectPreparer()
{
    if (!m_preparer)
        return;
    m_preparer->cloudOutage().setPolicy(m_cloudPolicy);
    // The preparer may outlive the screen by one preparation.
    QPointer<SlideShowScreenState> self(this);
    m_preparer->setNotify([self](PreparerNotice notice, const QString& text) {
        if (!self)
            return;
        if (notice == PreparerNotice::CloudUnavailable)
            self->_showMessage(
                QStringLiteral("⚠️"), kCloudUnavailableText, MessageTone::Failure, kSourceErrorBarMs);
        else
            self->_showMessage(QStringLiteral("⚠️"),
                QStringLiteral("A Drive mappa nem érhető el: %1").arg(text), MessageTone::Failure,
                kSourceErrorBarMs);
    });
}

void SlideShowScreenState::_onSharedPartsSynced(bool sourcesChanged)
{
    // Another machine's records are treated as this one's: the playlist follows them, and a picture on
    // screen that is banned now goes as after a ban here (NSFW now, as at the panic switch).
    _announceCurationChange();
    _applyFilter();
    if (_playlist->empty())
        _statusMessage.clear();
    _redraw();
    if (_currentSlide && m_settings) {
        const SlideItem* slide = _currentSlide.get();
        if (m_settings->curation().isBanned(slide->item->uniqueKey()))
            manualNext();
        else if (m_settings->safeModeOnly() && hiddenBySafeMode(_currentSlide.get()))
            (void)_instantPanicSwitch();
    }
    if (sourcesChanged)
        (void)_reloadSource();
}

void SlideShowScreenState::_onSignInLost()
{
    // Under the settings page the bar would go unseen; it waits until the page closes.
    if (_settingsOpen) {
        m_signInLostPending = true;
        return;
    }
    m_signInLostPending = false;
    _showMessage(QStringLiteral("⚠️"),
        QStringLiteral("A Google-fiók kapcsolata megszakadt, jelentkezz be újra a beállításokban."),
        MessageTone::Failure, kSourceErrorBarMs);
}

// ---- what the view reads -------------------------------------------------------------------------------

double SlideShowScreenState::fadeOpacity() const
{
    return _fadeController ? fadeCurve(_fadeController->value()) : 0.0;
}

double SlideShowScreenState::fadeCurve(double progress)
{
    // Ease-in-out sine, as a cubic Bézier.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.445, 0.05), QPointF(0.55, 0.95), QPointF(1.0, 1.0));
        return c;
    }();
    return curve.valueForProgress(progress);
}

int SlideShowScreenState::currentIndex() const
{
    return _playlist->empty() ? 0 : int(wrapIndex(_currentIndex, qint64(_playlist->size())));
}

QString SlideShowScreenState::currentTitle() const
{
    return _currentSlide ? _currentSlide->item->title() : QString();
}

QString SlideShowScreenState::currentSourceName() const
{
    return _currentSlide ? _currentSlide->item->sourceName() : QString();
}

bool SlideShowScreenState::currentIsNsfw() const
{
    return _currentSlide && _currentSlide->item->isNsfw;
}

int SlideShowScreenState::currentRating() const
{
    if (!_currentSlide || !m_settings)
        return 0;
    return int(m_settings->curation().getRating(_currentSlide->item->uniqueKey()));
}

bool SlideShowScreenState::safeModeOnly() const
{
    return m_settings && m_settings->safeModeOnly();
}
bool SlideShowScreenState::favoritesOnly() const
{
    return m_settings && m_settings->favoritesOnly();
}
bool SlideShowScreenState::showClock() const
{
    return m_settings && m_settings->showClock();
}
bool SlideShowScreenState::showFileName() const
{
    return m_settings && m_settings->showFileName();
}
bool SlideShowScreenState::adaptivePerformance() const
{
    return m_settings && m_settings->adaptivePerformance();
}

QString SlideShowScreenState::formatClock(const QDateTime& time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

QString SlideShowScreenState::formatDate(const QDateTime& time)
{
    static const QLocale hungarian(QLocale::Hungarian, QLocale::Hungary);
    return hungarian.toString(time.date(), QStringLiteral("yyyy. MMMM d., dddd"));
}

QString SlideShowScreenState::elideMiddle(const QString& text, int maxChars)
{
    if (text.size() <= maxChars || maxChars < 3)
        return text;
    const QString ellipsis = QStringLiteral("…");
    qsizetype head = (maxChars - 1) / 2;
    qsizetype tail = maxChars - 1 - head;
    // Never half a surrogate pair on either side of the cut.
    if (text.at(head - 1).isHighSurrogate())
        --head;
    if (text.at(text.size() - tail).isLowSurrogate())
        --tail;
    return text.left(head) + ellipsis + text.right(tail);
}

QColor SlideShowScreenState::colorOf(MessageTone tone)
{
    switch (tone) {
    case MessageTone::Safe:
        return QColor(0x2E7D32);
    case MessageTone::Nsfw:
        return QColor(0xC62828);
    case MessageTone::SaveFailed:
    case MessageTone::Failure:
        return QColor(0xC62828);
    case MessageTone::Like:
        return QColor(0x1E88E5);
    case MessageTone::StrongLike:
        return QColor(0xD81B60);
    case MessageTone::Neutral:
        return QColor(0x616161);
    case MessageTone::FavouritesOn:
        return QColor(0xFFA000);
    case MessageTone::FavouritesOff:
        return QColor(0x546E7A);
    }
    return QColor(0x616161);
}

bool SlideShowScreenState::isZoomed() const
{
    return ViewerZoom::isZoomed(_zoomScale);
}

bool SlideShowScreenState::hiddenBySafeMode(SlideItem* slide) const
{
    if (!slide || !slide->item || !m_settings || !m_settings->safeModeOnly())
        return false;
    return m_settings->curation().isItemNsfw(slide->item->uniqueKey(), slide->item->sourceIsNsfw);
}

void SlideShowScreenState::_redraw()
{
#define GLIMMORA_SYNC(field, value, signal)                                                                  \
    do {                                                                                                     \
        const auto now_ = (value);                                                                           \
        if (!(m_shown.field == now_)) {                                                                      \
            m_shown.field = now_;                                                                            \
            Q_EMIT signal();                                                                                 \
        }                                                                                                    \
    } while (false)

    GLIMMORA_SYNC(isLoading, _isLoading, isLoadingChanged);
    if (_isLoading != m_spinnerTimer.isActive()) {
        if (_isLoading)
            m_spinnerTimer.start();
        else
            m_spinnerTimer.stop();
    }
    GLIMMORA_SYNC(statusMessage, _statusMessage, statusMessageChanged);
    GLIMMORA_SYNC(showControls, _showControls, showControlsChanged);
    GLIMMORA_SYNC(isPaused, _isPaused, isPausedChanged);
    GLIMMORA_SYNC(zoomScale, _zoomScale, zoomScaleChanged);
    GLIMMORA_SYNC(panOffset, _panOffset, panOffsetChanged);
    GLIMMORA_SYNC(zoomedOrPanned, zoomedOrPanned(), zoomedOrPannedChanged);
    GLIMMORA_SYNC(isDragging, _isDragging, isDraggingChanged);
    GLIMMORA_SYNC(isStuttering, isStuttering(), isStutteringChanged);
    GLIMMORA_SYNC(motionSpeedFactor, motionSpeedFactor(), motionSpeedFactorChanged);
    GLIMMORA_SYNC(currentIndex, currentIndex(), currentIndexChanged);
    GLIMMORA_SYNC(playlistLength, playlistLength(), playlistLengthChanged);
    GLIMMORA_SYNC(settingsOpen, _settingsOpen, settingsOpenChanged);
    GLIMMORA_SYNC(keepsScreenAwake, keepsScreenAwake(), keepsScreenAwakeChanged);
    GLIMMORA_SYNC(clockText, clockText(), clockChanged);
    GLIMMORA_SYNC(dateText, dateText(), clockChanged);
#undef GLIMMORA_SYNC

    const bool infoChanged = m_shown.currentTitle != currentTitle()
        || m_shown.currentSourceName != currentSourceName() || m_shown.currentIsNsfw != currentIsNsfw()
        || m_shown.currentRating != currentRating();
    if (infoChanged) {
        m_shown.currentTitle = currentTitle();
        m_shown.currentSourceName = currentSourceName();
        m_shown.currentIsNsfw = currentIsNsfw();
        m_shown.currentRating = currentRating();
        Q_EMIT currentInfoChanged();
    }
}

SlidePtr SlideShowScreenState::_setCurrentSlide(SlidePtr slide)
{
    std::swap(slide, _currentSlide);
    Q_EMIT currentSlideChanged();
    if (_currentSlide)
        SlidePreparer::handleUndecodable(*_currentSlide);
    return slide; // the caller's temporary disposes it after the view has let go
}

SlidePtr SlideShowScreenState::_setNextSlide(SlidePtr slide)
{
    std::swap(slide, _nextSlide);
    Q_EMIT nextSlideChanged();
    if (_nextSlide)
        SlidePreparer::handleUndecodable(*_nextSlide);
    return slide;
}

void SlideShowScreenState::_showMessage(
    const QString& emoji, const QString& text, MessageTone tone, int durationMs)
{
    _messageEmoji = emoji;
    _messageText = text;
    _messageColor = colorOf(tone);
    _messageVisible = true;
    _messageTimer.start(durationMs);
    Q_EMIT messageChanged();
}

void SlideShowScreenState::_onClockTick()
{
    _now = QDateTime::currentDateTime();
    _redraw();
}

// ---- filter and playlist walk --------------------------------------------------------------------------

void SlideShowScreenState::_applyFilter()
{
    Playlist list = m_settings ? PlaylistBuilder::filter(_allImages, *m_settings) : Playlist();
    PlaylistBuilder::shuffle(list, *_random);
    *_playlist = std::move(list);
}

QCoro::Task<SlidePtr> SlideShowScreenState::_findValidSlide(bool forward, qint64 startIndex)
{
    QPointer<SlideShowScreenState> self(this);
    const std::shared_ptr<SlidePreparer> preparer = m_preparer; // outlives the screen if need be
    const SharedPlaylist playlist = _playlist; // named: GCC 12 destroys a temporary coroutine argument twice
    const DecodeUrgency urgency = _currentSlide ? DecodeUrgency::Background : DecodeUrgency::NothingShown;
    SlidePreparer::Found found = co_await preparer->findValidSlide(playlist, forward, startIndex, urgency);
    if (!self || !found.slide)
        co_return SlidePtr();
    _currentIndex = found.index;
    // While this one shows, the next cloud pictures come down.
    preparer->fetchAhead(playlist, found.index, forward);
    _redraw();
    co_return std::move(found.slide);
}

// ---- reload --------------------------------------------------------------------------------------------

QCoro::Task<> SlideShowScreenState::_reloadSource()
{
    if (!m_settings)
        co_return;
    // A newer run ends this one: it stops at its next check and writes nothing.
    const quint64 run = ++m_reloadRun;
    _cancelLoading->cancel();
    _cancelLoading = std::make_shared<CancelToken>();
    ++m_runningReloads;
    QPointer<SlideShowScreenState> self(this);
    struct Finished
    {
        QPointer<SlideShowScreenState> state;
        ~Finished()
        {
            if (state)
                --state->m_runningReloads;
        }
    } finished {self};

    // Reset.
    _fadeController->reset();
    _setCurrentSlide(nullptr);
    _setNextSlide(nullptr);
    _isLoading = true;
    _statusMessage = QStringLiteral("Képek betöltése...");
    _redraw();

    // Gather. The sources never see the screen: progress comes back through this guarded callback.
    GatherRun gatherRun;
    gatherRun.generation = run;
    gatherRun.cancel = _cancelLoading;
    gatherRun.progress = [self, run](const QString& text) {
        if (!self || !self->_isCurrentRun(run))
            return;
        self->_statusMessage = elideMiddle(text);
        self->_redraw();
    };
    m_firstPicturesRun = run;
    gatherRun.firstPictures = [self, run](std::vector<ImageItemPtr> pictures) {
        if (self)
            self->_playFirstPictures(run, std::move(pictures));
    };
    const auto cloudGatherer = std::make_shared<SourceGatherer>();
    cloudGatherer->addSource(_gatherPhotos());
    cloudGatherer->addSource(_gatherDrive());
    const auto localGatherer = std::make_shared<SourceGatherer>();
    localGatherer->addSource(_gatherLocal());
    // The cloud listings run while the local folders are listed: a slow Google must not keep the local
    // pictures off the screen. The cloud pictures join when their listings end.
    QCoro::Task<GatherResult> cloudGathering = gatherWith(cloudGatherer, gatherRun);
    GatherResult local = co_await gatherWith(localGatherer, gatherRun);
    dropEarlyLocalListings(); // what this gathering did not take over would only ever go stale
    if (!self || !_isCurrentRun(run) || !m_settings)
        co_return;
    // Playing already when a first folder's pictures came in time.
    bool playing = m_firstPicturesRun != run;
    m_firstPicturesRun = 0;
    if (!playing && !cloudGathering.isReady() && !local.items.empty()) {
        _allImages = PlaylistBuilder::mergeByKey(std::vector<ImageItemPtr>(local.items));
        PlaylistBuilder::shuffle(_allImages, *_random);
        _applyFilter();
        if (!_playlist->empty()) {
            playing = true;
            _isLoading = false;
            _currentIndex = 0;
            _redraw();
            co_await _startSlideshow(run);
            if (!self || !_isCurrentRun(run) || !m_settings)
                co_return;
        }
    }
    GatherResult gathered = co_await cloudGathering;
    if (!self || !_isCurrentRun(run) || !m_settings)
        co_return;
    gathered.items.insert(gathered.items.end(), std::make_move_iterator(local.items.begin()),
        std::make_move_iterator(local.items.end()));
    gathered.errors += local.errors;
    for (const QString& error : std::as_const(gathered.errors))
        debugLog(QStringLiteral("Error loading images: %1").arg(error));
    const std::optional<QString> errorText = gathered.errors.isEmpty()
        ? std::nullopt
        : std::optional<QString>(QStringLiteral("Hiba történt a képek betöltésekor: %1")
                                     .arg(elideMiddle(gathered.errors.front())));
    if (errorText && !playing) {
        _statusMessage = *errorText;
        _redraw();
    }

    // Merge and filter: the whole list is shuffled again, and the picture on screen stays while playback
    // goes on with the new playlist.
    _allImages = PlaylistBuilder::mergeByKey(std::move(gathered.items));
    PlaylistBuilder::shuffle(_allImages, *_random);
    _applyFilter();
    _isLoading = false;
    if (!playing)
        _currentIndex = 0;
    _redraw();
    Q_EMIT playlistBuilt();

    // Start.
    if (!_playlist->empty()) {
        // A source that failed (Drive unreachable) must not hide what the others gave; it is told over the
        // running slideshow.
        if (errorText)
            _showMessage(QStringLiteral("⚠️"), *errorText, MessageTone::Failure, kSourceErrorBarMs);
        if (!playing)
            co_await _startSlideshow(run);
    } else if (!errorText || !_allImages.empty()) {
        _statusMessage = m_settings->safeModeOnly() ? kSafeEmptyText : kNothingFoundText;
        _redraw();
    }
    if (m_firstStart && m_firstStartRun == run) {
        QCoro::Task<> start = std::move(*m_firstStart);
        m_firstStart.reset();
        co_await std::move(start);
    }
}

std::unique_ptr<PictureSource> SlideShowScreenState::_gatherPhotos() const
{
    return std::make_unique<PhotosSource>(m_settings, m_auth, m_photos, m_cloudFiles);
}

std::unique_ptr<PictureSource> SlideShowScreenState::_gatherDrive() const
{
    return std::make_unique<DriveSource>(m_settings, m_auth);
}

std::unique_ptr<PictureSource> SlideShowScreenState::_gatherLocal() const
{
    return std::make_unique<LocalFolderSource>(m_settings);
}

void SlideShowScreenState::cancelLoading()
{
    _cancelLoading->cancel();
    _isLoading = false;
    _statusMessage = QStringLiteral("A keresés megszakítva.");
    _redraw();
}

void SlideShowScreenState::openSettingsFromLoading()
{
    _cancelLoading->cancel();
    _isLoading = false;
    _redraw();
    _openSettings();
}

// ---- playback ------------------------------------------------------------------------------------------

void SlideShowScreenState::_playFirstPictures(quint64 reloadRun, std::vector<ImageItemPtr> pictures)
{
    if (m_firstPicturesRun != reloadRun || !_isCurrentRun(reloadRun) || !m_settings || pictures.empty())
        return;
    Playlist first = PlaylistBuilder::mergeByKey(std::move(pictures));
    if (PlaylistBuilder::filter(first, *m_settings).empty())
        return; // none may be shown (safe mode, favourites): the whole gathering decides
    m_firstPicturesRun = 0;
    _allImages = std::move(first);
    PlaylistBuilder::shuffle(_allImages, *_random);
    _applyFilter();
    // The first picture is decoded at once: no loading panel, no spinner frames meanwhile.
    _isLoading = false;
    _currentIndex = 0;
    _redraw();
    m_firstStart.emplace(_startSlideshow(reloadRun));
    m_firstStartRun = reloadRun;
}

QCoro::Task<> SlideShowScreenState::_startSlideshow(quint64 reloadRun)
{
    QPointer<SlideShowScreenState> self(this);
    SlidePtr slide = co_await _findValidSlide(true, 0);
    if (!self || !_isCurrentRun(reloadRun))
        co_return; // a newer reload owns the screen now; the slide is disposed here
    // A slide that a manual step brought up during the reload is replaced (and disposed).
    _setCurrentSlide(std::move(slide));
    if (_currentSlide)
        _currentSlide->controller->forward(0.0);
    // With nothing found now (the cloud down, broken pictures), the next automatic step tries again.
    if (_currentSlide || !_playlist->empty())
        _scheduleNextTransition();
    _redraw();
}

void SlideShowScreenState::_scheduleNextTransition()
{
    const quint64 token = ++_scheduleToken;
    // In 64 bits: an hour of slide in milliseconds is near the edge of int, and a delay beyond int's range
    // would not fit the timer.
    const qint64 delay64 = m_settings
        ? std::max<qint64>(kMinTransitionDelayMs,
            qint64(m_settings->slideDuration()) * 1000 - qint64(m_settings->fadeDuration()))
        : kMinTransitionDelayMs;
    const int delay = int(std::min<qint64>(delay64, std::numeric_limits<int>::max()));
    // Tied to this object: a screen that ends takes its pending transition with it.
    QTimer::singleShot(delay, this, [this, token] {
        if (_isPaused || zoomedOrPanned() || _scheduleToken != token || _playlist->empty())
            return;
        const qint64 length = qint64(_playlist->size());
        (void)_performTransition(true, false, wrapIndex(_currentIndex + 1, length), false);
    });
}

void SlideShowScreenState::_promoteNextSlide()
{
    SlidePtr incoming = _setNextSlide(nullptr);
    SlidePtr previous = _setCurrentSlide(std::move(incoming)); // disposed on return, the view has let go
    _fadeController->reset();
}

void SlideShowScreenState::_finishRunningFade()
{
    _fadeController->stop(); // the transition waiting on it returns without acting
    _promoteNextSlide();
    _redraw();
}

void SlideShowScreenState::_dropRunningFade()
{
    if (_fadeController->isAnimating())
        _fadeController->stop();
    _fadeController->reset();
    _setNextSlide(nullptr);
}

QCoro::Task<> SlideShowScreenState::_performTransition(
    bool forward, bool fastFade, qint64 startIndex, bool isManual)
{
    if (_playlist->empty() || !m_settings)
        co_return;
    if (!isManual && (_isPaused || zoomedOrPanned()))
        co_return;
    if (_fadeController->isAnimating() && _nextSlide)
        _finishRunningFade();
    const quint64 token = ++_transitionToken;
    QPointer<SlideShowScreenState> self(this);

    SlidePtr slide = co_await _findValidSlide(forward, startIndex);
    if (!self || _transitionToken != token || !m_settings)
        co_return; // the slide, if any, is disposed here
    if (!slide) {
        // Never stand still: a later try may find the cloud back or reach the pictures that can be shown.
        if (!_isPaused)
            _scheduleNextTransition();
        co_return;
    }
    if (!isManual && (_isPaused || zoomedOrPanned()))
        co_return;
    if (!_isPaused)
        slide->controller->forward(0.0);
    // A transition that overtook a fade has completed it already; anything still incoming is stale.
    _setNextSlide(std::move(slide));
    _redraw();

    const int fade
        = fastFade ? std::min(m_settings->fadeDuration(), kFastFadeMs) : m_settings->fadeDuration();
    _fadeController->setDuration(fade);
    _fadeController->forward(0.0);
    const bool completed = co_await _fadeController->ended();
    if (!completed)
        co_return; // stopped: whoever stopped it has dealt with both slides
    if (!self)
        co_return;
    if (_transitionToken != token) {
        _fadeController->reset();
        _setNextSlide(nullptr);
        _redraw();
        co_return;
    }
    _promoteNextSlide();
    _panOffset = QPointF();
    _zoomScale = 1.0;
    _redraw();
    if (!_isPaused)
        _scheduleNextTransition();
}

void SlideShowScreenState::_pauseSlideshow()
{
    ++_scheduleToken;
    ++_transitionToken;
    _isPaused = true;
    if (_fadeController->isAnimating())
        _dropRunningFade();
    if (_currentSlide)
        _currentSlide->controller->stop();
    _redraw();
}

void SlideShowScreenState::_resumeSlideshow()
{
    _isPaused = false;
    _panOffset = QPointF();
    _zoomScale = 1.0;
    if (_currentSlide)
        _currentSlide->controller->resume();
    if (_nextSlide)
        _nextSlide->controller->resume();
    _redraw();
    _scheduleNextTransition();
}

void SlideShowScreenState::_togglePlayPause()
{
    if (_isPaused)
        _resumeSlideshow();
    else
        _pauseSlideshow();
}

QCoro::Task<> SlideShowScreenState::_manualNext()
{
    if (_playlist->empty())
        co_return;
    Q_EMIT focusRequested();
    _resetPanAndZoom(false);
    co_await _performTransition(true, true, wrapIndex(_currentIndex + 1, qint64(_playlist->size())), true);
}

QCoro::Task<> SlideShowScreenState::_manualPrevious()
{
    if (_playlist->empty())
        co_return;
    Q_EMIT focusRequested();
    _resetPanAndZoom(false);
    const qint64 length = qint64(_playlist->size());
    co_await _performTransition(false, true, wrapIndex(_currentIndex + length - 1, length), true);
}

// ---- zoom, pan and taps --------------------------------------------------------------------------------

void SlideShowScreenState::_resetPanAndZoom(bool resume)
{
    _panOffset = QPointF();
    _zoomScale = 1.0;
    _redraw();
    if (resume)
        _resumeSlideshow();
}

void SlideShowScreenState::pointerDown(QPointF position, int buttons)
{
    if (buttons != Qt::LeftButton)
        return;
    _dragStartPosition = position;
    _dragStartPan = _panOffset;
    _isDragging = false;
    _didDrag = false;
    _redraw();
}

void SlideShowScreenState::pointerMove(QPointF position, int buttons)
{
    if (!_dragStartPosition || !(buttons & Qt::LeftButton))
        return;
    const QPointF delta = position - *_dragStartPosition;
    if (std::hypot(delta.x(), delta.y()) <= kDragThreshold)
        return;
    _pauseSlideshow();
    _isDragging = true;
    _didDrag = true;
    _panOffset = _dragStartPan + delta;
    _redraw();
}

void SlideShowScreenState::pointerUp(QPointF position)
{
    Q_UNUSED(position)
    _isDragging = false;
    _dragStartPosition.reset();
    _redraw();
}

void SlideShowScreenState::scroll(QPointF position, double deltaY, QSizeF viewport)
{
    _pauseSlideshow();
    const ViewerZoom zoom = ViewerZoom {_zoomScale, _panOffset}.wheel(position, deltaY, viewport);
    _zoomScale = zoom.scale;
    _panOffset = zoom.pan;
    _redraw();
}

void SlideShowScreenState::tap()
{
    if (_didDrag) {
        _didDrag = false; // the release that ended a drag is no tap
        return;
    }
    Q_EMIT focusRequested();
    _showControls = !_showControls;
    _redraw();
}

void SlideShowScreenState::doubleTap()
{
    if (!zoomedOrPanned()) {
        _pauseSlideshow();
        _zoomScale = kDoubleTapZoom;
        _redraw();
    } else {
        _resetPanAndZoom(true);
    }
}

void SlideShowScreenState::toggleControls()
{
    _showControls = !_showControls;
    _redraw();
}

// ---- keys ----------------------------------------------------------------------------------------------

bool SlideShowScreenState::handleKey(int key, int modifiers, bool isAutoRepeat, bool isKeypad)
{
    Q_UNUSED(modifiers) // Shift, Control, Alt and Meta are not looked at
    if (_settingsOpen || isAutoRepeat)
        return false;
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_MediaNext:
        manualNext();
        return true;
    case Qt::Key_Enter:
        if (isKeypad)
            return false;
        manualNext();
        return true;
    case Qt::Key_Left:
    case Qt::Key_PageUp:
    case Qt::Key_MediaPrevious:
        manualPrevious();
        return true;
    // Keyboards send play and pause as one key or as two; either way it acts as Space.
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_Space:
        _togglePlayPause();
        return true;
    case Qt::Key_L:
        rateCurrentSlide(1);
        return true;
    case Qt::Key_K:
        rateCurrentSlide(2);
        return true;
    case Qt::Key_B:
        banCurrentSlide();
        return true;
    case Qt::Key_N:
        toggleCurrentSlideNsfw();
        return true;
    case Qt::Key_F:
        toggleFavoritesOnly();
        return true;
    case Qt::Key_P:
        toggleSafeMode();
        return true;
    case Qt::Key_S:
        _openSettings();
        return true;
    case Qt::Key_H:
        toggleControls();
        return true;
    default:
        return false;
    }
}

// ---- curation ------------------------------------------------------------------------------------------

QCoro::Task<SlideShowScreenState::SaveOutcome> SlideShowScreenState::_saveAndRebuildPlaylist(
    SettingsService* settings)
{
    QPointer<SlideShowScreenState> self(this);
    const bool saved = co_await settings->save();
    if (!self)
        co_return SaveOutcome::ScreenGone;
    // The change holds for this run whatever the save did: the action goes on as with a working save.
    _applyFilter();
    co_return saved ? SaveOutcome::Saved : SaveOutcome::Failed;
}

void SlideShowScreenState::_confirm(
    const QString& emoji, const QString& text, MessageTone tone, int durationMs, SaveOutcome outcome)
{
    if (outcome != SaveOutcome::Failed) {
        _showMessage(emoji, text, tone, durationMs);
        return;
    }
    // The user must not believe the change was kept; the log has the reason. One bar carries both, since a
    // new bar replaces the one shown.
    _showMessage(QStringLiteral("⚠️"), text + QStringLiteral("\n⚠️ A mentés nem sikerült!"),
        MessageTone::SaveFailed, std::max(durationMs, kSourceErrorBarMs));
}

QCoro::Task<> SlideShowScreenState::_rateCurrentSlide(int rating)
{
    if (!_currentSlide || !m_settings)
        co_return;
    SettingsService* settings = m_settings;
    const ImageItemPtr item = _currentSlide->item;
    const QString key = item->uniqueKey();
    const qint64 newRating = settings->curation().getRating(key) == rating ? 0 : rating;
    settings->curation().setRating(key, newRating);
    _announceCurationChange();
    _redraw();

    const SaveOutcome saved = co_await _saveAndRebuildPlaylist(settings);
    if (saved == SaveOutcome::ScreenGone)
        co_return;
    _redraw();
    if (newRating == 2)
        _confirm(QStringLiteral("❤️"),
            QStringLiteral("❤️ Szuper tetszik! (6x gyakrabban fog megjelenni)"), MessageTone::StrongLike,
            2000, saved);
    else if (newRating == 1)
        _confirm(QStringLiteral("👍"), QStringLiteral("👍 Tetszik! (3x gyakrabban fog megjelenni)"),
            MessageTone::Like, 2000, saved);
    else
        _confirm(
            QStringLiteral("⚪"), QStringLiteral("Semlegesre állítva"), MessageTone::Neutral, 2000, saved);
}

QCoro::Task<> SlideShowScreenState::_banCurrentSlide()
{
    if (!_currentSlide || !m_settings)
        co_return;
    SettingsService* settings = m_settings;
    const ImageItemPtr item = _currentSlide->item;
    settings->curation().banImage(item->uniqueKey(), item->title());
    _announceCurationChange();
    _redraw();

    const SaveOutcome saved = co_await _saveAndRebuildPlaylist(settings);
    if (saved == SaveOutcome::ScreenGone)
        co_return;
    // The empty panel would otherwise show whatever progress text the last reload left behind.
    if (_playlist->empty())
        _statusMessage.clear();
    _redraw();
    _confirm(QStringLiteral("🚫"),
        QStringLiteral("\"%1\" kitiltva a diavetítésből! (A Beállításokban feloldható)").arg(item->title()),
        MessageTone::Nsfw, 3000, saved);
    manualNext();
}

QCoro::Task<> SlideShowScreenState::_toggleCurrentSlideNsfw()
{
    if (!_currentSlide || !m_settings)
        co_return;
    SettingsService* settings = m_settings;
    const ImageItemPtr item = _currentSlide->item;
    const QString key = item->uniqueKey();
    const bool wasNsfw = settings->curation().isItemNsfw(key, item->sourceIsNsfw);
    const bool nsfw = !wasNsfw;
    settings->curation().toggleItemNsfw(key, wasNsfw);
    item->isNsfw = nsfw;
    _announceCurationChange(); // in safe mode the picture disappears at this redraw
    _redraw();

    const SaveOutcome saved = co_await _saveAndRebuildPlaylist(settings);
    if (saved == SaveOutcome::ScreenGone)
        co_return;
    _redraw();
    if (nsfw)
        _confirm(QStringLiteral("🔞"),
            QStringLiteral("\"%1\" NSFW-ként megjelölve! (Safe módban többé nem jelenik meg)")
                .arg(item->title()),
            MessageTone::Nsfw, 3000, saved);
    else
        _confirm(QStringLiteral("🛡️"),
            QStringLiteral("\"%1\" Safe tartalomként megjelölve!").arg(item->title()), MessageTone::Safe,
            3000, saved);
    if (settings->safeModeOnly() && nsfw)
        co_await _instantPanicSwitch();
}

QCoro::Task<> SlideShowScreenState::_toggleSafeMode()
{
    if (!m_settings)
        co_return;
    SettingsService* settings = m_settings;
    const bool on = !settings->safeModeOnly();
    settings->setSafeModeOnly(on);
    _announceCurationChange();
    _redraw();

    const SaveOutcome saved = co_await _saveAndRebuildPlaylist(settings);
    if (saved == SaveOutcome::ScreenGone)
        co_return;
    ++_scheduleToken;
    ++_transitionToken;
    if (on)
        _dropRunningFade(); // an incoming picture could be NSFW
    _redraw();
    if (on)
        _confirm(QStringLiteral("🛡️"), QStringLiteral("Safe Mode AKTÍV: Csak biztonságos tartalom!"),
            MessageTone::Safe, 2000, saved);
    else
        _confirm(QStringLiteral("🔞"), QStringLiteral("NSFW MÓD AKTÍV: Minden forrás engedélyezve!"),
            MessageTone::Nsfw, 2000, saved);
    if (on && _currentSlide
        && settings->curation().isItemNsfw(
            _currentSlide->item->uniqueKey(), _currentSlide->item->sourceIsNsfw)) {
        co_await _instantPanicSwitch();
        co_return;
    }
    if (_playlist->empty()) {
        _statusMessage = on ? kSafeEmptyText : kNoPicturesText;
        _redraw();
    }
    if (_currentSlide && !_isPaused)
        _scheduleNextTransition();
}

QCoro::Task<> SlideShowScreenState::_instantPanicSwitch()
{
    ++_scheduleToken;
    ++_transitionToken;
    _dropRunningFade();
    _setCurrentSlide(nullptr);
    _redraw();
    if (_playlist->empty()) {
        _statusMessage = QStringLiteral("Csak NSFW képek voltak ebben a listában. Nincs Safe kép!");
        _redraw();
        co_return;
    }
    QPointer<SlideShowScreenState> self(this);
    SlidePtr slide = co_await _findValidSlide(true, _currentIndex);
    if (!self || !slide)
        co_return;
    _setCurrentSlide(std::move(slide));
    _currentSlide->controller->forward(0.0);
    _redraw();
    _scheduleNextTransition();
}

QCoro::Task<> SlideShowScreenState::_toggleFavoritesOnly()
{
    if (!m_settings)
        co_return;
    SettingsService* settings = m_settings;
    const bool on = !settings->favoritesOnly();
    settings->setFavoritesOnly(on);
    _redraw();

    const SaveOutcome saved = co_await _saveAndRebuildPlaylist(settings);
    if (saved == SaveOutcome::ScreenGone)
        co_return;
    _redraw();
    if (on)
        _confirm(QStringLiteral("⭐"),
            QStringLiteral("CSAK KEDVENCEK MÓD AKTÍV (Csak a 👍 vagy ❤️ képek futnak)"),
            MessageTone::FavouritesOn, 2000, saved);
    else
        _confirm(QStringLiteral("🖼️"), QStringLiteral("Vegyes vetítés (Minden engedélyezett kép fut)"),
            MessageTone::FavouritesOff, 2000, saved);
    if (_playlist->empty()) {
        _statusMessage
            = on ? QStringLiteral("Még nincsenek lájkolt képek a kedvencek listájában!") : kNoPicturesText;
        _redraw();
    } else if (on && _currentSlide && settings->curation().getRating(_currentSlide->item->uniqueKey()) == 0) {
        manualNext();
    }
}

void SlideShowScreenState::_openSettings()
{
    _settingsOpen = true;
    _redraw();
    Q_EMIT settingsRequested();
}

void SlideShowScreenState::settingsClosed()
{
    _settingsOpen = false;
    _redraw();
    Q_EMIT focusRequested();
    if (m_signInLostPending)
        _onSignInLost();
}

// ---- frame-rate protection -----------------------------------------------------------------------------

void SlideShowScreenState::_onFrameTimings(const QList<FrameTiming>& timings)
{
    if (!m_settings || !m_settings->adaptivePerformance())
        return;
    QList<double> frameMs;
    frameMs.reserve(timings.size());
    for (const FrameTiming& timing : timings)
        frameMs.append(double(timing.rasterEndUs - timing.vsyncStartUs) / 1000.0);
    const bool wasStuttering = _frameRate.isStuttering();
    if (!_frameRate.addFrames(frameMs))
        return;
    Q_EMIT motionSpeedFactorChanged();
    m_shown.motionSpeedFactor = _frameRate.speedFactor();
    // Everything else is redrawn only when the detection flips.
    if (_frameRate.isStuttering() != wasStuttering)
        _redraw();
}

} // namespace glimmora
