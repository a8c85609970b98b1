#pragma once

#include "KenBurnsGeometry.h"

#include <map>
#include <memory>
#include <QSGGeometry>
#include <QSGNode>

class QQuickWindow;
class QSGGeometryNode;
class QSGImageNode;
class QSGOpacityNode;
class QSGRectangleNode;
class QSGTexture;
class QSGTransformNode;

namespace glimmora {

class TexturePool;

// The controls' scrims, shaded into the pictures: each darkens by `strength` at the window's edge, fading to
// nothing over its height.
struct Scrims
{
    double top = 0;
    double bottom = 0;
    float strength = 0;
};

// What one slide draws in this frame.
struct Layer
{
    QSGTexture* texture = nullptr;
    KenBurnsFrame frame;
    // A picture shown whole lies on its blurred copy, which covers the view where the picture does not.
    QSGTexture* backdrop = nullptr;
    QRectF backdropRect; // the copy stretched to cover the view, centred
};

// The slide view's node: the textures of the pictures it shows, by picture, and what draws them. On a GPU
// scene graph each picture is a quad of its own, the current one solid under the incoming one's, blended;
// a backdrop is drawn around its picture, never under it, so a fading picture and its backdrop blend as one.
// The software scene graph draws image nodes instead.
class SlidesNode : public QSGNode
{
public:
    explicit SlidesNode(std::shared_ptr<TexturePool> pool);
    ~SlidesNode() override;
    SlidesNode(const SlidesNode&) = delete;
    SlidesNode& operator=(const SlidesNode&) = delete;

    struct Held
    {
        QSGTexture* texture = nullptr;
        bool mipmapped = false;
    };

    [[nodiscard]] TexturePool& pool() const { return *m_pool; }
    // The scene graph has lost the textures this node was made with.
    [[nodiscard]] bool isStale() const;

    // Draws both layers, the incoming one at `incomingOpacity`, the scrims shaded into them.
    void draw(QQuickWindow* window, const Layer& current, const Layer& incoming, double incomingOpacity,
        QSizeF size, const Scrims& scrims);

    std::map<qint64, Held> textures;
    // The backdrops' small textures, by picture; this node's own.
    std::map<qint64, QSGTexture*> backdrops;

private:
    // A layer of the software scene graph: the picture under its transform, under the layer's opacity.
    struct SoftwareLayer
    {
        QSGOpacityNode* opacity = nullptr;
        QSGTransformNode* transform = nullptr;
        QSGImageNode* image = nullptr;
        QSGImageNode* backdrop = nullptr; // under the transform: the backdrop does not move
    };

    void drawSoftware(
        QQuickWindow* window, const Layer& current, const Layer& incoming, double incomingOpacity);
    void removeQuad(QSGGeometryNode*& quad);
    bool placeQuad(QSGGeometryNode*& quad, const Layer& layer, double weight, QSizeF size,
        const Scrims& scrims, bool solid);
    bool placeBackdrop(QSGGeometryNode*& quad, const Layer& layer, double weight, QSizeF size,
        const Scrims& scrims, bool solid);
    QSGGeometryNode* makeQuad(bool solid, QSGGeometry::DrawingMode mode);
    // Puts the nodes in their drawing order after one was made.
    void restack();

    std::shared_ptr<TexturePool> m_pool;
    int m_generation;
    QSGGeometryNode* m_currentQuad = nullptr;
    QSGGeometryNode* m_incomingQuad = nullptr;
    QSGGeometryNode* m_currentBackdrop = nullptr;
    QSGGeometryNode* m_incomingBackdrop = nullptr;
    bool m_restack = false;
    QSGRectangleNode* m_backing = nullptr; // black, where the current picture leaves the view uncovered
    SoftwareLayer m_currentLayer;
    SoftwareLayer m_incomingLayer;
};

} // namespace glimmora
