/*
 * Draws one slide layer through the scene graph's material system. The renderer matches materials
 * to a shader by type(), calls createShader() when it has none yet, then has that shader copy the
 * material's public fields into the uniform buffer and hand over its texture. The shader stores no
 * picture state, so one instance can serve several layers.
 */
#include "SlideMaterial.h"

#include <cstring>
#include <QSGMaterialShader>
#include <QSGTexture>

namespace glimmora {

namespace {

// Uniform block of Slide.vert and Slide.frag (std140).
struct SlideUniforms
{
    // Byte offsets: two 64-byte matrices, a 16-byte vector at 128, then 4-byte floats from 144, so
    // the last ends at 152 + 4 = 156.
    static constexpr int matrix = 0;
    static constexpr int map = 64;
    static constexpr int shade = 128;
    static constexpr int bottomShade = 144;
    static constexpr int weight = 148;
    static constexpr int opacity = 152;
    static constexpr int size = 156;
};

class SlideShader : public QSGMaterialShader
{
public:
    SlideShader()
    {
        setShaderFileName(VertexStage, QStringLiteral(":/glimmora/shaders/Slide.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/glimmora/shaders/Slide.frag.qsb"));
    }

    bool updateUniformData(RenderState& state, QSGMaterial* newMaterial, QSGMaterial*) override
    {
        const auto* m = static_cast<const SlideMaterial*>(newMaterial);
        char* data = state.uniformData()->data();
        Q_ASSERT(state.uniformData()->size() >= SlideUniforms::size);
        // Written every time: a fresh uniform buffer must not keep a zero opacity or matrix because the
        // renderer saw no change since the previous node.
        std::memcpy(data + SlideUniforms::matrix, state.combinedMatrix().constData(), 64);
        std::memcpy(data + SlideUniforms::map, m->map.constData(), 64);
        std::memcpy(data + SlideUniforms::shade, &m->shade, 16);
        std::memcpy(data + SlideUniforms::bottomShade, &m->bottomShade, 4);
        std::memcpy(data + SlideUniforms::weight, &m->weight, 4);
        const float opacity = state.opacity();
        std::memcpy(data + SlideUniforms::opacity, &opacity, 4);
        // True tells the renderer that the buffer changed and needs uploading.
        return true;
    }

    void updateSampledImage(
        RenderState& state, int, QSGTexture** texture, QSGMaterial* newMaterial, QSGMaterial*) override
    {
        *texture = static_cast<const SlideMaterial*>(newMaterial)->texture;
        // Queues pending pixel uploads in this frame's batch before the texture is sampled.
        if (*texture)
            (*texture)->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
    }
};

} // namespace

SlideMaterial::SlideMaterial(bool solid)
{
    setFlag(RequiresFullMatrix);
    setFlag(Blending, !solid);
}

QSGMaterialType* SlideMaterial::type() const
{
    // Only its address matters, as the key shared by all instances.
    static QSGMaterialType type;
    return &type;
}

QSGMaterialShader* SlideMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    // The renderer takes ownership.
    return new SlideShader;
}

// Address order stays consistent when the arguments swap: -1 one way, 1 the other.
int SlideMaterial::compare(const QSGMaterial* other) const
{
    // Each layer has its own quad; two are never batched together.
    return this == other ? 0 : (this < other ? -1 : 1);
}

} // namespace glimmora
