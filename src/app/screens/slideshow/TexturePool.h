#pragma once

#include <atomic>
#include <memory>
#include <QImage>
#include <QMetaObject>
#include <QSize>
#include <vector>

class QOffscreenSurface;
class QQuickWindow;
class QSGTexture;

namespace glimmora {

class PictureTexture;
class TextureMaker;
class UploadedPicture;

// The picture textures of one window's scene graph, owned by what draws in that window and used on its render
// thread only. A released texture waits in the pool for the next picture that fits it, so a slide change
// allocates and clears no full-screen storage: on a software OpenGL that costs more than a frame, against a
// few milliseconds for the pixel copy. Where it can, the pool has the next texture of a size made ahead on
// another thread, so even the first change of a size allocates nothing. Better still, the pool publishes its
// context group for the decoding threads, which then hand over pictures already in textures of their own
// making: the pool keeps no spare then. On a scene graph other than desktop OpenGL each picture gets a
// texture of the scene graph's own making.
class TexturePool
{
public:
    // GUI thread: the pool of `window`'s scene graph. What it holds goes when the scene graph is invalidated.
    static std::shared_ptr<TexturePool> create(QQuickWindow* window);
    explicit TexturePool(QQuickWindow* window);
    ~TexturePool();
    TexturePool(const TexturePool&) = delete;
    TexturePool& operator=(const TexturePool&) = delete;

    [[nodiscard]] bool isSoftware() const;
    // Counts up each time the scene graph loses its textures; what was drawn with the old ones is made again.
    [[nodiscard]] int generation() const { return m_generation.load(); }

    // A texture holding `picture`; null when the scene graph cannot make one.
    QSGTexture* acquire(QImage picture, bool mipmaps);
    // The texture a worker thread filled with a picture (see PictureUploads); null when it belongs to another
    // scene graph's textures.
    QSGTexture* adopt(UploadedPicture& uploaded, bool mipmaps);
    // Takes back a texture from acquire() or adopt().
    void release(QSGTexture* texture);

    // At the start of a frame's sync: what the last frames found missing is made on the maker's thread. Not
    // in the frame that wanted it, which is often the first picture's, so as not to compete with it.
    // Also deletes the textures of pictures uploaded for this window but dropped before being shown.
    void makeAhead();
    [[nodiscard]] bool wantsToMakeAhead() const { return !m_ahead.isEmpty(); }

    // Picture textures created in this process (pool hits and textures made ahead not counted).
    [[nodiscard]] static int created();

private:
    bool usesNative();
    [[nodiscard]] bool fits(const PictureTexture& texture, QSize picture, bool mipmaps) const;
    void wantAhead(QSize storage);
    void adoptMade();
    // Render thread, as the scene graph goes: what the pool holds goes with it.
    void invalidate();
    // GUI thread, as the window goes without invalidating its scene graph first: the storage went with it.
    void abandon();

    QQuickWindow* m_window;
    QOffscreenSurface* m_surface = nullptr; // the window's, for the maker's context
    enum class Kind { Unknown, Native, SceneGraph };
    Kind m_kind = Kind::Unknown;
    std::atomic<int> m_generation {0};
    std::unique_ptr<TextureMaker> m_maker;
    // While worker threads upload pictures for this window, a slide change needs no spare texture.
    quint64 m_uploads = 0;
    QSize m_ahead; // a storage size to make ahead
    std::vector<std::unique_ptr<PictureTexture>> m_free;
    std::vector<PictureTexture*> m_inUse;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace glimmora
