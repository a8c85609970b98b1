#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace glimmora {

// One drawn frame: from the start of its frame to the end of its rasterisation, in microseconds on one clock.
struct FrameTiming
{
    qint64 vsyncStartUs = 0;
    qint64 rasterEndUs = 0;
};

// Records frame begin and end on the render thread and hands them to the UI thread in batches, about once a
// second and only while frames are drawn.
class FrameTimingSource : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)

public:
    explicit FrameTimingSource(QObject* parent = nullptr);
    ~FrameTimingSource() override;

    [[nodiscard]] QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);
    void setBatchInterval(int ms) { m_flushTimer.setInterval(ms); }

Q_SIGNALS:
    void windowChanged();
    void framesTimed(const QList<glimmora::FrameTiming>& timings);

private:
    void frameBegan();
    void frameEnded();
    void flush();

    QPointer<QQuickWindow> m_window;
    QList<QMetaObject::Connection> m_connections;
    QElapsedTimer m_clock;
    QTimer m_flushTimer;
    // Taken only for a few instructions on either thread; nothing else runs under it.
    QMutex m_mutex;
    qint64 m_frameStartUs = -1;
    QList<FrameTiming> m_pending;
};

} // namespace glimmora

Q_DECLARE_METATYPE(glimmora::FrameTiming)
