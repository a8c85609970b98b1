/*
 * Filters the events of the window its target item is in and passes mouse and wheel input on as
 * signals in the item's coordinates. setTarget() and the item's windowChanged signal both lead to
 * watch(), which moves the filter from the old window to the new one. Taps come separately through
 * handleTap(), and the drag and grab flags choose the item's cursor.
 */
#include "PointerListener.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QStyleHints>
#include <QWheelEvent>

namespace glimmora {

PointerListener::PointerListener(QObject* parent)
    : QObject(parent)
{
    m_singleTap.setSingleShot(true);
    connect(&m_singleTap, &QTimer::timeout, this, &PointerListener::tapped);
}

PointerListener::~PointerListener()
{
    watch(nullptr);
}

void PointerListener::setTarget(QQuickItem* target)
{
    if (m_target == target)
        return;
    if (m_target)
        disconnect(m_target, nullptr, this, nullptr);
    m_target = target;
    // An item not yet in a scene has no window; windowChanged then calls watch() once it gets one.
    watch(target ? target->window() : nullptr);
    if (target) {
        connect(target, &QQuickItem::windowChanged, this, &PointerListener::watch);
        target->setCursor(cursorShape());
    }
    Q_EMIT targetChanged();
}

Qt::CursorShape PointerListener::cursorShape() const
{
    // Dragging wins over grabbable when both are set.
    if (m_dragging)
        return Qt::ClosedHandCursor;
    return m_grabbable ? Qt::OpenHandCursor : Qt::ArrowCursor;
}

void PointerListener::setDragging(bool dragging)
{
    setCursorInput(m_dragging, dragging);
}

void PointerListener::setGrabbable(bool grabbable)
{
    setCursorInput(m_grabbable, grabbable);
}

void PointerListener::setCursorInput(bool& field, bool value)
{
    if (field == value)
        return;
    field = value;
    if (m_target)
        m_target->setCursor(cursorShape());
    Q_EMIT cursorChanged();
}

void PointerListener::watch(QQuickWindow* window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

void PointerListener::handleTap(int tapCount)
{
    // The first tap starts the timer and a second one within the interval stops it, so a double
    // tap never also emits tapped.
    if (tapCount >= 2) {
        m_singleTap.stop();
        Q_EMIT doubleTapped();
        return;
    }
    m_singleTap.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

bool PointerListener::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || !m_target || !m_target->isVisible())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPointF pos = m_target->mapFromScene(e->scenePosition());
        // The buttons held at the time of the event, as a bit mask; a release passes on only its
        // position.
        const int buttons = int(e->buttons());
        if (event->type() == QEvent::MouseButtonPress)
            Q_EMIT pressed(pos, buttons);
        else if (event->type() == QEvent::MouseMove)
            Q_EMIT moved(pos, buttons);
        else
            Q_EMIT released(pos);
        break;
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        // Some devices report only pixels, so those serve when the angle is zero. The sign is
        // flipped: an angle of 120 goes out as -120.
        const int dy = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->pixelDelta().y();
        Q_EMIT scrolled(m_target->mapFromScene(e->position()), -double(dy));
        break;
    }
    default:
        break;
    }
    return false; // listen only; the controls still get everything
}

} // namespace glimmora
