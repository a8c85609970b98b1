/*
 * Runs a slide's progress from 0 to 1 and reports the end of a run to the coroutines awaiting it.
 * Driver turns animation time into setValue() calls, and both a natural end and a stop go through
 * finishRun(), which records the outcome and resumes the waiters. A SlideItem owns one such
 * controller, so disposing the slide ends a run still going as not completed.
 */
#include "SlideItem.h"

#include <atomic>
#include <cmath>
#include <QQmlEngine>

namespace glimmora {

namespace {
std::atomic<int> g_liveSlides {0};
std::atomic<int> g_createdSlides {0};
std::atomic<int> g_disposals {0};
} // namespace

AnimationController::AnimationController(int durationMs, QObject* parent)
    : QObject(parent)
    , m_durationMs(std::max(0, durationMs))
    , m_driver(this)
{
    // Stopping the driver at its very end can also send finished; the flag keeps that from
    // counting as a completed run, as stop() reports the outcome itself.
    QObject::connect(&m_driver, &QAbstractAnimation::finished, this, [this] {
        if (!m_stopping)
            finishRun(true);
    });
}

AnimationController::~AnimationController()
{
    m_stopping = true;
    m_driver.stop();
    finishRun(false);
}

void AnimationController::setDuration(int durationMs)
{
    m_durationMs = std::max(0, durationMs);
}

void AnimationController::forward(double from)
{
    stop();
    from = std::clamp(from, 0.0, 1.0);
    m_runFrom = from;
    setValue(from);
    // A run from 0.25 with a duration of 10000 ms takes 7500 ms. With nothing left to run, the
    // driver is not started, so the outcome is recorded here for a later ended().
    const int runMs = int(std::lround((1.0 - from) * m_durationMs));
    if (runMs <= 0) {
        setValue(1.0);
        m_lastCompleted = true;
        return;
    }
    m_driver.m_runMs = runMs;
    m_driver.start();
}

void AnimationController::stop()
{
    if (!isAnimating())
        return;
    m_stopping = true;
    m_driver.stop();
    m_stopping = false;
    finishRun(false);
}

void AnimationController::reset()
{
    stop();
    setValue(0.0);
}

void AnimationController::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged(value);
}

void AnimationController::finishRun(bool completed)
{
    if (completed)
        setValue(1.0);
    m_lastCompleted = completed;
    // Waiters resume right here; one that learns "not completed" returns without touching anything.
    auto waiters = std::move(m_waiters);
    // A resumed coroutine may start and await a new run, which must land in an empty list and not
    // in the one being walked.
    m_waiters.clear();
    for (auto& [handle, awaiter] : waiters) {
        awaiter->m_completed = completed;
        handle.resume();
    }
}

void AnimationController::Driver::updateCurrentTime(int currentTime)
{
    if (m_runMs <= 0)
        return;
    // With m_runFrom 0.25 and 3000 of 7500 ms gone, the share is 0.4 and the value 0.25 + 0.75 *
    // 0.4 = 0.55.
    const double share = std::min(1.0, double(currentTime) / m_runMs);
    m_owner->setValue(m_owner->m_runFrom + (1.0 - m_owner->m_runFrom) * share);
}

bool AnimationController::EndAwaiter::await_ready() noexcept
{
    if (m_controller->isAnimating())
        return false;
    m_completed = m_controller->m_lastCompleted;
    return true;
}

void AnimationController::EndAwaiter::await_suspend(std::coroutine_handle<> waiter)
{
    m_controller->m_waiters.emplace_back(waiter, this);
}

SlideItem::SlideItem(ImageItemPtr item_, QString file_, KenBurnsConfig kenBurns_, int controllerDurationMs,
    QImage image_, std::optional<QString> decodeError_)
    : item(std::move(item_))
    , file(std::move(file_))
    , kenBurns(kenBurns_)
    , controller(std::make_unique<AnimationController>(controllerDurationMs))
    , image(std::move(image_))
    , pictureSize(image.size())
    , pictureKey(image.cacheKey())
    , undecodable(decodeError_.has_value())
    , decodeError(decodeError_.value_or(QString()))
{
    // The state owns slides; the view only borrows them.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    QObject::connect(controller.get(), &AnimationController::valueChanged, this, &SlideItem::progressChanged);
    ++g_liveSlides;
    ++g_createdSlides;
}

SlideItem::~SlideItem()
{
    dispose();
    --g_liveSlides;
}

void SlideItem::dispose()
{
    if (m_disposed)
        return;
    // Set before the controller goes, since its destructor resumes waiters and a nested dispose()
    // must find the work claimed.
    m_disposed = true;
    ++g_disposals;
    controller.reset();
}

int SlideItem::liveCount()
{
    return g_liveSlides.load();
}

int SlideItem::createdCount()
{
    return g_createdSlides.load();
}

int SlideItem::disposeCount()
{
    return g_disposals.load();
}

} // namespace glimmora
