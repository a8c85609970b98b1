/*
 * Measures the frames of one window and hands them out in batches about once a second. Each begin
 * signal stores a start time and the matching end signal turns it into a pending entry, both on
 * the render thread. The timer's flush then emits what has gathered, and the mutex guards the
 * start time and the pending list between the two threads.
 */
#include "FrameTimingSource.h"

#include <QQuickWindow>

namespace glimmora {

FrameTimingSource::FrameTimingSource(QObject* parent)
    : QObject(parent)
{
    m_clock.start();
    m_flushTimer.setInterval(1000);
    connect(&m_flushTimer, &QTimer::timeout, this, &FrameTimingSource::flush);
}

FrameTimingSource::~FrameTimingSource()
{
    setWindow(nullptr);
}

void FrameTimingSource::setWindow(QQuickWindow* window)
{
    if (m_window == window)
        return;
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_window = window;
    if (window) {
        // Direct: these run on the render thread, while the UI thread may be busy.
        m_connections.append(connect(window, &QQuickWindow::beforeFrameBegin, this,
            &FrameTimingSource::frameBegan, Qt::DirectConnection));
        m_connections.append(connect(window, &QQuickWindow::afterFrameEnd, this,
            &FrameTimingSource::frameEnded, Qt::DirectConnection));
        m_flushTimer.start();
    } else {
        m_flushTimer.stop();
    }
    Q_EMIT windowChanged();
}

void FrameTimingSource::frameBegan()
{
    // Nanoseconds to whole microseconds: 1,234,567 ns becomes 1234.
    const qint64 now = m_clock.nsecsElapsed() / 1000;
    QMutexLocker lock(&m_mutex);
    m_frameStartUs = now;
}

void FrameTimingSource::frameEnded()
{
    const qint64 now = m_clock.nsecsElapsed() / 1000;
    QMutexLocker lock(&m_mutex);
    // -1 means no frame is open, so an end whose begin was not seen gives no entry.
    if (m_frameStartUs < 0)
        return;
    m_pending.append({m_frameStartUs, now});
    m_frameStartUs = -1;
}

void FrameTimingSource::flush()
{
    QList<FrameTiming> batch;
    {
        // Only the swap happens under the lock; slots of framesTimed run after it is released and
        // cannot hold up the render thread.
        QMutexLocker lock(&m_mutex);
        batch.swap(m_pending);
    }
    if (!batch.isEmpty())
        Q_EMIT framesTimed(batch);
}

} // namespace glimmora
