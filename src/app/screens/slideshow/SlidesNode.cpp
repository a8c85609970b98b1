#include "SlidesNode.h"

#include "SlideMaterial.h"
#include "TexturePool.h"

#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGRectangleNode>
#include <QSGTransformNode>
#include <tuple>
#include <vector>

namespace glimmora {

SlidesNode::SlidesNode(std::shared_ptr<TexturePool> pool)
    : m_pool(std::move(pool))
    , m_generation(m_pool->generation())
{
    if (m_pool->isSoftware()) {
        for (SoftwareLayer* layer : {&m_currentLayer, &m_incomingLayer}) {
            layer->opacity = new QSGOpacityNode;
            layer->transform = new QSGTransformNode;
            layer->opacity->appendChildNode(layer->transform);
            appendChildNode(layer->opacity);
        }
    }
}

SlidesNode::~SlidesNode()
{
    removeAllChildNodes(); // the image nodes go before the textures they point at
    delete m_currentLayer.opacity;
    delete m_incomingLayer.opacity;
    delete m_currentQuad;
    delete m_incomingQuad;
    delete m_backing;
    for (const auto& [key, held] : textures)
        m_pool->release(held.texture);
}

bool SlidesNode::isStale() const
{
    return m_generation != m_pool->generation();
}

void SlidesNode::draw(QQuickWindow* window, const Layer& current, const Layer& incoming,
    double incomingOpacity, QSizeF size, const Scrims& scrims)
{
    if (m_pool->isSoftware()) {
        drawSoftware(window, current, incoming, incomingOpacity);
        return;
    }
    const bool covered = placeQuad(m_currentQuad, current, 1.0, size, scrims, true);
    placeQuad(m_incomingQuad, incoming, incomingOpacity, size, scrims, false);
    // Black where the current picture leaves the view uncovered (panned past its edge), since what lies
    // under the view is not drawn while it has a picture.
    if (covered == !!m_backing) {
        if (covered) {
            removeChildNode(m_backing);
            delete std::exchange(m_backing, nullptr);
        } else {
            m_backing = window->createRectangleNode();
            m_backing->setColor(Qt::black);
            prependChildNode(m_backing);
        }
    }
    if (m_backing)
        m_backing->setRect(QRectF(QPointF(0, 0), size));
}

void SlidesNode::drawSoftware(
    QQuickWindow* window, const Layer& current, const Layer& incoming, double incomingOpacity)
{
    for (auto [layer, shown, opacity] : {std::tuple(&m_currentLayer, &current, 1.0),
             std::tuple(&m_incomingLayer, &incoming, incomingOpacity)}) {
        if (!shown->texture || opacity <= 0.0) {
            delete layer->image;
            layer->image = nullptr;
            layer->opacity->setOpacity(0.0);
            continue;
        }
        // The software renderer updates a node's children as soon as it is marked dirty: an image node joins
        // the tree, and the transform changes, only once it has its texture.
        if (!layer->image) {
            layer->image = window->createImageNode();
            layer->image->setFiltering(QSGTexture::Linear);
            layer->image->setTexture(shown->texture);
            layer->image->setRect(shown->frame.pictureRect);
            layer->transform->appendChildNode(layer->image);
        }
        layer->image->setTexture(shown->texture);
        layer->image->setRect(shown->frame.pictureRect);
        layer->opacity->setOpacity(opacity);
        layer->transform->setMatrix(shown->frame.transform);
    }
}

// Shows `layer` through `quad` at `weight`, making the quad when needed; without a picture to draw, the quad
// goes and what lies under the view shows. The quad covers the part of the view the picture covers, with a
// row of vertices where a scrim begins. True when the picture covers the whole view.
bool SlidesNode::placeQuad(
    QSGGeometryNode*& quad, const Layer& layer, double weight, QSizeF size, const Scrims& scrims, bool solid)
{
    const QRectF view(QPointF(0, 0), size);
    const QRectF shown
        = layer.texture ? layer.frame.transform.mapRect(layer.frame.pictureRect).intersected(view) : QRectF();
    if (shown.isEmpty() || weight <= 0.0) {
        if (quad) {
            removeChildNode(quad);
            delete quad;
            quad = nullptr;
        }
        return false;
    }
    if (!quad) {
        quad = new QSGGeometryNode;
        auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 4);
        geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
        quad->setGeometry(geometry);
        quad->setFlag(QSGNode::OwnsGeometry);
        quad->setMaterial(new SlideMaterial(solid));
        quad->setFlag(QSGNode::OwnsMaterial);
        // The current picture's quad under the incoming one's.
        if (solid)
            prependChildNode(quad);
        else
            appendChildNode(quad);
    }

    std::vector<double> rows {shown.top()};
    for (double edge : {scrims.top, size.height() - scrims.bottom}) {
        if (edge > shown.top() && edge < shown.bottom() && edge > rows.back())
            rows.push_back(edge);
    }
    rows.push_back(shown.bottom());
    QSGGeometry* geometry = quad->geometry();
    if (geometry->vertexCount() != int(rows.size() * 2))
        geometry->allocate(int(rows.size() * 2));
    QSGGeometry::Point2D* vertices = geometry->vertexDataAsPoint2D();
    for (size_t i = 0; i < rows.size(); ++i) {
        vertices[2 * i].set(float(shown.left()), float(rows[i]));
        vertices[2 * i + 1].set(float(shown.right()), float(rows[i]));
    }

    auto* m = static_cast<SlideMaterial*>(quad->material());
    m->texture = layer.texture;
    m->weight = float(weight);
    // To the picture's share of its texture's storage.
    const QRectF share = layer.texture->normalizedTextureSubRect();
    QMatrix4x4 toShare;
    toShare.scale(float(share.width()), float(share.height()));
    m->map = toShare * textureCoordinateMatrix(layer.frame);
    const bool top = scrims.top > 0;
    const bool bottom = scrims.bottom > 0;
    m->shade = QVector4D(top ? float(1.0 / scrims.top) : 0.0f, top ? scrims.strength : 0.0f,
        float(size.height() - scrims.bottom), bottom ? float(1.0 / scrims.bottom) : 0.0f);
    m->bottomShade = bottom ? scrims.strength : 0.0f;
    quad->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    // Within a hundredth of a pixel: the cover fit's own rounding.
    return shown.adjusted(-0.01, -0.01, 0.01, 0.01).contains(view);
}

} // namespace glimmora
