#pragma once

#include "models/KenBurnsConfig.h"

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace glimmora {

// Draws one slide's decoded picture: cover-fit, Ken Burns motion, viewer zoom and pan, clipped; one
// scene-graph image node under one transform, so a frame costs no more than the bare picture.
class SlideView : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(QPointF beginAlignment MEMBER m_beginAlignment WRITE setBeginAlignment NOTIFY motionChanged)
    Q_PROPERTY(QPointF endAlignment MEMBER m_endAlignment WRITE setEndAlignment NOTIFY motionChanged)
    Q_PROPERTY(double startScale MEMBER m_startScale WRITE setStartScale NOTIFY motionChanged)
    Q_PROPERTY(double endScale MEMBER m_endScale WRITE setEndScale NOTIFY motionChanged)
    Q_PROPERTY(double progress MEMBER m_progress WRITE setProgress NOTIFY motionChanged)
    Q_PROPERTY(double speedFactor MEMBER m_speedFactor WRITE setSpeedFactor NOTIFY motionChanged)
    Q_PROPERTY(double zoomScale MEMBER m_zoomScale WRITE setZoomScale NOTIFY motionChanged)
    Q_PROPERTY(QPointF panOffset MEMBER m_panOffset WRITE setPanOffset NOTIFY motionChanged)
    Q_PROPERTY(bool lowQuality MEMBER m_lowQuality WRITE setLowQuality NOTIFY lowQualityChanged)

public:
    explicit SlideView(QQuickItem* parent = nullptr);

    [[nodiscard]] QImage image() const { return m_image; }
    void setImage(const QImage& image);
    void setBeginAlignment(QPointF v) { setMotion(m_beginAlignment, v); }
    void setEndAlignment(QPointF v) { setMotion(m_endAlignment, v); }
    void setStartScale(double v) { setMotion(m_startScale, v); }
    void setEndScale(double v) { setMotion(m_endScale, v); }
    void setProgress(double v) { setMotion(m_progress, v); }
    void setSpeedFactor(double v) { setMotion(m_speedFactor, v); }
    void setZoomScale(double v) { setMotion(m_zoomScale, v); }
    void setPanOffset(QPointF v) { setMotion(m_panOffset, v); }
    void setLowQuality(bool low);

    [[nodiscard]] KenBurnsConfig config() const { return {m_beginAlignment, m_endAlignment, m_startScale, m_endScale}; }

Q_SIGNALS:
    void imageChanged();
    void motionChanged();
    void lowQualityChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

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

    QImage m_image;
    bool m_imageDirty = false;
    QPointF m_beginAlignment;
    QPointF m_endAlignment;
    double m_startScale = 1.0;
    double m_endScale = 1.0;
    double m_progress = 0.0;
    double m_speedFactor = 1.0;
    double m_zoomScale = 1.0;
    QPointF m_panOffset;
    bool m_lowQuality = false;
};

} // namespace glimmora
