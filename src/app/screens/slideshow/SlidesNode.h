#pragma once

#include "KenBurnsGeometry.h"

#include <map>
#include <memory>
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
};

// The slide view's node: the textures of the pictures it shows, by picture, and what draws them. On a GPU
// scene graph each picture is a quad of its own, the current one solid under the incoming one's, blended;
// the software scene graph draws two image nodes instead.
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

private:
    // A layer of the software scene graph: the picture under its transform, under the layer's opacity.
    struct SoftwareLayer
    {
        QSGOpacityNode* opacity = nullptr;
        QSGTransformNode* transform = nullptr;
        QSGImageNode* image = nullptr;
    };

    void drawSoftware(
        QQuickWindow* window, const Layer& current, const Layer& incoming, double incomingOpacity);
    bool placeQuad(QSGGeometryNode*& quad, const Layer& layer, double weight, QSizeF size,
        const Scrims& scrims, bool solid);

    std::shared_ptr<TexturePool> m_pool;
    int m_generation;
    QSGGeometryNode* m_currentQuad = nullptr;
    QSGGeometryNode* m_incomingQuad = nullptr;
    QSGRectangleNode* m_backing = nullptr; // black, where the current picture leaves the view uncovered
    SoftwareLayer m_currentLayer;
    SoftwareLayer m_incomingLayer;
};

} // namespace glimmora
