#pragma once

#include <memory>
#include <QImage>
#include <QSGTexture>

class QOpenGLContext;
class QQuickWindow;

namespace glimmora {

// A picture texture of an OpenGL scene graph: a texture object allocated once, filled again for each picture
// it carries, and shown to the scene graph through a public wrapper of the native object. A picture may take
// less than the whole storage, from its top left corner, so pictures of nearby sizes share storage. Filtering
// is the sampler's business, so a quality change leaves the texture as it is.
class PictureTexture : public QSGTexture
{
public:
    // Render thread, with the scene graph's context current. Takes `native` (a 2D RGBA texture object of the
    // scene graph's context group, of `size`, with all its mipmap levels where `mipmaps`); null where the
    // scene graph does not take it.
    static std::unique_ptr<PictureTexture> adopt(
        QQuickWindow* window, unsigned native, QSize size, bool mipmaps);
    // Render thread, with the scene graph's context current: `native`, one level of `size` holding a whole
    // picture, its mipmaps made here where asked for.
    static std::unique_ptr<PictureTexture> adoptFilled(
        QQuickWindow* window, unsigned native, QSize size, bool alpha, bool mipmaps);
    // Render thread: a new texture object of `size`; null when the driver cannot make one.
    static std::unique_ptr<PictureTexture> create(QQuickWindow* window, QSize size, bool mipmaps);
    ~PictureTexture() override;
    PictureTexture(const PictureTexture&) = delete;
    PictureTexture& operator=(const PictureTexture&) = delete;

    [[nodiscard]] qint64 comparisonKey() const override { return qint64(quintptr(this)); }
    [[nodiscard]] QRhiTexture* rhiTexture() const override;
    [[nodiscard]] QSize textureSize() const override { return m_size; }
    [[nodiscard]] bool hasAlphaChannel() const override { return m_alpha; }
    [[nodiscard]] bool hasMipmaps() const override { return m_mipmaps; }
    [[nodiscard]] QRectF normalizedTextureSubRect() const override;
    void commitTextureOperations(QRhi* rhi, QRhiResourceUpdateBatch* updates) override;

    // Render thread, with the scene graph's context current: `picture` (32 bits a pixel, in the byte order
    // of QImage::Format_RGB32) goes into the storage at once, and its CPU copy can go.
    void fill(const QImage& picture);

    // The graphics resources go with the scene graph; what is left draws nothing. The texture object is
    // deleted where its context group is current; otherwise it goes with the group.
    void dropStorage();

private:
    PictureTexture(QSGTexture* wrapper, unsigned native, QSize size, bool mipmaps);

    std::unique_ptr<QSGTexture> m_wrapper; // the scene graph's view of m_native
    unsigned m_native;
    QSize m_size;
    QSize m_picture;
    bool m_mipmaps;
    bool m_alpha = false;
};

} // namespace glimmora
