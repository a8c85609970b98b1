#include "SlideView.h"

#include "KenBurnsGeometry.h"

#include <QMutex>
#include <QQuickWindow>
#include <QSet>

#include <deque>
#include <memory>
#include <QSGImageNode>
#include <QSGTexture>
#include <QSGTransformNode>

namespace glimmora {

SlideView::SlideView(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    setClip(true);
}

void SlideView::setSlide(QObject* slide)
{
    if (m_slide == slide)
        return;
    disconnect(m_progressConnection);
    m_slide = slide;
    m_image = slide ? slide->property("image").value<QImage>() : QImage();
    if (slide) {
        m_config = {slide->property("beginAlignment").toPointF(), slide->property("endAlignment").toPointF(),
                    slide->property("startScale").toDouble(), slide->property("endScale").toDouble()};
        const QMetaObject* meta = slide->metaObject();
        const QMetaProperty progress = meta->property(meta->indexOfProperty("progress"));
        if (progress.hasNotifySignal()) {
            const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("readProgress()"));
            m_progressConnection = connect(slide, progress.notifySignal(), this, slot);
        }
    }
    m_imageDirty = true;
    readProgress();
    Q_EMIT slideChanged();
    update();
}

void SlideView::readProgress()
{
    const double progress = m_slide ? m_slide->property("progress").toDouble() : 0.0;
    if (progress != m_progress) {
        m_progress = progress;
        update();
    }
}

void SlideView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    update();
}

namespace {

// The incoming slide's picture is uploaded once: when it becomes the current slide it moves to the other
// view, which finds the texture here instead of uploading it again in the frame of the hand-over.
// Used on the render thread only; the lock covers several windows with a render thread each.
class SharedTextures
{
public:
    static std::shared_ptr<QSGTexture> get(QQuickWindow* window, const QImage& image, bool lowQuality)
    {
        static SharedTextures shared;
        return shared.find(window, image, lowQuality);
    }

private:
    struct Entry
    {
        QQuickWindow* window;
        qint64 key;
        bool lowQuality;
        std::shared_ptr<QSGTexture> texture;
    };

    std::shared_ptr<QSGTexture> find(QQuickWindow* window, const QImage& image, bool lowQuality)
    {
        QMutexLocker lock(&m_mutex);
        for (const Entry& e : m_recent)
            if (e.window == window && e.key == image.cacheKey() && e.lowQuality == lowQuality)
                return e.texture;

        // Medium quality: bilinear on the nearest mipmap level, so a 2560-wide picture stays smooth when shown
        // smaller at half the fill cost of trilinear; low quality (while stuttering): bilinear only.
        const auto options = lowQuality ? QQuickWindow::CreateTextureOptions() : QQuickWindow::TextureHasMipmaps;
        std::shared_ptr<QSGTexture> texture(window->createTextureFromImage(image, options));
        texture->setFiltering(QSGTexture::Linear);
        texture->setMipmapFiltering(lowQuality ? QSGTexture::None : QSGTexture::Nearest);

        if (!m_windows.contains(window)) {
            m_windows.insert(window);
            QObject::connect(window, &QQuickWindow::sceneGraphInvalidated, window, [this, window] {
                QMutexLocker lock(&m_mutex);
                std::erase_if(m_recent, [window](const Entry& e) { return e.window == window; });
                m_windows.remove(window);
            }, Qt::DirectConnection);
        }
        m_recent.push_back({window, image.cacheKey(), lowQuality, texture});
        // Current, incoming and the one just handed over.
        while (m_recent.size() > 3)
            m_recent.pop_front();
        return texture;
    }

    QMutex m_mutex;
    std::deque<Entry> m_recent;
    QSet<QQuickWindow*> m_windows;
};

// A transform over one image node; keeps its share of the texture alive.
class SlideNode : public QSGTransformNode
{
public:
    std::shared_ptr<QSGTexture> texture;
    QSGImageNode* image = nullptr;
};

} // namespace

QSGNode* SlideView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<SlideNode*>(old);
    if (m_imageDirty || m_image.isNull() || size().isEmpty()) {
        delete node;
        node = nullptr;
    }
    if (m_image.isNull() || size().isEmpty())
        return nullptr;
    if (!node) {
        node = new SlideNode;
        node->texture = SharedTextures::get(window(), m_image, m_lowQuality);
        node->image = window()->createImageNode();
        node->image->setTexture(node->texture.get());
        node->image->setFiltering(QSGTexture::Linear);
        node->image->setMipmapFiltering(node->texture->mipmapFiltering());
        node->appendChildNode(node->image);
        m_imageDirty = false;
    }

    const KenBurnsFrame frame
        = kenBurnsFrame(m_config, m_progress, m_speedFactor, size(), m_image.size(), m_zoomScale, m_panOffset);
    node->image->setRect(frame.pictureRect);
    node->setMatrix(frame.transform);
    return node;
}

} // namespace glimmora
