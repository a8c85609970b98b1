#include "SlideView.h"

#include "KenBurnsGeometry.h"

#include <QQuickWindow>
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

QSGNode* SlideView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* root = static_cast<QSGTransformNode*>(old);
    // A new picture gets a new node: the old node takes its texture with it.
    if (m_imageDirty || m_image.isNull() || size().isEmpty()) {
        delete root;
        root = nullptr;
    }
    if (m_image.isNull() || size().isEmpty())
        return nullptr;
    QSGImageNode* imageNode = nullptr;
    if (!root) {
        root = new QSGTransformNode;
        imageNode = window()->createImageNode();
        // Mipmaps keep a 2560-wide picture smooth when it is shown smaller than its pixels.
        imageNode->setTexture(window()->createTextureFromImage(m_image, QQuickWindow::TextureHasMipmaps));
        imageNode->setOwnsTexture(true);
        root->appendChildNode(imageNode);
        m_imageDirty = false;
    } else {
        imageNode = static_cast<QSGImageNode*>(root->firstChild());
    }
    // Medium quality: bilinear with mipmaps; low quality (while stuttering): bilinear only.
    imageNode->setFiltering(QSGTexture::Linear);
    imageNode->setMipmapFiltering(m_lowQuality ? QSGTexture::None : QSGTexture::Linear);

    const KenBurnsFrame frame
        = kenBurnsFrame(m_config, m_progress, m_speedFactor, size(), m_image.size(), m_zoomScale, m_panOffset);
    imageNode->setRect(frame.pictureRect);
    root->setMatrix(frame.transform);
    return root;
}

} // namespace glimmora
