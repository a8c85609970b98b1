#include "FrameTimingSource.h"

namespace glimmora {

FrameTimingSource::FrameTimingSource(QObject* parent)
    : QObject(parent)
{
}

void FrameTimingSource::setWindow(QQuickWindow* window)
{
    if (m_window == window)
        return;
    m_window = window;
    Q_EMIT windowChanged();
}

} // namespace glimmora
