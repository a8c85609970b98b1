#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace glimmora {

// Sees every mouse event over its target item before any control does (a window event filter), and tells
// single taps from double taps: a single tap is reported only once the double-tap interval has passed.
class PointerListener : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
    // The cursor: a closed hand while dragging, an open hand while the picture can be dragged, else the
    // arrow.
    Q_PROPERTY(bool dragging MEMBER m_dragging WRITE setDragging NOTIFY cursorChanged)
    Q_PROPERTY(bool grabbable MEMBER m_grabbable WRITE setGrabbable NOTIFY cursorChanged)

public:
    explicit PointerListener(QObject* parent = nullptr);
    ~PointerListener() override;

    [[nodiscard]] QQuickItem* target() const { return m_target; }
    void setTarget(QQuickItem* target);
    void setDragging(bool dragging);
    void setGrabbable(bool grabbable);
    [[nodiscard]] Qt::CursorShape cursorShape() const;

    // Called by the tap recogniser that lies under the controls, so taps on controls never arrive here.
    Q_INVOKABLE void handleTap(int tapCount);

Q_SIGNALS:
    void targetChanged();
    void cursorChanged();
    void pressed(QPointF position, int buttons);
    void moved(QPointF position, int buttons);
    void released(QPointF position);
    // deltaY < 0: the wheel turned towards the viewer's screen top (zoom in).
    void scrolled(QPointF position, double deltaY);
    void tapped();
    void doubleTapped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QQuickWindow* window);
    void setCursorInput(bool& field, bool value);

    QPointer<QQuickItem> m_target;
    QPointer<QQuickWindow> m_window;
    QTimer m_singleTap;
    bool m_dragging = false;
    bool m_grabbable = false;
};

} // namespace glimmora
