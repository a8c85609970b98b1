#pragma once

#include <QMatrix4x4>
#include <QSGMaterial>
#include <QVector4D>

class QSGTexture;

namespace glimmora {

// One picture through its Ken Burns matrix, over the part of the view it covers. Outside fades only the
// current picture is drawn, with one texture read per pixel (a software rasteriser runs both sides of a
// per-pixel branch); during a fade the incoming picture is a second, blended quad over it.
class SlideMaterial : public QSGMaterial
{
public:
    // The texture-coordinate matrix maps the item's own coordinates, so the quad is never merged into a
    // batch whose vertices are moved to another node's coordinates.
    // A solid picture is drawn without blending: over black where it has an alpha channel, and it hides
    // what lies under the view.
    explicit SlideMaterial(bool solid);

    QSGTexture* texture = nullptr;
    QMatrix4x4 map; // item coordinates to the texture's
    QVector4D shade;
    float bottomShade = 0;
    float weight = 1;

    [[nodiscard]] QSGMaterialType* type() const override;
    [[nodiscard]] QSGMaterialShader* createShader(QSGRendererInterface::RenderMode) const override;
    [[nodiscard]] int compare(const QSGMaterial* other) const override;
};

} // namespace glimmora
