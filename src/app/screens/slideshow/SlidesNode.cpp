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
    delete m_currentBackdrop;
    delete m_incomingBackdrop;
    delete m_backing;
    for (const auto& [key, held] : textures)
        m_pool->release(held.texture);
    // A stale node's textures went with the scene graph.
    if (!isStale()) {
        for (const auto& [key, texture] : backdrops)
            delete texture;
    }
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
    const bool pictureCovers = placeQuad(m_currentQuad, current, 1.0, size, scrims, true);
    const bool backdropCovers = placeBackdrop(m_currentBackdrop, current, 1.0, size, scrims, true);
    const bool covered = pictureCovers || backdropCovers;
    placeQuad(m_incomingQuad, incoming, incomingOpacity, size, scrims, false);
    placeBackdrop(m_incomingBackdrop, incoming, incomingOpacity, size, scrims, false);
    // Black where the current picture leaves the view uncovered (panned past its edge), since what lies
    // under the view is not drawn while it has a picture.
    if (covered == !!m_backing) {
        if (covered) {
            removeChildNode(m_backing);
            delete std::exchange(m_backing, nullptr);
        } else {
            m_backing = window->createRectangleNode();
            m_backing->setColor(Qt::black);
            m_restack = true;
        }
    }
    if (m_backing)
        m_backing->setRect(QRectF(QPointF(0, 0), size));
    if (m_restack)
        restack();
}

void SlidesNode::restack()
{
    m_restack = false;
    const std::initializer_list<QSGNode*> order {
        m_backing, m_currentBackdrop, m_currentQuad, m_incomingBackdrop, m_incomingQuad};
    for (QSGNode* node : order) {
        if (node && node->parent())
            removeChildNode(node);
    }
    for (QSGNode* node : order) {
        if (node)
            appendChildNode(node);
    }
}

QSGGeometryNode* SlidesNode::makeQuad(bool solid, QSGGeometry::DrawingMode mode)
{
    auto* quad = new QSGGeometryNode;
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 4);
    geometry->setDrawingMode(mode);
    quad->setGeometry(geometry);
    quad->setFlag(QSGNode::OwnsGeometry);
    quad->setMaterial(new SlideMaterial(solid));
    quad->setFlag(QSGNode::OwnsMaterial);
    m_restack = true;
    return quad;
}

void SlidesNode::drawSoftware(
    QQuickWindow* window, const Layer& current, const Layer& incoming, double incomingOpacity)
{
    for (auto [layer, shown, opacity] : {std::tuple(&m_currentLayer, &current, 1.0),
             std::tuple(&m_incomingLayer, &incoming, incomingOpacity)}) {
        if (!shown->texture || opacity <= 0.0) {
            delete layer->image;
            layer->image = nullptr;
            delete layer->backdrop;
            layer->backdrop = nullptr;
            layer->opacity->setOpacity(0.0);
            continue;
        }
        if (!shown->backdrop) {
            delete layer->backdrop;
            layer->backdrop = nullptr;
        } else {
            if (!layer->backdrop) {
                layer->backdrop = window->createImageNode();
                layer->backdrop->setFiltering(QSGTexture::Linear);
            }
            layer->backdrop->setTexture(shown->backdrop);
            layer->backdrop->setRect(shown->backdropRect);
            if (!layer->backdrop->parent())
                layer->opacity->prependChildNode(layer->backdrop);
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

namespace {

// The material of a quad that shows `texture` placed by `frame`, at `weight`, with the scrims.
void setUp(QSGGeometryNode* quad, QSGTexture* texture, const KenBurnsFrame& frame, double weight, QSizeF size,
    const Scrims& scrims)
{
    auto* m = static_cast<SlideMaterial*>(quad->material());
    m->texture = texture;
    m->weight = float(weight);
    // To the picture's share of its texture's storage.
    const QRectF share = texture->normalizedTextureSubRect();
    QMatrix4x4 toShare;
    toShare.scale(float(share.width()), float(share.height()));
    m->map = toShare * textureCoordinateMatrix(frame);
    const bool top = scrims.top > 0;
    const bool bottom = scrims.bottom > 0;
    m->shade = QVector4D(top ? float(1.0 / scrims.top) : 0.0f, top ? scrims.strength : 0.0f,
        float(size.height() - scrims.bottom), bottom ? float(1.0 / scrims.bottom) : 0.0f);
    m->bottomShade = bottom ? scrims.strength : 0.0f;
    quad->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
}

// The part of the view `layer`'s picture covers.
QRectF shownPart(const Layer& layer, const QRectF& view)
{
    return layer.frame.transform.mapRect(layer.frame.pictureRect).intersected(view);
}

// Where a quad over `part` is cut into rows: its own edges and the scrims' edges inside it.
std::vector<double> scrimRows(const QRectF& part, QSizeF size, const Scrims& scrims)
{
    std::vector<double> rows {part.top()};
    for (double edge : {scrims.top, size.height() - scrims.bottom}) {
        if (edge > part.top() && edge < part.bottom() && edge > rows.back())
            rows.push_back(edge);
    }
    rows.push_back(part.bottom());
    return rows;
}

} // namespace

void SlidesNode::removeQuad(QSGGeometryNode*& quad)
{
    if (!quad)
        return;
    removeChildNode(quad);
    delete quad;
    quad = nullptr;
}

// Shows `layer` through `quad` at `weight`, making the quad when needed; without a picture to draw, the quad
// goes and what lies under the view shows. The quad covers the part of the view the picture covers, with a
// row of vertices where a scrim begins. True when the picture covers the whole view.
bool SlidesNode::placeQuad(
    QSGGeometryNode*& quad, const Layer& layer, double weight, QSizeF size, const Scrims& scrims, bool solid)
{
    const QRectF view(QPointF(0, 0), size);
    const QRectF shown = layer.texture ? shownPart(layer, view) : QRectF();
    if (shown.isEmpty() || weight <= 0.0) {
        removeQuad(quad);
        return false;
    }
    if (!quad)
        quad = makeQuad(solid, QSGGeometry::DrawTriangleStrip);

    const std::vector<double> rows = scrimRows(shown, size, scrims);
    QSGGeometry* geometry = quad->geometry();
    if (geometry->vertexCount() != int(rows.size() * 2))
        geometry->allocate(int(rows.size() * 2));
    QSGGeometry::Point2D* vertices = geometry->vertexDataAsPoint2D();
    for (size_t i = 0; i < rows.size(); ++i) {
        vertices[2 * i].set(float(shown.left()), float(rows[i]));
        vertices[2 * i + 1].set(float(shown.right()), float(rows[i]));
    }

    setUp(quad, layer.texture, layer.frame, weight, size, scrims);
    // Within a hundredth of a pixel: the cover fit's own rounding.
    return shown.adjusted(-0.01, -0.01, 0.01, 0.01).contains(view);
}

// Shows the backdrop of `layer` through `quad` at `weight` on the part of the view its picture leaves
// uncovered, in as many rectangles (two triangles each) as the picture's place leaves, cut where a scrim
// begins. The edges are the picture quad's own, so the two meet without a seam. True when it draws.
bool SlidesNode::placeBackdrop(
    QSGGeometryNode*& quad, const Layer& layer, double weight, QSizeF size, const Scrims& scrims, bool solid)
{
    const QRectF view(QPointF(0, 0), size);
    std::vector<QRectF> parts;
    if (layer.backdrop && layer.texture && weight > 0.0) {
        const QRectF picture = shownPart(layer, view);
        if (picture.isEmpty()) {
            parts.push_back(view);
        } else {
            parts = {QRectF(QPointF(0, 0), QPointF(size.width(), picture.top())),
                QRectF(QPointF(0, picture.bottom()), QPointF(size.width(), size.height())),
                QRectF(QPointF(0, picture.top()), QPointF(picture.left(), picture.bottom())),
                QRectF(QPointF(picture.right(), picture.top()), QPointF(size.width(), picture.bottom()))};
            std::erase_if(
                parts, [](const QRectF& part) { return part.width() < 0.01 || part.height() < 0.01; });
        }
    }
    if (parts.empty()) {
        removeQuad(quad);
        return false;
    }
    if (!quad)
        quad = makeQuad(solid, QSGGeometry::DrawTriangles);

    std::vector<QSGGeometry::Point2D> vertices;
    for (const QRectF& part : parts) {
        const std::vector<double> rows = scrimRows(part, size, scrims);
        const auto left = float(part.left());
        const auto right = float(part.right());
        for (size_t i = 0; i + 1 < rows.size(); ++i) {
            const auto top = float(rows[i]);
            const auto bottom = float(rows[i + 1]);
            for (auto [x, y] : {std::pair(left, top), std::pair(right, top), std::pair(left, bottom),
                     std::pair(right, top), std::pair(right, bottom), std::pair(left, bottom)}) {
                vertices.push_back(QSGGeometry::Point2D {x, y});
            }
        }
    }
    QSGGeometry* geometry = quad->geometry();
    if (geometry->vertexCount() != int(vertices.size()))
        geometry->allocate(int(vertices.size()));
    std::copy(vertices.begin(), vertices.end(), geometry->vertexDataAsPoint2D());

    KenBurnsFrame still;
    still.pictureRect = layer.backdropRect;
    setUp(quad, layer.backdrop, still, weight, size, scrims);
    return true;
}

} // namespace glimmora
