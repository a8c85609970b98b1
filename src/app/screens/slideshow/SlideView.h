#pragma once

#include "models/SlideItem.h"

#include <memory>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace glimmora {

class TexturePool;

// Draws the slideshow's pictures: the current slide and, while a cross-fade runs, the incoming one over it at
// `fade`; cover-fit, Ken Burns motion, viewer zoom and pan, clipped. With `wholePortraits`, a picture of a
// shape far from the view's is fitted whole instead, over its slide's blurred backdrop stretched to cover the
// view; decided afresh at every frame, so a resize decides again. On a GPU scene graph each picture is a
// quad of its own, sampled through its Ken Burns transform as a texture-coordinate matrix: the current one
// solid, so nothing under the view need be drawn, the incoming one blended over it. The controls' scrims are
// shaded into the pictures there. A
// prepared picture comes already in a texture, filled on the thread that decoded it (see PictureUploads);
// any other is uploaded once, into a texture from a small pool, and the slide's CPU copy goes with the
// upload. Should the scene graph lose its textures, the picture is decoded again from its file. The
// software scene graph draws two image nodes instead.
// A slide's progress reaches the scene graph through its progressChanged, without a QML binding per frame.
class SlideView : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(glimmora::SlideItem* slide READ slide WRITE setSlide NOTIFY slideChanged)
    Q_PROPERTY(glimmora::SlideItem* incoming READ incoming WRITE setIncoming NOTIFY incomingChanged)
    // Opacity of the incoming picture over the current one.
    Q_PROPERTY(double fade MEMBER m_fade WRITE setFade NOTIFY motionChanged)
    // A hidden slide keeps its texture and draws nothing.
    Q_PROPERTY(bool slideHidden MEMBER m_slideHidden WRITE setSlideHidden NOTIFY motionChanged)
    Q_PROPERTY(bool incomingHidden MEMBER m_incomingHidden WRITE setIncomingHidden NOTIFY motionChanged)
    Q_PROPERTY(double speedFactor MEMBER m_speedFactor WRITE setSpeedFactor NOTIFY motionChanged)
    Q_PROPERTY(bool wholePortraits MEMBER m_wholePortraits WRITE setWholePortraits NOTIFY motionChanged)
    Q_PROPERTY(double zoomScale MEMBER m_zoomScale WRITE setZoomScale NOTIFY motionChanged)
    Q_PROPERTY(double panX READ panX WRITE setPanX NOTIFY motionChanged)
    Q_PROPERTY(double panY READ panY WRITE setPanY NOTIFY motionChanged)
    // Frame-rate protection: drops mipmap filtering; the textures stay as they are.
    Q_PROPERTY(bool lowQuality MEMBER m_lowQuality WRITE setLowQuality NOTIFY motionChanged)
    // Heights of the controls' scrims at the top and the bottom edge (0: none), drawn by the view on a GPU
    // scene graph: black at kScrimStrength at the edge, fading out over the height.
    Q_PROPERTY(double topScrim MEMBER m_topScrim WRITE setTopScrim NOTIFY motionChanged)
    Q_PROPERTY(double bottomScrim MEMBER m_bottomScrim WRITE setBottomScrim NOTIFY motionChanged)
    // The view draws its scrims itself (a GPU scene graph); otherwise they are the overlay's to draw.
    Q_PROPERTY(bool drawsScrims READ drawsScrims NOTIFY coversChanged)
    // The current picture covers the whole view, black where it does not reach: what lies under need not
    // be drawn.
    Q_PROPERTY(bool covers READ covers NOTIFY coversChanged)
    // A picture has reached the screen in a frame swapped since the view was made.
    Q_PROPERTY(bool pictureDrawn READ pictureDrawn NOTIFY pictureDrawnChanged)

public:
    explicit SlideView(QQuickItem* parent = nullptr);
    ~SlideView() override;

    [[nodiscard]] SlideItem* slide() const { return m_current; }
    void setSlide(SlideItem* slide);
    [[nodiscard]] SlideItem* incoming() const { return m_incoming; }
    void setIncoming(SlideItem* slide);
    void setFade(double v) { setMotion(m_fade, v); }
    void setSlideHidden(bool v)
    {
        setMotion(m_slideHidden, v);
        updateCovers();
    }
    void setIncomingHidden(bool v) { setMotion(m_incomingHidden, v); }
    void setSpeedFactor(double v) { setMotion(m_speedFactor, v); }
    void setWholePortraits(bool v) { setMotion(m_wholePortraits, v); }
    void setZoomScale(double v) { setMotion(m_zoomScale, v); }
    [[nodiscard]] double panX() const { return m_panOffset.x(); }
    [[nodiscard]] double panY() const { return m_panOffset.y(); }
    void setPanX(double x) { setMotion(m_panOffset, QPointF(x, m_panOffset.y())); }
    void setPanY(double y) { setMotion(m_panOffset, QPointF(m_panOffset.x(), y)); }
    void setLowQuality(bool v) { setMotion(m_lowQuality, v); }
    void setTopScrim(double v) { setMotion(m_topScrim, v); }
    void setBottomScrim(double v) { setMotion(m_bottomScrim, v); }
    [[nodiscard]] bool drawsScrims() const;
    [[nodiscard]] bool covers() const { return m_covers; }
    [[nodiscard]] bool pictureDrawn() const { return m_pictureDrawn; }

    static constexpr double kScrimStrength = 0.7;

    // Picture textures created while drawing in this process (pool hits and textures made ahead not
    // counted); tests check that a quality change or a picture fitting a pooled texture creates none.
    [[nodiscard]] static int texturesCreated();

Q_SIGNALS:
    void slideChanged();
    void incomingChanged();
    void motionChanged();
    void coversChanged();
    void pictureDrawnChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    template<class T> void setMotion(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT motionChanged();
        update();
    }
    void updateCovers();
    void watchFrames(QQuickWindow* window);
    void follow(QPointer<SlideItem>& field, QMetaObject::Connection& connection, SlideItem* slide);
    // Called from the render thread during a sync; the decode itself runs on a worker.
    void requestDecode(SlideItem* slide);
    void decode(QPointer<SlideItem> slide);

    QPointer<SlideItem> m_current;
    QPointer<SlideItem> m_incoming;
    QMetaObject::Connection m_currentProgress;
    QMetaObject::Connection m_incomingProgress;
    QSet<qint64> m_decodeTried; // pictures decoded again, or being so, since their texture was lost
    double m_fade = 0.0;
    bool m_slideHidden = false;
    bool m_incomingHidden = false;
    double m_speedFactor = 1.0;
    bool m_wholePortraits = false;
    double m_zoomScale = 1.0;
    QPointF m_panOffset;
    bool m_lowQuality = false;
    double m_topScrim = 0.0;
    double m_bottomScrim = 0.0;
    bool m_covers = false;
    bool m_pictureSynced = false; // set in a sync, with the GUI thread waiting
    bool m_pictureDrawn = false;
    QMetaObject::Connection m_frameSwapped;
    std::shared_ptr<TexturePool> m_pool; // the textures of the window's scene graph; nodes share it
};

} // namespace glimmora
