#include "PictureUploads.h"

#include "platform/DebugLog.h"
#include "platform/MemoryTuning.h"
#include "TextureMaker.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <sys/mman.h>

namespace glimmora {

namespace {

constexpr GLenum kUnpackRowLength = 0x0CF2;
// Rows go up at least this much at a time, and their memory back in pieces of it.
constexpr qsizetype kBandBytes = qsizetype(512) * 1024;

// Held through an upload, so the published context and surface stay while a worker uses them.
std::mutex g_publishedMutex;
QOpenGLContext* g_shared = nullptr;
QOffscreenSurface* g_surface = nullptr;
quint64 g_token = 0;
quint64 g_lastToken = 0;
// g_token, for the render threads, which must not wait for an upload.
std::atomic<quint64> g_published {0};

std::mutex g_orphansMutex;
struct Orphan
{
    unsigned texture;
    quint64 group;
};
std::vector<Orphan> g_orphans;

// Picture memory goes back in whole huge pages: the kernel may fill a huge page partly given back with a
// copy of itself in the background, which would bring back what went.
constexpr std::uintptr_t kHugePage = kHugePageBytes;

// Rows of `picture` that make one band.
int bandRows(const QImage& picture)
{
    return int(std::max<qsizetype>(1, kBandBytes / picture.bytesPerLine()));
}

} // namespace

UploadedPicture::UploadedPicture(unsigned texture, QSize size, bool alpha, quint64 group)
    : m_texture(texture)
    , m_size(size)
    , m_alpha(alpha)
    , m_group(group)
{ }

UploadedPicture::~UploadedPicture()
{
    if (m_texture)
        PictureUploads::orphan(m_texture, m_group);
}

quint64 PictureUploads::publish(QOpenGLContext* shared, QOffscreenSurface* surface)
{
    std::lock_guard lock(g_publishedMutex);
    if (!shared || shared->isOpenGLES() || !surface || !surface->isValid())
        return 0;
    g_shared = shared;
    g_surface = surface;
    g_token = ++g_lastToken;
    g_published = g_token;
    return g_token;
}

void PictureUploads::withdraw(quint64 token)
{
    std::lock_guard lock(g_publishedMutex);
    if (token == 0 || token != g_token)
        return;
    g_shared = nullptr;
    g_surface = nullptr;
    g_token = 0;
    g_published = 0;
}

std::vector<unsigned> PictureUploads::orphans(quint64 token)
{
    std::lock_guard lock(g_orphansMutex);
    std::vector<unsigned> ours;
    // Another window's stay for it; those of a group withdrawn went with it.
    const quint64 published = g_published;
    std::erase_if(g_orphans, [&](const Orphan& orphan) {
        if (orphan.group == token)
            ours.push_back(orphan.texture);
        return orphan.group == token || orphan.group != published;
    });
    return ours;
}

void PictureUploads::orphan(unsigned texture, quint64 group)
{
    std::lock_guard lock(g_orphansMutex);
    g_orphans.push_back({texture, group});
}

struct PictureUpload::Context
{
    std::unique_lock<std::mutex> lock {g_publishedMutex};
    // Made for each picture, as the texture maker's: kept, it would hold megabytes.
    QOpenGLContext context;
    QOpenGLFunctions* gl = nullptr;
    GLuint texture = 0;
    quint64 group = 0;
};

PictureUpload::PictureUpload() = default;

PictureUpload::~PictureUpload()
{
    end();
}

void PictureUpload::end()
{
    if (!m_context)
        return;
    if (m_context->texture)
        m_context->gl->glDeleteTextures(1, &m_context->texture);
    m_context->context.doneCurrent();
    m_context.reset(); // before the freed memory is handed back, or what it freed would stay
    releaseFreedMemory();
}

bool PictureUpload::begin(QSize size)
{
    if (m_context || size.isEmpty())
        return false;
    auto context = std::make_unique<Context>();
    if (!g_shared)
        return false;
    QOpenGLContext& gl = context->context;
    gl.setShareContext(g_shared);
    gl.setFormat(g_shared->format());
    gl.setScreen(g_shared->screen());
    if (!gl.create() || !QOpenGLContext::areSharing(&gl, g_shared) || !gl.makeCurrent(g_surface)) {
        debugLog(QStringLiteral("Could not share the window's OpenGL context for a picture's upload"));
        return false;
    }
    QOpenGLFunctions& f = *gl.functions();
    context->gl = &f;
    context->group = g_token;
    while (f.glGetError() != GL_NO_ERROR) { }
    context->texture = TextureMaker::allocate(f, size);
    m_context = std::move(context);
    if (f.glGetError() != GL_NO_ERROR) {
        debugLog(QStringLiteral("Could not make a %1x%2 texture for a picture")
                     .arg(size.width())
                     .arg(size.height()));
        end();
        return false;
    }
    m_size = size;
    return true;
}

void PictureUpload::rowsDone(const QImage& picture, int rows)
{
    if (!m_context || picture.size() != m_size)
        return;
    const int band = bandRows(picture);
    if (rows - m_uploaded >= band || rows == m_size.height())
        put(picture, m_uploaded, rows);
}

void PictureUpload::put(const QImage& picture, int from, int to)
{
    if (to <= from)
        return;
    QOpenGLFunctions& f = *m_context->gl;
    f.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    f.glPixelStorei(kUnpackRowLength, GLint(picture.bytesPerLine() / 4));
    f.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, from, picture.width(), to - from, TextureMaker::kPictureOrder,
        GL_UNSIGNED_BYTE, picture.constScanLine(from));
    f.glPixelStorei(kUnpackRowLength, 0);
    m_uploaded = to;
    m_failed = m_failed || f.glGetError() != GL_NO_ERROR;
    // Only memory the picture alone holds may go, once the copy is done; reading it afterwards gives zeros.
    if (!picture.isDetached())
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(picture.constBits());
    const std::uintptr_t first = std::max(m_discardedTo, (start + kHugePage - 1) / kHugePage * kHugePage);
    const std::uintptr_t until
        = (start + std::uintptr_t(picture.bytesPerLine()) * std::uintptr_t(to)) / kHugePage * kHugePage;
    if (until <= first)
        return;
    f.glFinish();
    // NOLINTNEXTLINE(performance-no-int-to-ptr): an address computed from the picture's own
    ::madvise(reinterpret_cast<void*>(first), until - first, MADV_DONTNEED);
    m_discardedTo = until;
}

std::shared_ptr<UploadedPicture> PictureUpload::finish(QImage& picture)
{
    if (!m_context || picture.size() != m_size
        || (picture.format() != QImage::Format_RGB32
            && picture.format() != QImage::Format_ARGB32_Premultiplied))
        return nullptr;
    const bool alpha = picture.hasAlphaChannel();
    const int band = bandRows(picture);
    for (int y = m_uploaded; y < m_size.height(); y = m_uploaded)
        put(picture, y, std::min(y + band, m_size.height()));
    std::shared_ptr<UploadedPicture> uploaded;
    QOpenGLFunctions& f = *m_context->gl;
    f.glBindTexture(GL_TEXTURE_2D, 0);
    f.glFinish(); // complete before the render thread's context draws with it
    if (!m_failed && f.glGetError() == GL_NO_ERROR) {
        uploaded = std::make_shared<UploadedPicture>(
            std::exchange(m_context->texture, 0U), m_size, alpha, m_context->group);
    } else {
        debugLog(QStringLiteral("Could not upload a %1x%2 picture").arg(m_size.width()).arg(m_size.height()));
    }
    if (uploaded || m_discardedTo != 0)
        picture = QImage();
    return uploaded;
}

PreparedPicture preparePicture(const QString& file, DecodeUrgency urgency, bool withBackdrop)
{
    PictureUpload upload;
    PreparedPicture prepared {
        decodePicture(file, kMaxDecodeWidth, urgency, withBackdrop, &upload), nullptr, {}, 0};
    QImage& image = prepared.decoded.image;
    prepared.size = image.size();
    prepared.key = image.cacheKey();
    // What could not go up as it decoded goes up whole.
    if (!image.isNull() && (upload.begun() || upload.begin(image.size())))
        prepared.uploaded = upload.finish(image);
    return prepared;
}

} // namespace glimmora
