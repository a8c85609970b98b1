#pragma once

#include <optional>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace glimmora {

// The viewer's own zoom and pan over the moving picture, and the pointer gestures that drive them. Any
// zoom or pan pauses playback; the owner connects pauseRequested and resumeRequested to it.
class ViewerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the slideshow's state")
    Q_PROPERTY(double zoomScale READ zoomScale NOTIFY zoomScaleChanged)
    Q_PROPERTY(int zoomPercent READ zoomPercent NOTIFY zoomScaleChanged)
    Q_PROPERTY(QPointF panOffset READ panOffset NOTIFY panOffsetChanged)
    // The pan by coordinate, for QML tooling that does not know QPointF.
    Q_PROPERTY(double panX READ panX NOTIFY panOffsetChanged)
    Q_PROPERTY(double panY READ panY NOTIFY panOffsetChanged)
    Q_PROPERTY(bool zoomedOrPanned READ zoomedOrPanned NOTIFY zoomedOrPannedChanged)
    Q_PROPERTY(bool isDragging READ isDragging NOTIFY isDraggingChanged)

public:
    using QObject::QObject;

    [[nodiscard]] double zoomScale() const { return m_zoomScale; }
    [[nodiscard]] int zoomPercent() const { return zoomPercentOf(m_zoomScale); }
    [[nodiscard]] QPointF panOffset() const { return m_panOffset; }
    [[nodiscard]] double panX() const { return m_panOffset.x(); }
    [[nodiscard]] double panY() const { return m_panOffset.y(); }
    [[nodiscard]] bool isZoomed() const;
    [[nodiscard]] bool isPanned() const { return !m_panOffset.isNull(); }
    [[nodiscard]] bool zoomedOrPanned() const { return isZoomed() || isPanned(); }
    [[nodiscard]] bool isDragging() const { return m_isDragging; }

    // The zoom badge's whole percent: 1.15 shows 114, since 1.15 * 100 is just below 115 in doubles.
    [[nodiscard]] static int zoomPercentOf(double zoomScale) { return int(zoomScale * 100.0); }

    Q_INVOKABLE void resetPanAndZoom(bool resume) { _resetPanAndZoom(resume); }
    Q_INVOKABLE void pointerDown(QPointF position, int buttons);
    Q_INVOKABLE void pointerMove(QPointF position, int buttons);
    Q_INVOKABLE void pointerUp(QPointF position);
    Q_INVOKABLE void scroll(QPointF position, double deltaY, QSizeF viewport);
    Q_INVOKABLE void tap();
    Q_INVOKABLE void doubleTap();

    // Back to no zoom and no pan, without touching playback.
    void reset() { setZoomAndPan(1.0, QPointF()); }
    void setZoomAndPan(double zoomScale, QPointF panOffset);

Q_SIGNALS:
    void zoomScaleChanged();
    void panOffsetChanged();
    void zoomedOrPannedChanged();
    void isDraggingChanged();
    // A zoom or a pan begins: playback pauses.
    void pauseRequested();
    // The picture is back at rest and playback goes on.
    void resumeRequested();
    // A tap on the picture that did not end a drag.
    void tapped();

private:
    void _resetPanAndZoom(bool resume);
    void setDragging(bool dragging);

    double m_zoomScale = 1.0;
    QPointF m_panOffset;
    bool m_zoomedOrPanned = false;
    bool m_isDragging = false;
    bool m_didDrag = false;
    std::optional<QPointF> m_dragStartPosition;
    QPointF m_dragStartPan;
};

} // namespace glimmora
