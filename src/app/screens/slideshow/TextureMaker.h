#pragma once

#include <memory>
#include <mutex>
#include <QSize>
#include <vector>

class QObject;
class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFunctions;
class QQuickWindow;
class QThread;

namespace glimmora {

// Makes empty picture textures ahead of need, on a thread of its own through an OpenGL context shared with
// the window's scene graph, made for each texture. Allocating a full-screen texture means faulting in its
// memory, which on a software OpenGL costs several frames; done here, no frame of the render thread pays for
// it.
class TextureMaker
{
public:
    struct Made
    {
        unsigned id = 0; // an OpenGL texture name of the shared context group, RGBA8, one level, cleared
        QSize size;
    };

    // The 32-bit pictures' byte order, as they are uploaded on desktop OpenGL (GL_BGRA).
    static constexpr unsigned kPictureOrder = 0x80E1;

    // The current context: a new picture texture of `size`, bound, linear and clamped, its storage in
    // kPictureOrder allocated but not written.
    static unsigned allocate(QOpenGLFunctions& gl, QSize size);

    // GUI thread, before the window's scene graph needs a maker: what the maker's context draws on, going
    // with the window (after its scene graph, and so every maker drawing on it). Null where the scene graph
    // is not on OpenGL.
    static QOffscreenSurface* prepare(QQuickWindow* window);

    // Render thread, with the scene graph's OpenGL context current. Null where the scene graph is not on
    // desktop OpenGL or there is no surface.
    static std::unique_ptr<TextureMaker> create(QOffscreenSurface* surface);

    ~TextureMaker();
    TextureMaker(const TextureMaker&) = delete;
    TextureMaker& operator=(const TextureMaker&) = delete;

    // Render thread. One texture of `size`; it turns up in a later take().
    void request(QSize size);
    // Render thread. Textures made since the last call; the caller owns them.
    [[nodiscard]] std::vector<Made> take();
    // Render thread. Requested and not yet taken.
    [[nodiscard]] int pending() const;

    // Deletes a texture made here where a context of its group is current on this thread; elsewhere it goes
    // with the group.
    static void dispose(unsigned id);

    // Textures made in this process; tests wait on it.
    [[nodiscard]] static int made();

private:
    TextureMaker() = default;
    void make(QSize size);

    QOpenGLContext* m_shared = nullptr; // the scene graph's; outlives this maker
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_worker; // lives on m_thread
    QOffscreenSurface* m_surface = nullptr; // the window's
    mutable std::mutex m_mutex;
    std::vector<Made> m_made;
    int m_pending = 0;
};

} // namespace glimmora
