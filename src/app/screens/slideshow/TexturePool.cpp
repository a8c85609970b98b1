/*
 * Moves picture textures between a list of free ones, which the pool owns, and a list of bare
 * pointers to those a caller holds. Acquiring collects textures made ahead, reuses the best fit or
 * creates one, and may note a size that a later makeAhead() requests; releasing puts the texture
 * back and trims the free list. Losing the scene graph empties both lists and raises the
 * generation.
 */
#include "TexturePool.h"

#include "PictureTexture.h"
#include "PictureUploads.h"
#include "TextureMaker.h"

#include <algorithm>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSGTexture>

namespace glimmora {

namespace {

// Shared by the pools of every window, whose render threads may differ, hence atomic.
std::atomic<int> g_created {0};

// The texture the last picture leaves is the one the next takes; a second spare would only add a full-screen
// texture to the memory held.
constexpr size_t kSpares = 1;
// Storage sizes step by this much, and a picture takes storage up to half as large again as its own: pictures
// of one camera, or cropped a little, share their textures.
constexpr int kStep = 64;
constexpr double kMostWaste = 1.5;

qint64 area(QSize size)
{
    // Widened before multiplying, so the product is formed in 64 bits.
    return qint64(size.width()) * size.height();
}

QSize storageFor(QSize picture)
{
    // Rounds up to a multiple of kStep: 1080 gives 1143 / 64 = 17 steps, so 1088, while 1920 stays
    // 1920.
    auto up = [](int v) { return (v + kStep - 1) / kStep * kStep; };
    return {up(picture.width()), up(picture.height())};
}

} // namespace

std::shared_ptr<TexturePool> TexturePool::create(QQuickWindow* window)
{
    auto pool = std::make_shared<TexturePool>(window);
    // The callbacks hold the pool weakly; a shared pointer in them would keep it alive as long as
    // its own connections.
    const std::weak_ptr<TexturePool> weak = pool;
    // Direct, so the cleanup runs on the emitting thread and is finished before the signal
    // returns.
    pool->m_connections.push_back(QObject::connect(
        window, &QQuickWindow::sceneGraphInvalidated, window,
        [weak] {
            if (auto alive = weak.lock())
                alive->invalidate();
        },
        Qt::DirectConnection));
    // Emitted from QObject's destructor, when the window is no longer a QQuickWindow; abandon()
    // therefore leaves m_window alone.
    pool->m_connections.push_back(QObject::connect(
        window, &QObject::destroyed, window,
        [weak] {
            if (auto alive = weak.lock())
                alive->abandon();
        },
        Qt::DirectConnection));
    return pool;
}

TexturePool::TexturePool(QQuickWindow* window)
    : m_window(window)
    , m_surface(TextureMaker::prepare(window))
{ }

TexturePool::~TexturePool()
{
    for (const auto& connection : m_connections)
        QObject::disconnect(connection);
    // Textures still held by callers lose their storage here as well.
    invalidate();
}

int TexturePool::created()
{
    return g_created.load();
}

bool TexturePool::isSoftware() const
{
    return m_window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
}

// Decides once, on the first call, and keeps the answer until invalidate() resets it. The call
// must come with the scene graph's context current: without one the answer is SceneGraph, and it
// sticks. Publishing for uploads happens at the same moment, so m_uploads means something only
// after this has run.
bool TexturePool::usesNative()
{
    if (m_kind == Kind::Unknown) {
        const QOpenGLContext* context = QOpenGLContext::currentContext();
        // The storage's layout is desktop OpenGL's.
        m_kind = m_window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL && context
                && !context->isOpenGLES()
            ? Kind::Native
            : Kind::SceneGraph;
        if (m_kind == Kind::Native)
            m_uploads = PictureUploads::publish(QOpenGLContext::currentContext(), m_surface);
    }
    return m_kind == Kind::Native;
}

QSGTexture* TexturePool::acquire(QImage picture, bool mipmaps)
{
    if (picture.isNull())
        return nullptr;
    if (!usesNative()) {
        ++g_created;
        return m_window->createTextureFromImage(
            picture, mipmaps ? QQuickWindow::TextureHasMipmaps : QQuickWindow::CreateTextureOptions());
    }
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied)
        picture.convertTo(
            picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);

    // Before the search, so that a texture made ahead can be the one found.
    adoptMade();
    const QSize size = picture.size();
    std::unique_ptr<PictureTexture> texture;
    // The tightest free texture the picture fits in.
    auto best = m_free.end();
    for (auto it = m_free.begin(); it != m_free.end(); ++it)
        if (fits(**it, size, mipmaps)
            && (best == m_free.end() || area((*it)->textureSize()) < area((*best)->textureSize())))
            best = it;
    if (best != m_free.end()) {
        texture = std::move(*best);
        m_free.erase(best);
    } else {
        // Mipmaps of a part would blend in what lies beyond the picture.
        texture = PictureTexture::create(m_window, mipmaps ? size : storageFor(size), mipmaps);
        if (!texture)
            return nullptr;
        ++g_created;
    }
    texture->fill(picture);
    // The pool only remembers the pointer; ownership passes to the caller until release().
    m_inUse.push_back(texture.get());
    if (!mipmaps)
        wantAhead(texture->textureSize());
    return texture.release();
}

QSGTexture* TexturePool::adopt(UploadedPicture& uploaded, bool mipmaps)
{
    // usesNative() goes first because it may set m_uploads. A refusal comes before take(), leaving
    // the uploaded picture as it was.
    if (!usesNative() || m_uploads == 0 || uploaded.group() != m_uploads)
        return nullptr;
    auto texture = PictureTexture::adoptFilled(
        m_window, uploaded.take(), uploaded.size(), uploaded.hasAlpha(), mipmaps);
    if (!texture)
        return nullptr;
    m_inUse.push_back(texture.get());
    return texture.release();
}

void TexturePool::release(QSGTexture* texture)
{
    if (!texture)
        return;
    // The pointer is only compared, so a texture the pool never listed is handled too.
    const auto found = std::find(m_inUse.begin(), m_inUse.end(), texture);
    // Not the pool's to keep: the scene graph's own, or one whose storage went with an earlier scene graph.
    if (found == m_inUse.end()) {
        delete texture;
        return;
    }
    m_free.emplace_back(*found);
    m_inUse.erase(found);
    // With uploads the limit is zero and the texture just returned is deleted at once; otherwise
    // the oldest go first and the newest stays.
    while (m_free.size() > (m_uploads ? 0 : kSpares))
        m_free.erase(m_free.begin());
}

void TexturePool::makeAhead()
{
    if (usesNative() && m_uploads)
        for (const unsigned texture : PictureUploads::orphans(m_uploads))
            TextureMaker::dispose(texture);
    if (m_ahead.isEmpty())
        return;
    if (!m_maker) {
        m_maker = TextureMaker::create(m_surface);
        if (!m_maker) {
            // Also stops wantAhead() from noting further sizes.
            m_surface = nullptr; // no use trying again
            m_ahead = QSize();
            return;
        }
    }
    // One request at a time. A texture counts as pending until an acquire() collects it, and
    // m_ahead keeps its size meanwhile.
    if (m_maker->pending() == 0)
        m_maker->request(std::exchange(m_ahead, QSize()));
}

bool TexturePool::fits(const PictureTexture& texture, QSize picture, bool mipmaps) const
{
    const QSize storage = texture.textureSize();
    if (texture.hasMipmaps() != mipmaps)
        return false;
    if (mipmaps)
        return storage == picture;
    // Waste is measured against the stepped size. A 1920x1080 picture steps to 1920x1088, so
    // storage may cover up to 3,133,440 pixels: 1920x1600 is accepted, 2048x1536 is not.
    return storage.width() >= picture.width() && storage.height() >= picture.height()
        && double(area(storage)) <= kMostWaste * double(area(storageFor(picture)));
}

// Two textures of a size, the current picture's and the incoming one's, are what slide changes need.
void TexturePool::wantAhead(QSize storage)
{
    if (!m_surface || m_uploads)
        return;
    auto same = [storage](const PictureTexture* t) { return t->textureSize() == storage; };
    const auto have = std::count_if(m_inUse.begin(), m_inUse.end(), same)
        + std::count_if(m_free.begin(), m_free.end(), [&](const auto& t) { return same(t.get()); });
    // The texture just acquired is already in m_inUse, so a first picture counts one and asks for
    // a second. A newer size replaces one still waiting.
    if (have < 2)
        m_ahead = storage;
}

void TexturePool::adoptMade()
{
    if (!m_maker)
        return;
    for (const TextureMaker::Made& made : m_maker->take()) {
        if (auto texture = PictureTexture::adopt(m_window, made.id, made.size, false))
            m_free.push_back(std::move(texture));
    }
}

void TexturePool::invalidate()
{
    PictureUploads::withdraw(std::exchange(m_uploads, 0));
    m_free.clear();
    // These belong to their callers, so only the storage goes; once off the list, a later
    // release() deletes them.
    for (PictureTexture* texture : m_inUse)
        texture->dropStorage();
    m_inUse.clear();
    m_maker.reset();
    m_ahead = QSize();
    // The next scene graph may use another graphics API, so the choice is made anew.
    m_kind = Kind::Unknown;
    ++m_generation;
}

void TexturePool::abandon()
{
    PictureUploads::withdraw(std::exchange(m_uploads, 0));
    // Let go without running their destructors, unlike in invalidate(). With both lists empty, the
    // pool's own destructor later finds no texture to touch.
    for (auto& texture : m_free)
        (void)texture.release();
    m_free.clear();
    m_inUse.clear();
    m_maker.reset();
    ++m_generation;
}

} // namespace glimmora
