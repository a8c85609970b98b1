#pragma once

#include "catalogue/PlaylistBuilder.h"
#include "FrameRateGuard.h"
#include "models/SlideItem.h"
#include "platform/FrameTimingSource.h"
#include "SlideShowContext.h"

#include <memory>
#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace glimmora {

class ViewerState;

// Playback: the playlist and its walk, the slide on screen and the incoming one with the cross-fade
// between them, the automatic transitions and the pause, the clock and the frame-rate protection.
class PlaybackState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the slideshow's state")
    Q_PROPERTY(glimmora::SlideItem* currentSlide READ currentSlide NOTIFY currentSlideChanged)
    Q_PROPERTY(glimmora::SlideItem* nextSlide READ nextSlide NOTIFY nextSlideChanged)
    Q_PROPERTY(double fadeOpacity READ fadeOpacity NOTIFY fadeOpacityChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(int playlistLength READ playlistLength NOTIFY playlistLengthChanged)
    Q_PROPERTY(QString currentTitle READ currentTitle NOTIFY currentInfoChanged)
    Q_PROPERTY(QString currentSourceName READ currentSourceName NOTIFY currentInfoChanged)
    Q_PROPERTY(QString clockText READ clockText NOTIFY clockChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY clockChanged)
    Q_PROPERTY(bool isStuttering READ isStuttering NOTIFY isStutteringChanged)
    Q_PROPERTY(double motionSpeedFactor READ motionSpeedFactor NOTIFY motionSpeedFactorChanged)
    Q_PROPERTY(bool adaptivePerformance READ adaptivePerformance NOTIFY adaptivePerformanceChanged)

public:
    PlaybackState(const SlideShowContext& context, ViewerState& viewer, QObject* parent = nullptr);
    // The slides go, and a transition waiting on the fade learns "not completed" and touches nothing.
    ~PlaybackState() override;

    [[nodiscard]] SlideItem* currentSlide() const { return m_currentSlide.get(); }
    [[nodiscard]] SlideItem* nextSlide() const { return m_nextSlide.get(); }
    [[nodiscard]] double fadeOpacity() const;
    // The incoming picture's opacity at a linear fade progress.
    [[nodiscard]] static double fadeCurve(double progress);
    [[nodiscard]] bool isPaused() const { return m_isPaused; }
    // The index is not kept in range when the playlist is rebuilt: read modulo its length (0 when empty).
    [[nodiscard]] int currentIndex() const;
    [[nodiscard]] int playlistLength() const { return int(m_playlist->size()); }
    [[nodiscard]] QString currentTitle() const;
    [[nodiscard]] QString currentSourceName() const;
    [[nodiscard]] QString clockText() const { return formatClock(m_now); }
    [[nodiscard]] QString dateText() const { return formatDate(m_now); }
    [[nodiscard]] bool isStuttering() const { return m_frameRate.isStuttering(); }
    [[nodiscard]] double motionSpeedFactor() const { return m_frameRate.speedFactor(); }
    [[nodiscard]] bool adaptivePerformance() const;

    [[nodiscard]] static QString formatClock(const QDateTime& time);
    [[nodiscard]] static QString formatDate(const QDateTime& time);

    Q_INVOKABLE void manualNext() { (void)_manualNext(); }
    Q_INVOKABLE void manualPrevious() { (void)_manualPrevious(); }
    Q_INVOKABLE void togglePlayPause() { _togglePlayPause(); }

    // The screen has started: the fade takes the set duration and the clock ticks.
    void start();
    // What the last reload gathered and the playlist built from it, for tests and benchmarks.
    [[nodiscard]] const Playlist& allImages() const { return m_allImages; }
    [[nodiscard]] const Playlist& playlist() const { return *m_playlist; }
    // A cross-fade is running.
    [[nodiscard]] bool isFading() const { return m_fadeController && m_fadeController->isAnimating(); }

    // A reload begins: no slide, no fade; a start still waiting on its first slide gives up.
    void clear();
    // A gathering's pictures, already merged: shuffled, they become what the filter works on.
    void setAllImages(Playlist images);
    // Swaps the first position that holds `item`'s picture to the front: one decoded ahead plays first.
    void bringToFront(const ImageItem* item);
    void _applyFilter();
    void setCurrentIndex(qint64 index);
    // Shows the first showable picture from the playlist's start and schedules the next one. Gives up when
    // playback was cleared meanwhile.
    QCoro::Task<> _startSlideshow();
    void _scheduleNextTransition();
    void _pauseSlideshow();
    void _resumeSlideshow();
    // Playback goes on after a long stop (the quiet hours): the next picture fades in at once.
    void resumeWithNextPicture();
    // The picture on screen goes at once, and the next showable one from the same position takes its place.
    // False, with nothing on screen, when the playlist is empty.
    QCoro::Task<bool> replaceCurrentSlide();
    void _onFrameTimings(const QList<glimmora::FrameTiming>& timings);
    // A scheduled or running transition goes no further.
    void stopTransitions();
    // The incoming slide is dropped with its fade.
    void dropRunningFade();

Q_SIGNALS:
    void currentSlideChanged();
    void nextSlideChanged();
    void fadeOpacityChanged();
    void isPausedChanged();
    void currentIndexChanged();
    void playlistLengthChanged();
    void currentInfoChanged();
    void clockChanged();
    void isStutteringChanged();
    void motionSpeedFactorChanged();
    void adaptivePerformanceChanged();
    // The playlist was rebuilt: the pictures' effective NSFW flags may have changed.
    void filterApplied();
    // A manual step: the view gives keyboard focus to the screen.
    void focusRequested();

private:
    // The next position from startIndex, walking forward or back, whose picture can be shown.
    QCoro::Task<SlidePtr> _findValidSlide(bool forward, qint64 startIndex);
    QCoro::Task<> _performTransition(bool forward, bool fastFade, qint64 startIndex, bool isManual = false);
    void _togglePlayPause();
    QCoro::Task<> _manualNext();
    QCoro::Task<> _manualPrevious();
    void _onClockTick();

    SlidePtr setCurrentSlide(SlidePtr slide);
    SlidePtr setNextSlide(SlidePtr slide);
    void setPaused(bool paused);
    // The incoming slide becomes the current one and the fade goes back to its start.
    void promoteNextSlide();
    // Completes a fade that is under way at once: its picture becomes the current one.
    void finishRunningFade();
    [[nodiscard]] bool mayStepOn() const;

    const SlideShowContext& m_context;
    ViewerState& m_viewer;
    Playlist m_allImages;
    // Rebuilt in place, so a walk that waits on a preparation sees the new list.
    std::shared_ptr<Playlist> m_playlist = std::make_shared<Playlist>();
    qint64 m_currentIndex = 0;
    SlidePtr m_currentSlide;
    SlidePtr m_nextSlide;
    std::unique_ptr<AnimationController> m_fadeController;
    QTimer m_clockTimer;
    QDateTime m_now;
    bool m_isPaused = false;
    quint64 m_scheduleToken = 0;
    quint64 m_transitionToken = 0;
    // Grows at every clear(): a start begun before it is stale.
    quint64 m_clearings = 0;
    FrameRateGuard m_frameRate;
};

} // namespace glimmora
