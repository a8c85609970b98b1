#pragma once

#include "models/KenBurnsConfig.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace glimmora {

// Draws one slide's decoded picture: cover-fit, Ken Burns motion, viewer zoom and pan, clipped; one
// scene-graph image node under one transform, so a frame costs no more than the bare picture.
// The slide is read through its properties (image, beginAlignment, endAlignment, startScale, endScale,
// progress with progressChanged), so the motion reaches the scene graph without a QML binding per frame.
class SlideView : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* slide READ slide WRITE setSlide NOTIFY slideChanged)
    Q_PROPERTY(double speedFactor MEMBER m_speedFactor WRITE setSpeedFactor NOTIFY motionChanged)
    Q_PROPERTY(double zoomScale MEMBER m_zoomScale WRITE setZoomScale NOTIFY motionChanged)
    Q_PROPERTY(double panX READ panX WRITE setPanX NOTIFY motionChanged)
    Q_PROPERTY(double panY READ panY WRITE setPanY NOTIFY motionChanged)
    Q_PROPERTY(bool lowQuality MEMBER m_lowQuality WRITE setLowQuality NOTIFY motionChanged)

public:
    explicit SlideView(QQuickItem* parent = nullptr);

    [[nodiscard]] QObject* slide() const { return m_slide; }
    void setSlide(QObject* slide);
    void setSpeedFactor(double v) { setMotion(m_speedFactor, v); }
    void setZoomScale(double v) { setMotion(m_zoomScale, v); }
    [[nodiscard]] double panX() const { return m_panOffset.x(); }
    [[nodiscard]] double panY() const { return m_panOffset.y(); }
    void setPanX(double x) { setMotion(m_panOffset, QPointF(x, m_panOffset.y())); }
    void setPanY(double y) { setMotion(m_panOffset, QPointF(m_panOffset.x(), y)); }
    void setLowQuality(bool v)
    {
        m_imageDirty = m_imageDirty || v != m_lowQuality;
        setMotion(m_lowQuality, v);
    }

Q_SIGNALS:
    void slideChanged();
    void motionChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private Q_SLOTS:
    void readProgress();

private:
    template<class T>
    void setMotion(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT motionChanged();
        update();
    }

    QPointer<QObject> m_slide;
    QMetaObject::Connection m_progressConnection;
    QImage m_image;
    bool m_imageDirty = false;
    KenBurnsConfig m_config;
    double m_progress = 0.0;
    double m_speedFactor = 1.0;
    double m_zoomScale = 1.0;
    QPointF m_panOffset;
    bool m_lowQuality = false;
};

} // namespace glimmora
