#include "TextureMaker.h"

#include "platform/BackgroundPriority.h"
#include "platform/DebugLog.h"
#include "platform/MemoryTuning.h"

#include <algorithm>
#include <atomic>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QThread>

namespace glimmora {

namespace {

std::atomic<int> g_made {0};

// A texture of `size` in the current context, its storage written through; 0 when the driver cannot make one.
unsigned makeCleared(QOpenGLFunctions& gl, QSize size)
{
    GLuint id = TextureMaker::allocate(gl, size);
    // Writing every row makes the driver fault in the storage here rather than at the first upload.
    const int rows = std::min(64, size.height());
    const std::vector<uchar> zeros(size_t(size.width()) * 4 * size_t(rows));
    for (int y = 0; y < size.height(); y += rows)
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, size.width(), std::min(rows, size.height() - y),
            TextureMaker::kPictureOrder, GL_UNSIGNED_BYTE, zeros.data());
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    const bool failed = gl.glGetError() != GL_NO_ERROR;
    gl.glFinish(); // complete before another context draws with it
    if (failed) {
        gl.glDeleteTextures(1, &id);
        return 0;
    }
    return id;
}

} // namespace

unsigned TextureMaker::allocate(QOpenGLFunctions& gl, QSize size)
{
    GLuint id = 0;
    gl.glGenTextures(1, &id);
    gl.glBindTexture(GL_TEXTURE_2D, id);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Pictures come in the byte order named here, which lets the driver store them as they come.
    gl.glTexImage2D(
        GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, kPictureOrder, GL_UNSIGNED_BYTE, nullptr);
    return id;
}

QOffscreenSurface* TextureMaker::prepare(QQuickWindow* window)
{
    if (!window || QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
        return nullptr;
    auto* surface = new QOffscreenSurface(window->screen(), window);
    surface->setFormat(window->requestedFormat());
    surface->create();
    return surface;
}

std::unique_ptr<TextureMaker> TextureMaker::create(QOffscreenSurface* surface)
{
    QOpenGLContext* shared = QOpenGLContext::currentContext();
    if (!shared || shared->isOpenGLES())
        return nullptr; // the textures' layout below is desktop OpenGL's
    if (!surface || !surface->isValid())
        return nullptr;

    std::unique_ptr<TextureMaker> maker(new TextureMaker);
    maker->m_shared = shared;
    maker->m_surface = surface;
    maker->m_thread = std::make_unique<QThread>();
    maker->m_thread->setObjectName(QStringLiteral("TextureMaker"));
    maker->m_worker = std::make_unique<QObject>();
    maker->m_worker->moveToThread(maker->m_thread.get());
    maker->m_thread->start();
    return maker;
}

TextureMaker::~TextureMaker()
{
    m_thread->quit();
    m_thread->wait();
    m_worker.reset(); // its thread has finished: nothing else touches it
    for (const Made& made : m_made)
        dispose(made.id);
}

void TextureMaker::dispose(unsigned id)
{
    if (QOpenGLContext* context = QOpenGLContext::currentContext(); context && id)
        context->functions()->glDeleteTextures(1, &id);
}

void TextureMaker::request(QSize size)
{
    {
        std::lock_guard lock(m_mutex);
        ++m_pending;
    }
    QMetaObject::invokeMethod(m_worker.get(), [this, size] { make(size); });
}

std::vector<TextureMaker::Made> TextureMaker::take()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_made, {});
}

int TextureMaker::pending() const
{
    std::lock_guard lock(m_mutex);
    return m_pending;
}

int TextureMaker::made()
{
    return g_made.load();
}

void TextureMaker::make(QSize size)
{
    lowerCurrentThreadPriority(); // drawing comes first
    Made made {0, size};
    {
        // A context of its own for each texture: held between textures, it would cost megabytes for nothing.
        // It goes before the freed memory is handed back, or what it freed would stay with the process.
        QOpenGLContext context;
        context.setShareContext(m_shared);
        context.setFormat(m_shared->format());
        context.setScreen(m_shared->screen());
        if (context.create() && QOpenGLContext::areSharing(&context, m_shared)
            && context.makeCurrent(m_surface)) {
            made.id = makeCleared(*context.functions(), size);
            context.doneCurrent();
        }
    }
    releaseFreedMemory();
    if (!made.id)
        debugLog(QStringLiteral("Could not make a %1x%2 texture ahead").arg(size.width()).arg(size.height()));
    std::lock_guard lock(m_mutex);
    --m_pending;
    if (made.id) {
        m_made.push_back(made);
        ++g_made;
    }
}

} // namespace glimmora
