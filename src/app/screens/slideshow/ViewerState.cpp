/*
 * Turns pointer, wheel and tap input into a zoom and a pan, all written through setZoomAndPan(),
 * which signals only what changed. A press records the starting point and pan, moves add the whole
 * offset to them, and the release leaves m_didDrag set for the tap that follows.
 */
#include "ViewerState.h"

#include "ViewerZoom.h"

#include <cmath>

namespace glimmora {

namespace {

constexpr double kDoubleTapZoom = 2.5;
constexpr double kDragThreshold = 4.0;

} // namespace

bool ViewerState::isZoomed() const
{
    return ViewerZoom::isZoomed(m_zoomScale);
}

void ViewerState::setZoomAndPan(double zoomScale, QPointF panOffset)
{
    const bool zoomChanged = m_zoomScale != zoomScale;
    const bool panChanged = m_panOffset != panOffset;
    m_zoomScale = zoomScale;
    m_panOffset = panOffset;
    if (zoomChanged)
        Q_EMIT zoomScaleChanged();
    if (panChanged)
        Q_EMIT panOffsetChanged();
    // Checked against the last announced value: going from 2.5 to 3 changes the scale but not
    // this.
    if (m_zoomedOrPanned != zoomedOrPanned()) {
        m_zoomedOrPanned = zoomedOrPanned();
        Q_EMIT zoomedOrPannedChanged();
    }
}

void ViewerState::setDragging(bool dragging)
{
    if (m_isDragging == dragging)
        return;
    m_isDragging = dragging;
    Q_EMIT isDraggingChanged();
}

void ViewerState::_resetPanAndZoom(bool resume)
{
    reset();
    if (resume)
        Q_EMIT resumeRequested();
}

void ViewerState::pointerDown(QPointF position, int buttons)
{
    if (buttons != Qt::LeftButton)
        return;
    m_dragStartPosition = position;
    m_dragStartPan = m_panOffset;
    m_didDrag = false;
    setDragging(false);
}

void ViewerState::pointerMove(QPointF position, int buttons)
{
    if (!m_dragStartPosition || !(buttons & Qt::LeftButton))
        return;
    const QPointF delta = position - *m_dragStartPosition;
    // A move of (3, 4) is 5 long and drags; the pan then takes all of it, not just the excess.
    if (std::hypot(delta.x(), delta.y()) <= kDragThreshold)
        return;
    Q_EMIT pauseRequested();
    m_didDrag = true;
    setDragging(true);
    setZoomAndPan(m_zoomScale, m_dragStartPan + delta);
}

void ViewerState::pointerUp(QPointF position)
{
    Q_UNUSED(position)
    m_dragStartPosition.reset();
    // m_didDrag stays set, so that tap() can swallow the click of this release.
    setDragging(false);
}

void ViewerState::scroll(QPointF position, double deltaY, QSizeF viewport)
{
    Q_EMIT pauseRequested();
    const ViewerZoom zoom = ViewerZoom {m_zoomScale, m_panOffset}.wheel(position, deltaY, viewport);
    setZoomAndPan(zoom.scale, zoom.pan);
}

void ViewerState::tap()
{
    if (m_didDrag) {
        m_didDrag = false; // the release that ended a drag is no tap
        return;
    }
    Q_EMIT tapped();
}

void ViewerState::doubleTap()
{
    if (!zoomedOrPanned()) {
        Q_EMIT pauseRequested();
        // Nothing is panned in this branch, so the offset passed on is zero.
        setZoomAndPan(kDoubleTapZoom, m_panOffset);
    } else {
        _resetPanAndZoom(true);
    }
}

} // namespace glimmora
