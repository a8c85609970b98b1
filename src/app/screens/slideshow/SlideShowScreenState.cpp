#include "SlideShowScreenState.h"

#include "LocalFolderScan.h"
#include "SlideDecoder.h"
#include "platform/DebugLog.h"
#include "services/GoogleAuthService.h"
#include "services/GooglePhotosService.h"
#include "services/SettingsService.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

namespace glimmora {

namespace {

constexpr int kMinTransitionDelayMs = 200;
constexpr int kFastFadeMs = 350;
constexpr int kMaxFindAttempts = 15;
constexpr double kWheelIn = 1.15;
constexpr double kWheelOut = 0.8695652173913044; // 1 / 1.15
constexpr double kMinZoom = 1.0;
constexpr double kMaxViewerZoom = 10.0;
constexpr double kZoomSnap = 1.005;
constexpr double kDoubleTapZoom = 2.5;
constexpr double kDragThreshold = 4.0;
constexpr double kSlowFrameMs = 30.0;
constexpr size_t kFrameWindow = 45;
constexpr size_t kMinFramesToDecide = 20;
constexpr double kStutterRatio = 0.18;

const QString kSafeEmptyText = QStringLiteral("Nincs megjeleníthető Safe kép a beállított forrásokban.");
const QString kNothingFoundText = QStringLiteral("Nem található kép a megadott forrásban.");
const QString kNoPicturesText = QStringLiteral("Nincsenek képek a beállított forrásban.");

qint64 wrapIndex(qint64 index, qint64 length)
{
    return ((index % length) + length) % length;
}

} // namespace

SlideShowScreenState::SlideShowScreenState(QObject* parent)
    : QObject(parent)
    , _random(std::random_device{}())
    , _fadeController(std::make_unique<AnimationController>(2500))
    , _now(QDateTime::currentDateTime())
    , m_fadeEasing(QEasingCurve::BezierSpline)
{
    m_fadeEasing.addCubicBezierSegment(QPointF(0.445, 0.05), QPointF(0.55, 0.95), QPointF(1.0, 1.0));
    connect(_fadeController.get(), &AnimationController::valueChanged, this,
            &SlideShowScreenState::fadeOpacityChanged);
    _clockTimer.setInterval(1000);
    connect(&_clockTimer, &QTimer::timeout, this, &SlideShowScreenState::_onClockTick);
    _messageTimer.setSingleShot(true);
    connect(&_messageTimer, &QTimer::timeout, this, [this] {
        _messageVisible = false;
        Q_EMIT messageChanged();
    });
    m_shown.clockText = clockText();
    m_shown.dateText = dateText();
}

SlideShowScreenState::~SlideShowScreenState()
{
    if (m_eventFilterInstalled)
        QCoreApplication::instance()->removeEventFilter(this);
    QObject::disconnect(m_frameTimingConnection);
    _clockTimer.stop();
    // Flows still waiting on a preparation find the screen gone when they continue and drop what they hold.
    if (m_scanAbandon)
        m_scanAbandon->store(true);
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
        _fadeController->setDuration(m_settings->fadeDuration);
    _now = QDateTime::currentDateTime();
    _clockTimer.start();
    if (m_frameTimingSource)
        m_frameTimingConnection = connect(m_frameTimingSource, &FrameTimingSource::framesTimed, this,
                                          &SlideShowScreenState::_onFrameTimings);
    QCoreApplication::instance()->installEventFilter(this);
    m_eventFilterInstalled = true;
    _redraw();
    (void)_reloadSource();
}

void SlideShowScreenState::setSettingsService(SettingsService* service)
{
    if (m_settings == service)
        return;
    m_settings = service;
    Q_EMIT servicesChanged();
    _redraw();
}

void SlideShowScreenState::setAuthService(GoogleAuthService* service)
{
    if (m_auth == service)
        return;
    m_auth = service;
    Q_EMIT servicesChanged();
}

void SlideShowScreenState::setPhotosService(GooglePhotosService* service)
{
    if (m_photos == service)
        return;
    m_photos = service;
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
            m_frameTimingConnection =
                connect(source, &FrameTimingSource::framesTimed, this, &SlideShowScreenState::_onFrameTimings);
    }
    Q_EMIT servicesChanged();
}

// ---- what the view reads -------------------------------------------------------------------------------

double SlideShowScreenState::fadeOpacity() const
{
    return _fadeController ? m_fadeEasing.valueForProgress(_fadeController->value()) : 0.0;
}

QString SlideShowScreenState::currentTitle() const
{
    return _currentSlide ? _currentSlide->item->title : QString();
}

QString SlideShowScreenState::currentSourceName() const
{
    return _currentSlide ? _currentSlide->item->sourceName : QString();
}

bool SlideShowScreenState::currentIsNsfw() const
{
    return _currentSlide && _currentSlide->item->isNsfw;
}

int SlideShowScreenState::currentRating() const
{
    if (!_currentSlide || !m_settings)
        return 0;
    return int(m_settings->getRating(_currentSlide->item->uniqueKey()));
}

bool SlideShowScreenState::safeModeOnly() const { return m_settings && m_settings->safeModeOnly; }
bool SlideShowScreenState::favoritesOnly() const { return m_settings && m_settings->favoritesOnly; }
bool SlideShowScreenState::showClock() const { return m_settings && m_settings->showClock; }
bool SlideShowScreenState::showFileName() const { return m_settings && m_settings->showFileName; }
bool SlideShowScreenState::adaptivePerformance() const { return m_settings && m_settings->adaptivePerformance; }

QString SlideShowScreenState::formatClock(const QDateTime& time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

QString SlideShowScreenState::formatDate(const QDateTime& time)
{
    static const QLocale hungarian(QLocale::Hungarian, QLocale::Hungary);
    return hungarian.toString(time.date(), QStringLiteral("yyyy. MMMM d., dddd"));
}

QColor SlideShowScreenState::colorOf(MessageTone tone)
{
    switch (tone) {
    case MessageTone::Safe: return QColor(0x2E7D32);
    case MessageTone::Nsfw: return QColor(0xC62828);
    case MessageTone::Like: return QColor(0x1E88E5);
    case MessageTone::StrongLike: return QColor(0xD81B60);
    case MessageTone::Neutral: return QColor(0x616161);
    case MessageTone::FavouritesOn: return QColor(0xFFA000);
    case MessageTone::FavouritesOff: return QColor(0x546E7A);
    }
    return QColor(0x616161);
}

bool SlideShowScreenState::hiddenBySafeMode(SlideItem* slide) const
{
    if (!slide || !slide->item || !m_settings || !m_settings->safeModeOnly)
        return false;
    return m_settings->isItemNsfw(slide->item->uniqueKey(), slide->item->sourceIsNsfw);
}

void SlideShowScreenState::_redraw()
{
#define GLIMMORA_SYNC(field, value, signal) \
    do { \
        const auto now_ = (value); \
        if (!(m_shown.field == now_)) { \
            m_shown.field = now_; \
            Q_EMIT signal(); \
        } \
    } while (false)

    GLIMMORA_SYNC(isLoading, _isLoading, isLoadingChanged);
    GLIMMORA_SYNC(statusMessage, _statusMessage, statusMessageChanged);
    GLIMMORA_SYNC(showControls, _showControls, showControlsChanged);
    GLIMMORA_SYNC(isPaused, _isPaused, isPausedChanged);
    GLIMMORA_SYNC(zoomScale, _zoomScale, zoomScaleChanged);
    GLIMMORA_SYNC(panOffset, _panOffset, panOffsetChanged);
    GLIMMORA_SYNC(zoomedOrPanned, zoomedOrPanned(), zoomedOrPannedChanged);
    GLIMMORA_SYNC(isDragging, _isDragging, isDraggingChanged);
    GLIMMORA_SYNC(isStuttering, _isStuttering, isStutteringChanged);
    GLIMMORA_SYNC(motionSpeedFactor, _motionSpeedFactor, motionSpeedFactorChanged);
    GLIMMORA_SYNC(currentIndex, currentIndex(), currentIndexChanged);
    GLIMMORA_SYNC(playlistLength, playlistLength(), playlistLengthChanged);
    GLIMMORA_SYNC(settingsOpen, _settingsOpen, settingsOpenChanged);
    GLIMMORA_SYNC(clockText, clockText(), clockChanged);
    GLIMMORA_SYNC(dateText, dateText(), clockChanged);
#undef GLIMMORA_SYNC

    const bool infoChanged = m_shown.currentTitle != currentTitle()
                             || m_shown.currentSourceName != currentSourceName()
                             || m_shown.currentIsNsfw != currentIsNsfw() || m_shown.currentRating != currentRating();
    if (infoChanged) {
        m_shown.currentTitle = currentTitle();
        m_shown.currentSourceName = currentSourceName();
        m_shown.currentIsNsfw = currentIsNsfw();
        m_shown.currentRating = currentRating();
        Q_EMIT currentInfoChanged();
    }
    const bool mirrorChanged = m_shown.safeModeOnly != safeModeOnly() || m_shown.favoritesOnly != favoritesOnly()
                               || m_shown.showClock != showClock() || m_shown.showFileName != showFileName()
                               || m_shown.adaptivePerformance != adaptivePerformance();
    if (mirrorChanged) {
        m_shown.safeModeOnly = safeModeOnly();
        m_shown.favoritesOnly = favoritesOnly();
        m_shown.showClock = showClock();
        m_shown.showFileName = showFileName();
        m_shown.adaptivePerformance = adaptivePerformance();
        Q_EMIT settingsMirrorChanged();
    }
}

SlidePtr SlideShowScreenState::_setCurrentSlide(SlidePtr slide)
{
    std::swap(slide, _currentSlide);
    Q_EMIT currentSlideChanged();
    if (_currentSlide)
        _onUndecodable(_currentSlide.get());
    return slide; // the caller's temporary disposes it after the view has let go
}

SlidePtr SlideShowScreenState::_setNextSlide(SlidePtr slide)
{
    std::swap(slide, _nextSlide);
    Q_EMIT nextSlideChanged();
    if (_nextSlide)
        _onUndecodable(_nextSlide.get());
    return slide;
}

void SlideShowScreenState::_onUndecodable(SlideItem* slide)
{
    if (!slide->undecodable || slide->undecodableHandled)
        return;
    slide->undecodableHandled = true;
    debugLog(QStringLiteral("Error decompressing image: %1").arg(slide->decodeError));
    // A broken cache file would be shown broken forever; a local file is the user's and stays.
    if (slide->item && !slide->item->localFile && !slide->file.isEmpty() && QFileInfo::exists(slide->file))
        QFile::remove(slide->file);
}

void SlideShowScreenState::_showMessage(const QString& emoji, const QString& text, MessageTone tone,
                                        int durationMs)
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

template<class T>
void SlideShowScreenState::_shuffle(std::vector<T>& list)
{
    for (size_t i = list.size(); i > 1; --i) {
        std::uniform_int_distribution<size_t> pick(0, i - 1);
        std::swap(list[i - 1], list[pick(_random)]);
    }
}

// ---- filter and playlist walk --------------------------------------------------------------------------

void SlideShowScreenState::_applyFilter()
{
    std::vector<ImageItemPtr> list;
    if (!m_settings) {
        _playlist.clear();
        return;
    }
    const SettingsService& settings = *m_settings;
    list.reserve(_allImages.size());
    for (const ImageItemPtr& item : _allImages) {
        const QString key = item->uniqueKey();
        if (settings.bannedImages.find(key) != settings.bannedImages.end())
            continue;
        const bool nsfw = settings.isItemNsfw(key, item->sourceIsNsfw);
        item->isNsfw = nsfw;
        if (settings.safeModeOnly && nsfw)
            continue;
        const qint64 rating = settings.getRating(key);
        if (settings.favoritesOnly && rating <= 0)
            continue;
        const size_t weight = rating == 2 ? 6 : rating == 1 ? 3 : 1;
        list.insert(list.end(), weight, item);
    }
    _shuffle(list);
    _playlist = std::move(list);
}

QCoro::Task<SlidePtr> SlideShowScreenState::_findValidSlide(bool forward, qint64 startIndex)
{
    if (_playlist.empty())
        co_return SlidePtr();
    QPointer<SlideShowScreenState> self(this);
    const int attempts = int(std::min<size_t>(_playlist.size(), kMaxFindAttempts));
    qint64 position = startIndex;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // The playlist may have been rebuilt while the previous attempt waited.
        const qint64 length = qint64(_playlist.size());
        if (length == 0)
            co_return SlidePtr();
        const qint64 index = wrapIndex(position, length);
        SlidePtr slide = co_await _resolveSlide(index);
        if (!self)
            co_return SlidePtr();
        if (slide) {
            _currentIndex = index;
            _redraw();
            co_return slide;
        }
        position += forward ? 1 : -1;
    }
    co_return SlidePtr();
}

QCoro::Task<SlidePtr> SlideShowScreenState::_resolveSlide(qint64 index)
{
    if (_playlist.empty() || !m_settings)
        co_return SlidePtr();
    ImageItemPtr item = _playlist[size_t(wrapIndex(index, qint64(_playlist.size())))];
    // Looked up afresh: the override may have changed since the playlist was built.
    if (m_settings->safeModeOnly && m_settings->isItemNsfw(item->uniqueKey(), item->sourceIsNsfw))
        co_return SlidePtr();

    QPointer<SlideShowScreenState> self(this);
    std::optional<QString> file;
    if (item->localFile)
        file = *item->localFile;
    else
        file = co_await _cloudFile(item);
    if (!self || !m_settings)
        co_return SlidePtr();
    if (!file || !QFileInfo::exists(*file))
        co_return SlidePtr();

    const int durationMs = (m_settings->slideDuration + m_settings->fadeDuration / 1000 + 1) * 1000;
    const KenBurnsConfig kenBurns = KenBurnsConfig::random(_random, m_settings->maxZoom);
    // Decoded before hand-over, so no fade ever starts on an empty frame.
    DecodedPicture picture = co_await QtConcurrent::run(&decodePicture, *file, kMaxDecodeWidth);
    if (!self)
        co_return SlidePtr();
    co_return std::make_unique<SlideItem>(std::move(item), *file, kenBurns, durationMs, std::move(picture.image),
                                          std::move(picture.error));
}

// ---- reload --------------------------------------------------------------------------------------------

QCoro::Task<> SlideShowScreenState::_reloadSource()
{
    if (!m_settings)
        co_return;
    // A newer run ends this one: it stops at its next check and writes nothing.
    const quint64 run = ++m_reloadRun;
    if (m_scanAbandon)
        m_scanAbandon->store(true);
    m_scanAbandon = std::make_shared<std::atomic_bool>(false);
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
    } finished{self};

    _cancelLoading = false;
    _fadeController->reset();
    _setCurrentSlide(nullptr);
    _setNextSlide(nullptr);
    _isLoading = true;
    _statusMessage = QStringLiteral("Képek betöltése...");
    _redraw();

    std::vector<ImageItemPtr> gathered;
    std::optional<QString> error;
    const bool signedIn = m_auth && m_auth->isSignedIn();
    if (m_settings->enablePhotos && signedIn) {
        error = co_await _gatherPhotos(gathered, run);
        if (!self || !_isCurrentRun(run) || !m_settings)
            co_return;
    }
    if (!error && m_settings->enableDrive && m_auth && m_auth->isSignedIn()) {
        error = co_await _gatherDrive(gathered, run);
        if (!self || !_isCurrentRun(run) || !m_settings)
            co_return;
    }
    if (!error && m_settings->enableLocal) {
        error = co_await _gatherLocal(gathered, run);
        if (!self || !_isCurrentRun(run) || !m_settings)
            co_return;
    }
    if (error) {
        debugLog(QStringLiteral("Error loading images: %1").arg(*error));
        _statusMessage = QStringLiteral("Hiba történt a képek betöltésekor: %1").arg(*error);
        _redraw();
    }

    // The first item gathered for a key wins.
    std::vector<ImageItemPtr> merged;
    merged.reserve(gathered.size());
    QSet<QString> seen;
    seen.reserve(qsizetype(gathered.size()));
    for (ImageItemPtr& item : gathered) {
        const qsizetype before = seen.size();
        seen.insert(item->uniqueKey());
        if (seen.size() != before)
            merged.push_back(std::move(item));
    }
    _shuffle(merged);
    _allImages = std::move(merged);
    _applyFilter();
    _isLoading = false;
    _currentIndex = 0;
    _redraw();
    Q_EMIT playlistBuilt();

    if (!_playlist.empty()) {
        co_await _startSlideshow(run);
    } else {
        _statusMessage = m_settings->safeModeOnly ? kSafeEmptyText : kNothingFoundText;
        _redraw();
    }
}

QCoro::Task<std::optional<QString>> SlideShowScreenState::_gatherPhotos(std::vector<ImageItemPtr>& gathered,
                                                                         quint64 run)
{
    // Filled in with the Photos Picker client: one listing per enabled group, cancel checked before each.
    Q_UNUSED(gathered)
    Q_UNUSED(run)
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> SlideShowScreenState::_gatherDrive(std::vector<ImageItemPtr>& gathered,
                                                                        quint64 run)
{
    // Filled in with the Drive client: one recursive search per selected folder, cancel checked before each.
    Q_UNUSED(gathered)
    Q_UNUSED(run)
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> SlideShowScreenState::_cloudFile(ImageItemPtr item)
{
    // Filled in with the Drive and Photos clients (download into their caches on first use).
    Q_UNUSED(item)
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> SlideShowScreenState::_gatherLocal(std::vector<ImageItemPtr>& gathered,
                                                                        quint64 run)
{
    QPointer<SlideShowScreenState> self(this);
    const std::vector<LocalFolderInfo> folders = m_settings->localFolders;
    QStringList normalised;
    for (const LocalFolderInfo& folder : folders)
        normalised.append(normalisedFolderPath(folder.path));
    QHash<QString, bool> overrides;
    for (const auto& [key, value] : m_settings->imageNsfwOverrides) {
        if (key.startsWith(QLatin1String("local:")))
            overrides.insert(key, value);
    }
    const std::shared_ptr<std::atomic_bool> abandon = m_scanAbandon;

    for (qsizetype i = 0; i < qsizetype(folders.size()); ++i) {
        if (_cancelLoading)
            break;
        const LocalFolderInfo& folder = folders[size_t(i)];
        LocalFolderJob job;
        job.path = folder.path;
        job.isNsfw = folder.isNsfw;
        job.sourceName = localSourceName(folder.path);
        job.overrides = overrides;
        for (const QString& other : normalised) {
            if (other != normalised[i] && other.startsWith(normalised[i]))
                job.nestedFolders.append(other);
        }
        if (!QFileInfo(folder.path).isDir())
            continue;
        _statusMessage = QStringLiteral("Helyi mappa beolvasása: \"%1\"...").arg(folder.path);
        _redraw();

        // Listed on a worker so the progress text is drawn and the window stays responsive meanwhile.
        LocalFolderResult result = co_await QtConcurrent::run(&listLocalFolder, std::move(job), abandon);
        if (!self || !_isCurrentRun(run))
            co_return std::nullopt;
        for (const QString& name : std::as_const(result.skippedNames))
            debugLog(QStringLiteral("Skipped a picture whose name is not valid UTF-8: %1").arg(name));
        if (result.error)
            co_return result.error;
        gathered.insert(gathered.end(), std::make_move_iterator(result.items.begin()),
                        std::make_move_iterator(result.items.end()));
    }
    co_return std::nullopt;
}

void SlideShowScreenState::cancelLoading()
{
    _cancelLoading = true;
    _isLoading = false;
    _statusMessage = QStringLiteral("A keresés megszakítva.");
    _redraw();
}

void SlideShowScreenState::openSettingsFromLoading()
{
    _cancelLoading = true;
    _isLoading = false;
    _redraw();
    _openSettings();
}

// ---- playback ------------------------------------------------------------------------------------------

QCoro::Task<> SlideShowScreenState::_startSlideshow(quint64 reloadRun)
{
    QPointer<SlideShowScreenState> self(this);
    SlidePtr slide = co_await _findValidSlide(true, 0);
    if (!self || !_isCurrentRun(reloadRun))
        co_return; // a newer reload owns the screen now; the slide is disposed here
    // A slide that a manual step brought up during the reload is replaced (and disposed).
    _setCurrentSlide(std::move(slide));
    if (_currentSlide) {
        _currentSlide->controller->forward(0.0);
        _scheduleNextTransition();
    }
    _redraw();
}

void SlideShowScreenState::_scheduleNextTransition()
{
    const quint64 token = ++_scheduleToken;
    const int delay = m_settings ? std::max(kMinTransitionDelayMs,
                                            m_settings->slideDuration * 1000 - m_settings->fadeDuration)
                                 : kMinTransitionDelayMs;
    // Tied to this object: a screen that ends takes its pending transition with it.
    QTimer::singleShot(delay, this, [this, token] {
        if (_isPaused || zoomedOrPanned() || _scheduleToken != token || _playlist.empty())
            return;
        const qint64 length = qint64(_playlist.size());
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

QCoro::Task<> SlideShowScreenState::_performTransition(bool forward, bool fastFade, qint64 startIndex, bool isManual)
{
    if (_playlist.empty() || !m_settings)
        co_return;
    if (!isManual && (_isPaused || zoomedOrPanned()))
        co_return;
    if (_fadeController->isAnimating() && _nextSlide)
        _finishRunningFade();
    const quint64 token = ++_transitionToken;
    QPointer<SlideShowScreenState> self(this);

    SlidePtr slide = co_await _findValidSlide(forward, startIndex);
    if (!self || _transitionToken != token || !slide || !m_settings)
        co_return; // nothing scheduled; the slide, if any, is disposed here
    if (!isManual && (_isPaused || zoomedOrPanned()))
        co_return;
    if (!_isPaused)
        slide->controller->forward(0.0);
    // A transition that overtook a fade has completed it already; anything still incoming is stale.
    _setNextSlide(std::move(slide));
    _redraw();

    const int fade = fastFade ? std::min(m_settings->fadeDuration, kFastFadeMs) : m_settings->fadeDuration;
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
    if (_playlist.empty())
        co_return;
    Q_EMIT focusRequested();
    _resetPanAndZoom(false);
    co_await _performTransition(true, true, wrapIndex(_currentIndex + 1, qint64(_playlist.size())), true);
}

QCoro::Task<> SlideShowScreenState::_manualPrevious()
{
    if (_playlist.empty())
        co_return;
    Q_EMIT focusRequested();
    _resetPanAndZoom(false);
    const qint64 length = qint64(_playlist.size());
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
    const double factor = deltaY < 0 ? kWheelIn : kWheelOut;
    const double old = _zoomScale;
    const double zoom = std::clamp(old * factor, kMinZoom, kMaxViewerZoom);
    const QPointF fromCentre = position - QPointF(viewport.width() / 2.0, viewport.height() / 2.0);
    const double ratio = zoom / old;
    // Keeps the point of the picture under the pointer where it is.
    _panOffset = _panOffset * ratio + fromCentre * (1.0 - ratio);
    _zoomScale = zoom;
    if (zoom <= kZoomSnap) {
        _zoomScale = 1.0;
        _panOffset = QPointF();
    }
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

bool SlideShowScreenState::eventFilter(QObject* watched, QEvent* event)
{
    // A key press passes the application's filters once for its window and again for each item it is
    // delivered to; acting at the window only runs each command once.
    if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        return handleKey(key->key(), int(key->modifiers()), key->isAutoRepeat(),
                         key->modifiers().testFlag(Qt::KeypadModifier));
    }
    return QObject::eventFilter(watched, event);
}

bool SlideShowScreenState::handleKey(int key, int modifiers, bool isAutoRepeat, bool isKeypad)
{
    Q_UNUSED(modifiers) // Shift, Control, Alt and Meta are not looked at
    if (_settingsOpen || isAutoRepeat)
        return false;
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
        manualNext();
        return true;
    case Qt::Key_Enter:
        if (isKeypad)
            return false;
        manualNext();
        return true;
    case Qt::Key_Left:
    case Qt::Key_PageUp:
        manualPrevious();
        return true;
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

QCoro::Task<bool> SlideShowScreenState::_saveAndRebuildPlaylist(SettingsService* settings)
{
    QPointer<SlideShowScreenState> self(this);
    co_await settings->save();
    if (!self)
        co_return false;
    _applyFilter();
    co_return true;
}

QCoro::Task<> SlideShowScreenState::_rateCurrentSlide(int rating)
{
    if (!_currentSlide || !m_settings)
        co_return;
    SettingsService* settings = m_settings;
    const ImageItemPtr item = _currentSlide->item;
    const QString key = item->uniqueKey();
    const qint64 newRating = settings->getRating(key) == rating ? 0 : rating;
    settings->setRating(key, newRating);
    _announceCurationChange();
    _redraw();

    if (!co_await _saveAndRebuildPlaylist(settings))
        co_return;
    _redraw();
    if (newRating == 2)
        _showMessage(QStringLiteral("❤️"), QStringLiteral("❤️ Szuper tetszik! (6x gyakrabban fog megjelenni)"),
                     MessageTone::StrongLike, 2000);
    else if (newRating == 1)
        _showMessage(QStringLiteral("👍"), QStringLiteral("👍 Tetszik! (3x gyakrabban fog megjelenni)"),
                     MessageTone::Like, 2000);
    else
        _showMessage(QStringLiteral("⚪"), QStringLiteral("Semlegesre állítva"), MessageTone::Neutral, 2000);
}

QCoro::Task<> SlideShowScreenState::_banCurrentSlide()
{
    if (!_currentSlide || !m_settings)
        co_return;
    SettingsService* settings = m_settings;
    const ImageItemPtr item = _currentSlide->item;
    settings->banImage(item->uniqueKey(), item->title);
    _announceCurationChange();
    _redraw();

    if (!co_await _saveAndRebuildPlaylist(settings))
        co_return;
    // The empty panel would otherwise show whatever progress text the last reload left behind.
    if (_playlist.empty())
        _statusMessage.clear();
    _redraw();
    _showMessage(QStringLiteral("🚫"),
                 QStringLiteral("\"%1\" kitiltva a diavetítésből! (A Beállításokban feloldható)").arg(item->title),
                 MessageTone::Nsfw, 3000);
    manualNext();
}

QCoro::Task<> SlideShowScreenState::_toggleCurrentSlideNsfw()
{
    if (!_currentSlide || !m_settings)
        co_return;
    SettingsService* settings = m_settings;
    const ImageItemPtr item = _currentSlide->item;
    const QString key = item->uniqueKey();
    const bool wasNsfw = settings->isItemNsfw(key, item->sourceIsNsfw);
    const bool nsfw = !wasNsfw;
    settings->toggleItemNsfw(key, wasNsfw);
    item->isNsfw = nsfw;
    _announceCurationChange(); // in safe mode the picture disappears at this redraw
    _redraw();

    if (!co_await _saveAndRebuildPlaylist(settings))
        co_return;
    _redraw();
    if (nsfw)
        _showMessage(QStringLiteral("🔞"),
                     QStringLiteral("\"%1\" NSFW-ként megjelölve! (Safe módban többé nem jelenik meg)").arg(item->title),
                     MessageTone::Nsfw, 3000);
    else
        _showMessage(QStringLiteral("🛡️"), QStringLiteral("\"%1\" Safe tartalomként megjelölve!").arg(item->title),
                     MessageTone::Safe, 3000);
    if (settings->safeModeOnly && nsfw)
        co_await _instantPanicSwitch();
}

QCoro::Task<> SlideShowScreenState::_toggleSafeMode()
{
    if (!m_settings)
        co_return;
    SettingsService* settings = m_settings;
    const bool on = !settings->safeModeOnly;
    settings->safeModeOnly = on;
    _announceCurationChange();
    _redraw();

    if (!co_await _saveAndRebuildPlaylist(settings))
        co_return;
    ++_scheduleToken;
    ++_transitionToken;
    if (on)
        _dropRunningFade(); // an incoming picture could be NSFW
    _redraw();
    if (on)
        _showMessage(QStringLiteral("🛡️"), QStringLiteral("Safe Mode AKTÍV: Csak biztonságos tartalom!"),
                     MessageTone::Safe, 2000);
    else
        _showMessage(QStringLiteral("🔞"), QStringLiteral("NSFW MÓD AKTÍV: Minden forrás engedélyezve!"),
                     MessageTone::Nsfw, 2000);
    if (on && _currentSlide
        && settings->isItemNsfw(_currentSlide->item->uniqueKey(), _currentSlide->item->sourceIsNsfw)) {
        co_await _instantPanicSwitch();
        co_return;
    }
    if (_playlist.empty()) {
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
    if (_playlist.empty()) {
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
    const bool on = !settings->favoritesOnly;
    settings->favoritesOnly = on;
    _redraw();

    if (!co_await _saveAndRebuildPlaylist(settings))
        co_return;
    _redraw();
    if (on)
        _showMessage(QStringLiteral("⭐"), QStringLiteral("CSAK KEDVENCEK MÓD AKTÍV (Csak a 👍 vagy ❤️ képek futnak)"),
                     MessageTone::FavouritesOn, 2000);
    else
        _showMessage(QStringLiteral("🖼️"), QStringLiteral("Vegyes vetítés (Minden engedélyezett kép fut)"),
                     MessageTone::FavouritesOff, 2000);
    if (_playlist.empty()) {
        _statusMessage = on ? QStringLiteral("Még nincsenek lájkolt képek a kedvencek listájában!") : kNoPicturesText;
        _redraw();
    } else if (on && _currentSlide && settings->getRating(_currentSlide->item->uniqueKey()) == 0) {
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
}

// ---- frame-rate protection -----------------------------------------------------------------------------

void SlideShowScreenState::_onFrameTimings(const QList<FrameTiming>& timings)
{
    if (!m_settings || !m_settings->adaptivePerformance)
        return;
    for (const FrameTiming& timing : timings) {
        const double ms = double(timing.rasterEndUs - timing.vsyncStartUs) / 1000.0;
        _frameTimes.push_back(ms);
        if (ms > kSlowFrameMs)
            ++_slowFrameCount;
        if (_frameTimes.size() > kFrameWindow) {
            const double oldest = _frameTimes.front();
            _frameTimes.pop_front();
            if (oldest > kSlowFrameMs && _slowFrameCount > 0)
                --_slowFrameCount;
        }
    }
    if (_frameTimes.size() < kMinFramesToDecide)
        return;
    const double ratio = double(_slowFrameCount) / double(_frameTimes.size());
    const bool stuttering = ratio > kStutterRatio;
    const double target = stuttering ? std::clamp(1.0 - 1.5 * ratio, 0.25, 0.7) : 1.0;
    _motionSpeedFactor = _motionSpeedFactor * 0.92 + target * 0.08;
    Q_EMIT motionSpeedFactorChanged();
    m_shown.motionSpeedFactor = _motionSpeedFactor;
    // Everything else is redrawn only when the detection flips.
    if (stuttering != _isStuttering) {
        _isStuttering = stuttering;
        _redraw();
    }
}

} // namespace glimmora
