/*
 * Keeps one OpenGL texture object and a scene graph wrapper around it together, from allocation or
 * adoption to disposal. The storage comes either empty, to be filled from images on the CPU, or
 * already holding a picture. Each upload or mipmap build runs inside a guard that puts the OpenGL
 * state back. Once the storage is dropped, the remaining object reports no texture and ignores
 * further fills.
 */
#include "PictureTexture.h"

#include "TextureMaker.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QtQuick/qsgtexture_platform.h>
#include <utility>

namespace glimmora {

namespace {

constexpr GLenum kUnpackRowLength = 0x0CF2;
constexpr GLenum kUnpackSkipRows = 0x0CF3;
constexpr GLenum kUnpackSkipPixels = 0x0CF4;

// The scene graph keeps its own idea of the bound texture and the pixel store: what is changed here for an
// upload is put back.
class UploadState
{
public:
    // Must be built before the upload binds its own texture, since it records the binding it
    // finds.
    explicit UploadState(QOpenGLFunctions* gl)
        : m_gl(gl)
    {
        gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &m_bound);
        gl->glGetIntegerv(GL_UNPACK_ALIGNMENT, &m_alignment);
    }
    ~UploadState()
    {
        // These three go back to 0, OpenGL's default, rather than to a saved value; only the
        // alignment and the binding are recorded.
        m_gl->glPixelStorei(kUnpackRowLength, 0);
        m_gl->glPixelStorei(kUnpackSkipRows, 0);
        m_gl->glPixelStorei(kUnpackSkipPixels, 0);
        m_gl->glPixelStorei(GL_UNPACK_ALIGNMENT, m_alignment);
        m_gl->glBindTexture(GL_TEXTURE_2D, GLuint(m_bound));
    }
    UploadState(const UploadState&) = delete;
    UploadState& operator=(const UploadState&) = delete;

private:
    QOpenGLFunctions* m_gl;
    GLint m_bound = 0;
    GLint m_alignment = 4;
};

} // namespace

// Owns the native texture from the call on: when no wrapper can be made it is disposed of here, so
// a caller getting null has nothing to free.
std::unique_ptr<PictureTexture> PictureTexture::adopt(
    QQuickWindow* window, unsigned native, QSize size, bool mipmaps)
{
    QQuickWindow::CreateTextureOptions options;
    if (mipmaps)
        options |= QQuickWindow::TextureHasMipmaps;
    QSGTexture* wrapper = QNativeInterface::QSGOpenGLTexture::fromNative(native, window, size, options);
    if (!wrapper) {
        TextureMaker::dispose(native);
        return nullptr;
    }
    // The sampler takes this texture's filtering, not the wrapper's; but a wrapper of mipmapped storage set
    // to sample without mipmaps takes that for a change it cannot make, and warns at every commit.
    if (mipmaps)
        wrapper->setMipmapFiltering(QSGTexture::Nearest);
    return std::unique_ptr<PictureTexture>(new PictureTexture(wrapper, native, size, mipmaps));
}

std::unique_ptr<PictureTexture> PictureTexture::adoptFilled(
    QQuickWindow* window, unsigned native, QSize size, bool alpha, bool mipmaps)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    // Ownership was passed in, so the texture is given up on this path too.
    if (!context) {
        TextureMaker::dispose(native);
        return nullptr;
    }
    // Built before wrapping, while the guard's scope keeps the temporary binding from outlasting
    // the block.
    if (mipmaps) {
        QOpenGLFunctions* gl = context->functions();
        UploadState state(gl);
        gl->glBindTexture(GL_TEXTURE_2D, native);
        gl->glGenerateMipmap(GL_TEXTURE_2D);
    }
    auto texture = adopt(window, native, size, mipmaps);
    if (texture) {
        // The picture takes the whole storage here, so the sub-rectangle becomes the full 0 to 1
        // range.
        texture->m_picture = size;
        texture->m_alpha = alpha;
    }
    return texture;
}

std::unique_ptr<PictureTexture> PictureTexture::create(QQuickWindow* window, QSize size, bool mipmaps)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return nullptr;
    QOpenGLFunctions* gl = context->functions();
    // OpenGL keeps errors until they are read; stale ones left in place would make the check below
    // reject a good allocation.
    while (gl->glGetError() != GL_NO_ERROR) { } // not ours
    GLuint id = 0;
    {
        UploadState state(gl);
        id = TextureMaker::allocate(*gl, size);
    }
    if (gl->glGetError() != GL_NO_ERROR) {
        gl->glDeleteTextures(1, &id);
        return nullptr;
    }
    return adopt(window, id, size, mipmaps);
}

PictureTexture::PictureTexture(QSGTexture* wrapper, unsigned native, QSize size, bool mipmaps)
    : m_wrapper(wrapper)
    , m_native(native)
    , m_size(size)
    , m_mipmaps(mipmaps)
{ }

PictureTexture::~PictureTexture()
{
    dropStorage();
}

QRhiTexture* PictureTexture::rhiTexture() const
{
    // Null once the storage has been dropped.
    return m_wrapper ? m_wrapper->rhiTexture() : nullptr;
}

QRectF PictureTexture::normalizedTextureSubRect() const
{
    // Needs the picture size, which is set by a fill or by adopting filled storage. A 1920x1080
    // picture in 2048x1536 storage gives 0.9375 by 0.703125.
    return {0, 0, double(m_picture.width()) / m_size.width(), double(m_picture.height()) / m_size.height()};
}

void PictureTexture::commitTextureOperations(QRhi* rhi, QRhiResourceUpdateBatch* updates)
{
    if (m_wrapper)
        m_wrapper->commitTextureOperations(rhi, updates);
}

void PictureTexture::fill(const QImage& picture)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    // Returning here leaves the earlier picture and its size as they were.
    if (!context || !m_native || picture.isNull())
        return;
    Q_ASSERT(picture.depth() == 32);
    m_alpha = picture.hasAlphaChannel();
    // A picture larger than the storage is cropped to its top left part, not scaled.
    m_picture = picture.size().boundedTo(m_size);
    QOpenGLFunctions* gl = context->functions();
    UploadState state(gl);
    gl->glBindTexture(GL_TEXTURE_2D, m_native);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Counted in pixels, 4 bytes each. Without it OpenGL would take each upload's own width as the
    // row length, and the one-column copy below would read neighbouring pixels of a row instead of
    // going down the image.
    gl->glPixelStorei(kUnpackRowLength, GLint(picture.bytesPerLine() / 4));
    auto put = [&](QPoint from, QSize size, QPoint to) {
        // The data pointer stays at the image's start; the skips choose where reading begins.
        gl->glPixelStorei(kUnpackSkipPixels, from.x());
        gl->glPixelStorei(kUnpackSkipRows, from.y());
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, to.x(), to.y(), size.width(), size.height(),
            TextureMaker::kPictureOrder, GL_UNSIGNED_BYTE, picture.constBits());
    };
    const int w = m_picture.width();
    const int h = m_picture.height();
    put({0, 0}, m_picture, {0, 0});
    // Where the picture takes less than the storage, its last column and row are repeated just beyond it:
    // the filter at the picture's edge then reads what clamping to the edge would give.
    const bool right = w < m_size.width();
    const bool below = h < m_size.height();
    if (right)
        put({w - 1, 0}, {1, h}, {w, 0});
    if (below)
        put({0, h - 1}, {w, 1}, {0, h});
    // Bilinear filtering at the bottom right corner also reads the diagonal neighbour, which
    // neither strip covers. For 1920x1080 in larger storage that is texel (1920, 1080).
    if (right && below)
        put({w - 1, h - 1}, {1, 1}, {w, h});
    // Comes last because the smaller levels are computed from level 0 as it stands at this call.
    if (m_mipmaps)
        gl->glGenerateMipmap(GL_TEXTURE_2D);
}

void PictureTexture::dropStorage()
{
    // The wrapper refers to the native texture, so it goes first. Zeroing the name keeps the
    // destructor, which runs this again, from disposing of the same texture twice.
    m_wrapper.reset();
    TextureMaker::dispose(std::exchange(m_native, 0U));
}

} // namespace glimmora
