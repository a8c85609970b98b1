#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace glimmora {

// One drawn frame: from the start of its vertical-sync period to the end of its rasterisation.
struct FrameTiming
{
    qint64 vsyncStartUs = 0;
    qint64 rasterEndUs = 0;
};

// Reports batches of frame timings of a window on the UI thread.
class FrameTimingSource : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)

public:
    explicit FrameTimingSource(QObject* parent = nullptr);

    [[nodiscard]] QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);

Q_SIGNALS:
    void windowChanged();
    void framesTimed(const QList<glimmora::FrameTiming>& timings);

private:
    QPointer<QQuickWindow> m_window;
};

} // namespace glimmora
