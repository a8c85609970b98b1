/*
 * Walks a shuffled playlist and cross-fades from one picture to the next. A timer or a manual step
 * enters _performTransition(), which waits for _findValidSlide(), puts the slide in m_nextSlide,
 * runs the fade, promotes the slide to m_currentSlide and schedules the next round. This object
 * can go, or a newer step can overtake, while a coroutine waits, so those that act afterwards
 * check a QPointer and, where needed, a counter (m_transitionToken, m_clearings). The playlist
 * comes from setAllImages() followed by _applyFilter(); _startSlideshow() then shows its first
 * picture.
 */
#include "PlaybackState.h"

#include "SlidePreparer.h"
#include "ViewerState.h"

#include <algorithm>
#include <limits>
#include <QEasingCurve>
#include <QLocale>
#include <QPointer>

namespace glimmora {

namespace {

constexpr int kMinTransitionDelayMs = 200;
constexpr int kFastFadeMs = 350;

qint64 wrapIndex(qint64 index, qint64 length)
{
    return SlidePreparer::wrapIndex(index, length);
}

} // namespace

PlaybackState::PlaybackState(const SlideShowContext& context, ViewerState& viewer, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_viewer(viewer)
    , m_fadeController(std::make_unique<AnimationController>(2500))
    , m_now(QDateTime::currentDateTime())
{
    connect(
        m_fadeController.get(), &AnimationController::valueChanged, this, &PlaybackState::fadeOpacityChanged);
    m_clockTimer.setInterval(1000);
    connect(&m_clockTimer, &QTimer::timeout, this, &PlaybackState::_onClockTick);
}

PlaybackState::~PlaybackState()
{
    m_clockTimer.stop();
    m_currentSlide.reset();
    m_nextSlide.reset();
    // From here on the pointer is null, which is why fadeOpacity() and isFading() test it.
    m_fadeController.reset();
}

void PlaybackState::start()
{
    if (m_context.settings)
        m_fadeController->setDuration(m_context.settings->fadeDuration());
    // Ticks once by hand, since the timer's first tick is a second away.
    _onClockTick();
    m_clockTimer.start();
}

// ---- what the view reads -------------------------------------------------------------------------------

double PlaybackState::fadeOpacity() const
{
    return m_fadeController ? fadeCurve(m_fadeController->value()) : 0.0;
}

double PlaybackState::fadeCurve(double progress)
{
    // Ease-in-out sine, as a cubic Bézier.
    static const QEasingCurve curve = [] {
        // One segment ending at (1, 1) covers the whole fade: progress 0 gives 0, 0.5 about 0.5
        // and 1 gives 1.
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.445, 0.05), QPointF(0.55, 0.95), QPointF(1.0, 1.0));
        return c;
    }();
    return curve.valueForProgress(progress);
}

int PlaybackState::currentIndex() const
{
    // Zero for an empty list keeps the modulo away from a zero length. A stored index of 12 in a
    // list of 5 reads as 2.
    return m_playlist->empty() ? 0 : int(wrapIndex(m_currentIndex, qint64(m_playlist->size())));
}

QString PlaybackState::currentTitle() const
{
    return m_currentSlide ? m_currentSlide->item->title() : QString();
}

QString PlaybackState::currentSourceName() const
{
    return m_currentSlide ? m_currentSlide->item->sourceName() : QString();
}

bool PlaybackState::adaptivePerformance() const
{
    return m_context.settings && m_context.settings->adaptivePerformance();
}

QString PlaybackState::formatClock(const QDateTime& time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

QString PlaybackState::formatDate(const QDateTime& time)
{
    // A fixed locale: month and weekday names are Hungarian whatever the system's language.
    static const QLocale hungarian(QLocale::Hungarian, QLocale::Hungary);
    return hungarian.toString(time.date(), QStringLiteral("yyyy. MMMM d., dddd"));
}

void PlaybackState::_onClockTick()
{
    // Both texts derive from m_now, so the old ones are taken before it moves. A tick that lands
    // in the same second then emits nothing.
    const QString clock = clockText();
    const QString date = dateText();
    m_now = QDateTime::currentDateTime();
    if (clockText() != clock || dateText() != date)
        Q_EMIT clockChanged();
}

// ---- setters -------------------------------------------------------------------------------------------

SlidePtr PlaybackState::setCurrentSlide(SlidePtr slide)
{
    if (slide == m_currentSlide)
        return slide;
    // After the swap the parameter holds the old slide, so it is still alive while the signals
    // make the view read the new one.
    std::swap(slide, m_currentSlide);
    Q_EMIT currentSlideChanged();
    Q_EMIT currentInfoChanged();
    if (m_currentSlide)
        SlidePreparer::handleUndecodable(*m_currentSlide);
    return slide; // the caller's temporary disposes it after the view has let go
}

SlidePtr PlaybackState::setNextSlide(SlidePtr slide)
{
    if (slide == m_nextSlide)
        return slide;
    std::swap(slide, m_nextSlide);
    Q_EMIT nextSlideChanged();
    if (m_nextSlide)
        SlidePreparer::handleUndecodable(*m_nextSlide);
    return slide;
}

void PlaybackState::setPaused(bool paused)
{
    if (m_isPaused == paused)
        return;
    m_isPaused = paused;
    Q_EMIT isPausedChanged();
}

void PlaybackState::setCurrentIndex(qint64 index)
{
    // Compares the wrapped positions, not the raw ones: going from 2 to 7 in a list of 5 stores 7
    // but emits nothing.
    const int before = currentIndex();
    m_currentIndex = index;
    if (currentIndex() != before)
        Q_EMIT currentIndexChanged();
}

// ---- filter and playlist walk --------------------------------------------------------------------------

void PlaybackState::clear()
{
    // _startSlideshow() compares this count after its wait, so a start begun earlier does not put
    // its slide on the cleared screen.
    ++m_clearings;
    m_fadeController->reset();
    setCurrentSlide(nullptr);
    setNextSlide(nullptr);
}

void PlaybackState::setAllImages(Playlist images)
{
    m_allImages = std::move(images);
    PlaylistBuilder::shuffle(m_allImages, *m_context.random);
}

void PlaybackState::bringToFront(const ImageItem* item)
{
    if (!item)
        return;
    // Only two entries trade places: [A, B, C] with C wanted becomes [C, B, A]. Call it after
    // _applyFilter(), whose shuffle would undo the swap. A picture that is not in the list leaves
    // the order alone.
    Playlist& list = *m_playlist;
    const auto it
        = std::find_if(list.begin(), list.end(), [item](const ImageItemPtr& p) { return p->sameKey(*item); });
    if (it != list.end())
        std::iter_swap(list.begin(), it);
}

void PlaybackState::_applyFilter()
{
    // The position can change although m_currentIndex is not touched: 7 reads as 7 in a list of
    // 10, but as 2 once the filter leaves 5.
    const int indexBefore = currentIndex();
    const int lengthBefore = playlistLength();
    Playlist list
        = m_context.settings ? PlaylistBuilder::filter(m_allImages, *m_context.settings) : Playlist();
    PlaylistBuilder::shuffle(list, *m_context.random);
    *m_playlist = std::move(list);
    if (playlistLength() != lengthBefore)
        Q_EMIT playlistLengthChanged();
    if (currentIndex() != indexBefore)
        Q_EMIT currentIndexChanged();
    Q_EMIT filterApplied();
}

QCoro::Task<SlidePtr> PlaybackState::_findValidSlide(bool forward, qint64 startIndex)
{
    // What is needed after the wait is copied into locals first, because the members may be gone
    // by then. Only once self is checked may members be used again.
    QPointer<PlaybackState> self(this);
    const std::shared_ptr<SlidePreparer> preparer = m_context.preparer; // outlives the screen if need be
    const SharedPlaylist playlist = m_playlist; // named: GCC 12 destroys a temporary coroutine argument twice
    const DecodeUrgency urgency = m_currentSlide ? DecodeUrgency::Background : DecodeUrgency::NothingShown;
    SlidePreparer::Found found = co_await preparer->findValidSlide(playlist, forward, startIndex, urgency);
    if (!self || !found.slide)
        co_return SlidePtr();
    // The position found, not the one asked for, so the next step starts beyond the pictures that
    // were skipped. A failed search leaves the index as it was.
    setCurrentIndex(found.index);
    // While this one shows, the next cloud pictures come down.
    preparer->fetchAhead(playlist, found.index, forward);
    co_return std::move(found.slide);
}

// ---- playback ------------------------------------------------------------------------------------------

QCoro::Task<> PlaybackState::_startSlideshow()
{
    const quint64 clearing = m_clearings;
    QPointer<PlaybackState> self(this);
    SlidePtr slide = co_await _findValidSlide(true, 0);
    if (!self || m_clearings != clearing)
        co_return; // a newer reload owns the screen now; the slide is disposed here
    // A slide that a manual step brought up during the reload is replaced (and disposed).
    setCurrentSlide(std::move(slide));
    if (m_currentSlide)
        m_currentSlide->controller->forward(0.0);
    // With nothing found now (the cloud down, broken pictures), the next automatic step tries again.
    if (m_currentSlide || !m_playlist->empty())
        _scheduleNextTransition();
}

bool PlaybackState::mayStepOn() const
{
    // Asked when the timer fires, when an automatic transition starts and again once its slide is
    // ready, as the user may pause or zoom in between.
    return !m_isPaused && !m_viewer.zoomedOrPanned();
}

void PlaybackState::_scheduleNextTransition()
{
    // Earlier timers are not cancelled: they still fire, find a newer number and do nothing. So at
    // most the latest schedule can start a transition.
    const quint64 token = ++m_scheduleToken;
    // In 64 bits: an hour of slide in milliseconds is near the edge of int, and a delay beyond int's range
    // would not fit the timer.
    const SettingsService* settings = m_context.settings;
    // The fade counts as part of the slide's time: 10 s with a 2500 ms fade waits 7500 ms. With 1
    // s the difference is -1500, and the lower bound of 200 ms applies.
    const qint64 delay64 = settings ? std::max<qint64>(kMinTransitionDelayMs,
                               qint64(settings->slideDuration()) * 1000 - qint64(settings->fadeDuration()))
                                    : kMinTransitionDelayMs;
    const int delay = int(std::min<qint64>(delay64, std::numeric_limits<int>::max()));
    // Tied to this object: a screen that ends takes its pending transition with it.
    QTimer::singleShot(delay, this, [this, token] {
        if (!mayStepOn() || m_scheduleToken != token || m_playlist->empty())
            return;
        const qint64 length = qint64(m_playlist->size());
        (void)_performTransition(true, false, wrapIndex(m_currentIndex + 1, length), false);
    });
}

void PlaybackState::promoteNextSlide()
{
    // Taken out of m_nextSlide first, so the slide is never shown in both roles. There is no wait
    // between these steps, so they finish before the event loop runs again.
    SlidePtr incoming = setNextSlide(nullptr);
    SlidePtr previous = setCurrentSlide(std::move(incoming)); // disposed on return, the view has let go
    m_fadeController->reset();
}

void PlaybackState::finishRunningFade()
{
    // Stopping comes before promoting: the waiting transition then sees "not completed" and does
    // not promote a second time.
    m_fadeController->stop(); // the transition waiting on it returns without acting
    promoteNextSlide();
}

void PlaybackState::dropRunningFade()
{
    if (m_fadeController->isAnimating())
        m_fadeController->stop();
    m_fadeController->reset();
    setNextSlide(nullptr);
}

void PlaybackState::stopTransitions()
{
    // The first counter disarms a pending timer, the second a transition that is still searching.
    // A fade under way keeps running, and its slide is dropped at the end unless dropRunningFade()
    // is called as well.
    ++m_scheduleToken;
    ++m_transitionToken;
}

QCoro::Task<> PlaybackState::_performTransition(bool forward, bool fastFade, qint64 startIndex, bool isManual)
{
    if (m_playlist->empty() || !m_context.settings)
        co_return;
    if (!isManual && !mayStepOn())
        co_return;
    // A step during a fade completes it first. The index already moved when that slide was found:
    // while 4 fades in, "next" asks for 5, and 4 becomes current before the search begins.
    if (m_fadeController->isAnimating() && m_nextSlide)
        finishRunningFade();
    // Taken before the search, so when two steps overlap, the older one finds its token outdated
    // and drops its slide.
    const quint64 token = ++m_transitionToken;
    QPointer<PlaybackState> self(this);

    SlidePtr slide = co_await _findValidSlide(forward, startIndex);
    if (!self || m_transitionToken != token || !m_context.settings)
        co_return; // the slide, if any, is disposed here
    if (!slide) {
        // Never stand still: a later try may find the cloud back or reach the pictures that can be shown.
        if (!m_isPaused)
            _scheduleNextTransition();
        co_return;
    }
    // The search may have taken a while, so an automatic step asks again. A manual one goes
    // through even when paused.
    if (!isManual && !mayStepOn())
        co_return;
    if (!m_isPaused)
        slide->controller->forward(0.0);
    // A transition that overtook a fade has completed it already; anything still incoming is stale.
    setNextSlide(std::move(slide));

    const int fadeMs = m_context.settings->fadeDuration();
    // A manual step only ever shortens the fade: 2500 ms becomes 350, while a set 200 stays 200.
    m_fadeController->setDuration(fastFade ? std::min(fadeMs, kFastFadeMs) : fadeMs);
    m_fadeController->forward(0.0);
    const bool completed = co_await m_fadeController->ended();
    if (!completed)
        co_return; // stopped: whoever stopped it has dealt with both slides
    if (!self)
        co_return;
    // The fade ran to its end, but stopTransitions() was called meanwhile: the incoming slide goes
    // and the current one stays.
    if (m_transitionToken != token) {
        m_fadeController->reset();
        setNextSlide(nullptr);
        co_return;
    }
    promoteNextSlide();
    // Zoom and pan belonged to the picture that just left, and would also keep mayStepOn() false
    // for the next automatic step.
    m_viewer.reset();
    if (!m_isPaused)
        _scheduleNextTransition();
}

void PlaybackState::_pauseSlideshow()
{
    // Before the fade is dropped, so that a transition still searching cannot bring in a slide
    // after the pause.
    stopTransitions();
    if (m_fadeController->isAnimating())
        dropRunningFade();
    if (m_currentSlide)
        m_currentSlide->controller->stop();
    setPaused(true);
}

void PlaybackState::_resumeSlideshow()
{
    m_viewer.reset();
    if (m_currentSlide)
        m_currentSlide->controller->resume();
    if (m_nextSlide)
        m_nextSlide->controller->resume();
    setPaused(false);
    // The full delay starts over; the time shown before the pause does not count.
    _scheduleNextTransition();
}

void PlaybackState::resumeWithNextPicture()
{
    m_viewer.reset();
    if (m_currentSlide)
        m_currentSlide->controller->resume();
    // Must come before the transition, as must the viewer's reset: _performTransition() asks
    // mayStepOn() straight away.
    setPaused(false);
    if (m_playlist->empty())
        return;
    (void)_performTransition(true, false, wrapIndex(m_currentIndex + 1, qint64(m_playlist->size())), false);
}

void PlaybackState::_togglePlayPause()
{
    if (m_isPaused)
        _resumeSlideshow();
    else
        _pauseSlideshow();
}

QCoro::Task<> PlaybackState::_manualNext()
{
    if (m_playlist->empty())
        co_return;
    Q_EMIT focusRequested();
    m_viewer.reset();
    co_await _performTransition(true, true, wrapIndex(m_currentIndex + 1, qint64(m_playlist->size())), true);
}

QCoro::Task<> PlaybackState::_manualPrevious()
{
    if (m_playlist->empty())
        co_return;
    Q_EMIT focusRequested();
    m_viewer.reset();
    // Adding length - 1 steps back without going negative: from 0 in a list of 5 it gives 4, the
    // last picture.
    const qint64 length = qint64(m_playlist->size());
    co_await _performTransition(false, true, wrapIndex(m_currentIndex + length - 1, length), true);
}

QCoro::Task<bool> PlaybackState::replaceCurrentSlide()
{
    stopTransitions();
    dropRunningFade();
    // Emptied before the search, which therefore runs with the NothingShown urgency.
    setCurrentSlide(nullptr);
    if (m_playlist->empty())
        co_return false;
    QPointer<PlaybackState> self(this);
    SlidePtr slide = co_await _findValidSlide(true, m_currentIndex);
    // True tells only that the playlist had entries, not that a picture could be shown.
    if (!self || !slide)
        co_return true;
    setCurrentSlide(std::move(slide));
    m_currentSlide->controller->forward(0.0);
    _scheduleNextTransition();
    co_return true;
}

// ---- frame-rate protection -----------------------------------------------------------------------------

void PlaybackState::_onFrameTimings(const QList<FrameTiming>& timings)
{
    if (!adaptivePerformance())
        return;
    QList<double> frameMs;
    frameMs.reserve(timings.size());
    // Microseconds from vsync to the end of raster, as milliseconds: 25000 becomes 25.0.
    for (const FrameTiming& timing : timings)
        frameMs.append(double(timing.rasterEndUs - timing.vsyncStartUs) / 1000.0);
    // addFrames() can change both values, so they are read before it to tell which signals are
    // due.
    const bool wasStuttering = m_frameRate.isStuttering();
    const double factorBefore = m_frameRate.speedFactor();
    if (!m_frameRate.addFrames(frameMs))
        return;
    if (m_frameRate.speedFactor() != factorBefore)
        Q_EMIT motionSpeedFactorChanged();
    if (m_frameRate.isStuttering() != wasStuttering)
        Q_EMIT isStutteringChanged();
}

} // namespace glimmora
