#include "SlideView.h"

#include "KenBurnsGeometry.h"
#include "platform/DebugLog.h"
#include "SlideDecoder.h"
#include "TextureMaker.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <QFutureWatcher>
#include <QMutex>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGOpacityNode>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <QSGTransformNode>
#include <QtConcurrent/QtConcurrentRun>
#include <QtGui/private/qrhi_p.h>
#include <QVector4D>
#include <tuple>
#include <vector>

namespace glimmora {

namespace {

std::atomic<int> g_texturesCreated {0};

// A picture texture of the GPU scene graph: storage allocated once, filled again for each picture it carries.
// A picture may take less than the whole storage, from its top left corner, so pictures of nearby sizes share
// storage. Filtering is the sampler's business, so a quality change leaves the texture as it is.
class PictureTexture : public QSGTexture
{
public:
    // `native`: an OpenGL texture made ahead, which this texture owns; 0 when the storage is QRhi's own.
    PictureTexture(QRhiTexture* texture, QSize size, bool mipmaps, unsigned native = 0)
        : m_texture(texture)
        , m_size(size)
        , m_mipmaps(mipmaps)
        , m_native(native)
    { }
    ~PictureTexture() override { dropStorage(); }

    [[nodiscard]] qint64 comparisonKey() const override { return qint64(quintptr(this)); }
    [[nodiscard]] QRhiTexture* rhiTexture() const override { return m_texture; }
    [[nodiscard]] QSize textureSize() const override { return m_size; }
    [[nodiscard]] bool hasAlphaChannel() const override { return m_alpha; }
    [[nodiscard]] bool hasMipmaps() const override { return m_mipmaps; }
    [[nodiscard]] QRectF normalizedTextureSubRect() const override
    {
        return {
            0, 0, double(m_picture.width()) / m_size.width(), double(m_picture.height()) / m_size.height()};
    }
    // The picture's share of the storage, and half a texel of the picture in its own 0..1 coordinates: what
    // the shader needs to sample inside the picture only.
    [[nodiscard]] QVector4D fit() const
    {
        if (m_picture.isEmpty())
            return {1, 1, 0, 0};
        const QRectF share = normalizedTextureSubRect();
        return {float(share.width()), float(share.height()), 0.5f / float(m_picture.width()),
            0.5f / float(m_picture.height())};
    }

    // The picture goes to the GPU with the next frame's resource updates; the frame then drops this copy.
    void setPicture(QImage picture)
    {
        m_alpha = picture.hasAlphaChannel();
        m_picture = picture.size();
        m_pending = std::move(picture);
    }

    void commitTextureOperations(QRhi*, QRhiResourceUpdateBatch* updates) override
    {
        if (m_pending.isNull() || !m_texture)
            return;
        updates->uploadTexture(
            m_texture, QRhiTextureUploadEntry(0, 0, QRhiTextureSubresourceUploadDescription(m_pending)));
        if (m_mipmaps)
            updates->generateMips(m_texture);
        m_pending = QImage();
    }

    // The graphics resources go with the scene graph; what is left draws nothing. A texture made ahead is
    // deleted where its context group is current; otherwise it goes with the group.
    void dropStorage()
    {
        if (m_texture)
            m_texture->deleteLater();
        m_texture = nullptr;
        TextureMaker::dispose(std::exchange(m_native, 0U));
        m_pending = QImage();
    }

private:
    QRhiTexture* m_texture;
    QSize m_size;
    QSize m_picture;
    bool m_mipmaps;
    unsigned m_native;
    bool m_alpha = false;
    QImage m_pending;
};

// The textures of one window's scene graph, used on its render thread only. A released texture waits in
// the pool for the next picture that fits it, so a slide change allocates and clears no full-screen storage:
// on a software OpenGL that costs more than a frame, against a few milliseconds for the pixel copy. Where it
// can, the pool has the next texture of a size made ahead on another thread, so even the first change of a
// size allocates nothing.
class TexturePool
{
public:
    static std::shared_ptr<TexturePool> of(QQuickWindow* window)
    {
        static QMutex mutex;
        static std::map<QQuickWindow*, std::shared_ptr<TexturePool>> pools;
        QMutexLocker lock(&mutex);
        auto& pool = pools[window];
        if (!pool) {
            pool = std::make_shared<TexturePool>(window);
            // The window's pool goes with its scene graph, `forget` saying what becomes of what it holds.
            auto goesWith = [window](auto signal, void (TexturePool::*forget)()) {
                QObject::connect(
                    window, signal, window,
                    [window, forget] {
                        QMutexLocker lock(&mutex);
                        if (auto found = pools.find(window); found != pools.end()) {
                            (found->second.get()->*forget)();
                            pools.erase(found);
                        }
                    },
                    Qt::DirectConnection);
            };
            goesWith(&QQuickWindow::sceneGraphInvalidated, &TexturePool::invalidate);
            // Should a window go without invalidating its scene graph first, its pool must not serve a later
            // window at the same address; the storage it holds went with that scene graph.
            goesWith(&QObject::destroyed, &TexturePool::abandon);
        }
        return pool;
    }

    explicit TexturePool(QQuickWindow* window)
        : m_window(window)
    {
        if (window->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
            m_rhi = static_cast<QRhi*>(
                window->rendererInterface()->getResource(window, QSGRendererInterface::RhiResource));
        // 32-bit pictures go up as they are where the GPU takes their byte order.
        m_format = m_rhi && m_rhi->isTextureFormatSupported(QRhiTexture::BGRA8) ? QRhiTexture::BGRA8
                                                                                : QRhiTexture::RGBA8;
        m_canMakeAhead = m_rhi && m_rhi->backend() == QRhi::OpenGLES2;
    }
    ~TexturePool() { invalidate(); }

    [[nodiscard]] bool isSoftware() const { return !m_rhi; }
    [[nodiscard]] bool isInvalid() const { return m_invalid; }

    // A texture holding `picture`; null when the scene graph cannot make one.
    QSGTexture* acquire(QImage picture, bool mipmaps)
    {
        if (m_invalid || picture.isNull())
            return nullptr;
        if (!m_rhi) {
            ++g_texturesCreated;
            return m_window->createTextureFromImage(picture);
        }
        if (m_format == QRhiTexture::RGBA8)
            picture.convertTo(QImage::Format_RGBA8888_Premultiplied);
        else if (picture.format() != QImage::Format_RGB32
            && picture.format() != QImage::Format_ARGB32_Premultiplied)
            picture.convertTo(
                picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);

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
            QRhiTexture::Flags flags;
            if (mipmaps)
                flags |= QRhiTexture::MipMapped | QRhiTexture::UsedWithGenerateMips;
            const QSize storageSize = mipmaps ? size : storageFor(size);
            std::unique_ptr<QRhiTexture> storage(m_rhi->newTexture(m_format, storageSize, 1, flags));
            if (!storage->create())
                return nullptr;
            ++g_texturesCreated;
            texture = std::make_unique<PictureTexture>(storage.release(), storageSize, mipmaps);
        }
        texture->setPicture(std::move(picture));
        m_inUse.push_back(texture.get());
        if (!mipmaps)
            wantAhead(texture->textureSize());
        return texture.release();
    }

    // At the start of a frame's sync: what the last frames found missing is made on the maker's thread. Not
    // in the frame that wanted it, which is often the first picture's, so as not to compete with it.
    void makeAhead()
    {
        if (m_ahead.isEmpty() || m_invalid)
            return;
        if (!m_maker) {
            m_maker = TextureMaker::create(m_window);
            if (!m_maker) {
                m_canMakeAhead = false;
                m_ahead = QSize();
                return;
            }
        }
        if (m_maker->pending() == 0)
            m_maker->request(std::exchange(m_ahead, QSize()));
    }

    [[nodiscard]] bool wantsToMakeAhead() const { return !m_ahead.isEmpty(); }

    void release(QSGTexture* texture)
    {
        if (!texture)
            return;
        if (!m_rhi) {
            delete texture;
            return;
        }
        auto* picture = static_cast<PictureTexture*>(texture);
        std::erase(m_inUse, picture);
        if (m_invalid) {
            delete picture;
            return;
        }
        m_free.emplace_back(picture);
        // One spare per size in use at a time (current and incoming) is what the next slides reuse.
        while (m_free.size() > kSpares)
            m_free.erase(m_free.begin());
    }

private:
    static constexpr size_t kSpares = 2;
    // Storage sizes step by this much, and a picture takes storage up to half as large again as its own:
    // pictures of one camera, or cropped a little, share their textures.
    static constexpr int kStep = 64;
    static constexpr double kMostWaste = 1.5;

    static qint64 area(QSize size) { return qint64(size.width()) * size.height(); }
    static QSize storageFor(QSize picture)
    {
        auto up = [](int v) { return (v + kStep - 1) / kStep * kStep; };
        return {up(picture.width()), up(picture.height())};
    }
    static bool fits(const PictureTexture& texture, QSize picture, bool mipmaps)
    {
        const QSize storage = texture.textureSize();
        if (texture.hasMipmaps() != mipmaps)
            return false;
        // Mipmaps of a part would blend in what lies beyond the picture.
        if (mipmaps)
            return storage == picture;
        return storage.width() >= picture.width() && storage.height() >= picture.height()
            && double(area(storage)) <= kMostWaste * double(area(storageFor(picture)));
    }

    // Two textures of a size, the current picture's and the incoming one's, are what slide changes need.
    void wantAhead(QSize storage)
    {
        if (!m_canMakeAhead)
            return;
        auto same = [storage](const PictureTexture* t) { return t->textureSize() == storage; };
        const auto have = std::count_if(m_inUse.begin(), m_inUse.end(), same)
            + std::count_if(m_free.begin(), m_free.end(), [&](const auto& t) { return same(t.get()); });
        if (have < 2)
            m_ahead = storage;
    }

    void adoptMade()
    {
        if (!m_maker)
            return;
        for (const TextureMaker::Made& made : m_maker->take()) {
            std::unique_ptr<QRhiTexture> storage(m_rhi->newTexture(m_format, made.size, 1, {}));
            if (!storage->createFrom({made.id, 0})) {
                TextureMaker::dispose(made.id);
                continue;
            }
            m_free.push_back(std::make_unique<PictureTexture>(storage.release(), made.size, false, made.id));
        }
    }

    void abandon()
    {
        m_invalid = true;
        for (auto& texture : m_free)
            (void)texture.release();
        m_free.clear();
        m_inUse.clear();
        m_maker.reset();
    }

    void invalidate()
    {
        m_invalid = true;
        m_free.clear();
        for (PictureTexture* texture : m_inUse)
            texture->dropStorage();
        m_maker.reset();
    }

    QQuickWindow* m_window;
    QRhi* m_rhi = nullptr;
    QRhiTexture::Format m_format = QRhiTexture::RGBA8;
    bool m_invalid = false;
    std::unique_ptr<TextureMaker> m_maker;
    bool m_canMakeAhead = false;
    QSize m_ahead; // a storage size to make ahead
    std::vector<std::unique_ptr<PictureTexture>> m_free;
    std::vector<PictureTexture*> m_inUse;
};

// Uniform block of CrossFade.vert and CrossFade.frag (std140).
struct CrossFadeUniforms
{
    static constexpr int matrix = 0;
    static constexpr int currentMap = 64;
    static constexpr int incomingMap = 128;
    static constexpr int currentFit = 192;
    static constexpr int incomingFit = 208;
    static constexpr int currentWeight = 224;
    static constexpr int incomingWeight = 228;
    static constexpr int opacity = 232;
};

class CrossFadeMaterial : public QSGMaterial
{
public:
    // The texture-coordinate matrices map the item's own coordinates, so the quad is never merged into a
    // batch whose vertices are moved to another node's coordinates.
    CrossFadeMaterial() { setFlag(RequiresFullMatrix); }

    QSGTexture* current = nullptr;
    QSGTexture* incoming = nullptr;
    QMatrix4x4 currentMap;
    QMatrix4x4 incomingMap;
    QVector4D currentFit {1, 1, 0, 0};
    QVector4D incomingFit {1, 1, 0, 0};
    float currentWeight = 0;
    float incomingWeight = 0;

    [[nodiscard]] QSGMaterialType* type() const override
    {
        static QSGMaterialType type;
        return &type;
    }
    [[nodiscard]] QSGMaterialShader* createShader(QSGRendererInterface::RenderMode) const override;
    [[nodiscard]] int compare(const QSGMaterial* other) const override
    {
        // Each view has its own quad; two are never batched together.
        return this == other ? 0 : (this < other ? -1 : 1);
    }
};

class CrossFadeShader : public QSGMaterialShader
{
public:
    CrossFadeShader()
    {
        setShaderFileName(VertexStage, QStringLiteral(":/glimmora/shaders/CrossFade.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/glimmora/shaders/CrossFade.frag.qsb"));
    }

    bool updateUniformData(RenderState& state, QSGMaterial* newMaterial, QSGMaterial*) override
    {
        const auto* m = static_cast<const CrossFadeMaterial*>(newMaterial);
        char* data = state.uniformData()->data();
        Q_ASSERT(state.uniformData()->size() >= CrossFadeUniforms::opacity + 4);
        // Written every time: a fresh uniform buffer must not keep a zero opacity or matrix because the
        // renderer saw no change since the previous node.
        std::memcpy(data + CrossFadeUniforms::matrix, state.combinedMatrix().constData(), 64);
        std::memcpy(data + CrossFadeUniforms::currentMap, m->currentMap.constData(), 64);
        std::memcpy(data + CrossFadeUniforms::incomingMap, m->incomingMap.constData(), 64);
        std::memcpy(data + CrossFadeUniforms::currentFit, &m->currentFit, 16);
        std::memcpy(data + CrossFadeUniforms::incomingFit, &m->incomingFit, 16);
        std::memcpy(data + CrossFadeUniforms::currentWeight, &m->currentWeight, 4);
        std::memcpy(data + CrossFadeUniforms::incomingWeight, &m->incomingWeight, 4);
        const float opacity = state.opacity();
        std::memcpy(data + CrossFadeUniforms::opacity, &opacity, 4);
        return true;
    }

    void updateSampledImage(RenderState& state, int binding, QSGTexture** texture, QSGMaterial* newMaterial,
        QSGMaterial*) override
    {
        // A missing picture has weight 0; its sampler still needs a texture, so it reads the other one.
        const auto* m = static_cast<const CrossFadeMaterial*>(newMaterial);
        QSGTexture* current = m->current ? m->current : m->incoming;
        QSGTexture* incoming = m->incoming ? m->incoming : m->current;
        *texture = binding == 1 ? current : incoming;
        // A pending picture reaches the GPU with this frame's resource updates.
        if (*texture)
            (*texture)->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
    }
};

QSGMaterialShader* CrossFadeMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new CrossFadeShader;
}

// A layer of the software scene graph: the picture under its transform, under the layer's opacity.
struct SoftwareLayer
{
    QSGOpacityNode* opacity = nullptr;
    QSGTransformNode* transform = nullptr;
    QSGImageNode* image = nullptr;
};

// The view's node: the textures of the pictures it shows, by picture, and what draws them.
class SlidesNode : public QSGNode
{
public:
    explicit SlidesNode(std::shared_ptr<TexturePool> pool_)
        : pool(std::move(pool_))
    {
        if (pool->isSoftware()) {
            for (SoftwareLayer* layer : {&currentLayer, &incomingLayer}) {
                layer->opacity = new QSGOpacityNode;
                layer->transform = new QSGTransformNode;
                layer->opacity->appendChildNode(layer->transform);
                appendChildNode(layer->opacity);
            }
        }
    }
    ~SlidesNode() override
    {
        removeAllChildNodes(); // the image nodes go before the textures they point at
        delete currentLayer.opacity;
        delete incomingLayer.opacity;
        delete quad;
        for (const auto& [key, held] : textures)
            pool->release(held.texture);
    }

    struct Held
    {
        QSGTexture* texture = nullptr;
        bool mipmapped = false;
    };

    std::shared_ptr<TexturePool> pool;
    std::map<qint64, Held> textures;
    QSGGeometryNode* quad = nullptr;
    CrossFadeMaterial* material = nullptr;
    SoftwareLayer currentLayer;
    SoftwareLayer incomingLayer;
};

// What one slide draws in this frame.
struct Layer
{
    QSGTexture* texture = nullptr;
    KenBurnsFrame frame;
};

} // namespace

int SlideView::texturesCreated()
{
    return g_texturesCreated.load();
}

SlideView::SlideView(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    setClip(true);
    TextureMaker::prepare(window()); // made with a parent, the scene change came before this class was
}

SlideView::~SlideView() = default;

void SlideView::follow(QPointer<SlideItem>& field, QMetaObject::Connection& connection, SlideItem* slide)
{
    disconnect(connection);
    field = slide;
    if (slide)
        connection = connect(slide, &SlideItem::progressChanged, this, &QQuickItem::update);
    update();
}

void SlideView::setSlide(SlideItem* slide)
{
    if (m_current == slide)
        return;
    follow(m_current, m_currentProgress, slide);
    Q_EMIT slideChanged();
}

void SlideView::setIncoming(SlideItem* slide)
{
    if (m_incoming == slide)
        return;
    follow(m_incoming, m_incomingProgress, slide);
    Q_EMIT incomingChanged();
}

void SlideView::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        TextureMaker::prepare(value.window);
}

void SlideView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    update();
}

void SlideView::requestDecode(SlideItem* slide)
{
    // One try per loss: a file that has gone since is not read again at every frame.
    if (!slide || slide->file.isEmpty() || m_decodeTried.contains(slide->pictureKey))
        return;
    m_decodeTried.insert(slide->pictureKey);
    QMetaObject::invokeMethod(
        this, [this, slide = QPointer<SlideItem>(slide)] { decode(slide); }, Qt::QueuedConnection);
}

void SlideView::decode(QPointer<SlideItem> slide)
{
    if (!slide)
        return;
    const qint64 key = slide->pictureKey;
    auto* watcher = new QFutureWatcher<DecodedPicture>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, slide, key] {
        watcher->deleteLater();
        DecodedPicture picture = watcher->result();
        if (!slide)
            return;
        if (picture.image.isNull()) {
            debugLog(
                QStringLiteral("Error decoding picture again: %1").arg(picture.error.value_or(QString())));
            return;
        }
        m_decodeTried.remove(key); // decoded: a later loss may try again
        slide->pictureSize = picture.image.size();
        slide->restorePicture(std::move(picture.image));
        update();
    });
    watcher->setFuture(
        QtConcurrent::run(&decodePicture, slide->file, kMaxDecodeWidth, DecodeUrgency::Background));
}

QSGNode* SlideView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<SlidesNode*>(old);
    if ((!m_current && !m_incoming) || size().isEmpty()) {
        delete node;
        return nullptr;
    }
    if (node && node->pool->isInvalid()) {
        delete node; // its textures went with the scene graph
        node = nullptr;
    }
    if (!node)
        node = new SlidesNode(TexturePool::of(window()));
    node->pool->makeAhead();

    // The slides' textures, each uploaded once: a picture is taken from its slide when first drawn.
    std::map<qint64, SlidesNode::Held> kept;
    auto prepare = [&](SlideItem* slide, bool hidden) {
        Layer layer;
        if (!slide || slide->undecodable || slide->pictureSize.isEmpty())
            return layer;
        const bool mipmaps = needsMipmaps(
            size(), slide->pictureSize, std::min(slide->kenBurns.startScale, slide->kenBurns.endScale));
        SlidesNode::Held held;
        if (auto found = node->textures.find(slide->pictureKey); found != node->textures.end()) {
            held = found->second;
            node->textures.erase(found);
        } else if (auto again = kept.find(slide->pictureKey); again != kept.end()) {
            held = again->second; // the same slide in both places
        }
        if (!held.texture || held.mipmapped != mipmaps) {
            if (!slide->image.isNull()) {
                node->pool->release(held.texture);
                held = {node->pool->acquire(slide->takePicture(), mipmaps), mipmaps};
            } else {
                // Lost with the scene graph, or a window resize asks for other mipmaps: decode it again and
                // draw what there is meanwhile.
                requestDecode(slide);
            }
        }
        if (!held.texture)
            return layer;
        kept[slide->pictureKey] = held;
        held.texture->setFiltering(QSGTexture::Linear);
        // Medium quality: bilinear on the nearest mipmap level; while stuttering, bilinear only.
        held.texture->setMipmapFiltering(
            held.texture->hasMipmaps() && !m_lowQuality ? QSGTexture::Nearest : QSGTexture::None);
        if (hidden)
            return layer;
        layer.texture = held.texture;
        layer.frame = kenBurnsFrame(slide->kenBurns, slide->progress(), m_speedFactor, size(),
            slide->pictureSize, m_zoomScale, m_panOffset);
        return layer;
    };
    const Layer current = prepare(m_current, m_slideHidden);
    const Layer incoming = prepare(m_incoming, m_incomingHidden);
    const double incomingOpacity = std::clamp(m_fade, 0.0, 1.0);

    if (node->pool->isSoftware()) {
        for (auto [layer, shown, opacity] : {std::tuple(&node->currentLayer, &current, 1.0),
                 std::tuple(&node->incomingLayer, &incoming, incomingOpacity)}) {
            if (!shown->texture || opacity <= 0.0) {
                delete layer->image;
                layer->image = nullptr;
                layer->opacity->setOpacity(0.0);
                continue;
            }
            // The software renderer updates a node's children as soon as it is marked dirty: an image node
            // joins the tree, and the transform changes, only once it has its texture.
            if (!layer->image) {
                layer->image = window()->createImageNode();
                layer->image->setFiltering(QSGTexture::Linear);
                layer->image->setTexture(shown->texture);
                layer->image->setRect(shown->frame.pictureRect);
                layer->transform->appendChildNode(layer->image);
            }
            layer->image->setTexture(shown->texture);
            layer->image->setRect(shown->frame.pictureRect);
            layer->opacity->setOpacity(opacity);
            layer->transform->setMatrix(shown->frame.transform);
        }
    } else if (!current.texture && !incoming.texture) {
        delete node->quad; // the black under the view shows
        node->quad = nullptr;
        node->material = nullptr;
    } else {
        if (!node->quad) {
            node->quad = new QSGGeometryNode;
            auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 4);
            geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
            node->quad->setGeometry(geometry);
            node->quad->setFlag(QSGNode::OwnsGeometry);
            node->material = new CrossFadeMaterial;
            node->quad->setMaterial(node->material);
            node->quad->setFlag(QSGNode::OwnsMaterial);
            node->appendChildNode(node->quad);
        }
        QSGGeometry::updateRectGeometry(node->quad->geometry(), QRectF(QPointF(0, 0), size()));
        CrossFadeMaterial* m = node->material;
        m->current = current.texture;
        m->incoming = incoming.texture;
        m->currentWeight = current.texture ? 1.0f : 0.0f;
        m->incomingWeight = incoming.texture ? float(incomingOpacity) : 0.0f;
        auto fitOf = [](QSGTexture* texture) {
            return texture ? static_cast<PictureTexture*>(texture)->fit() : QVector4D(1, 1, 0, 0);
        };
        m->currentFit = fitOf(current.texture);
        m->incomingFit = fitOf(incoming.texture);
        m->currentMap = current.texture ? textureCoordinateMatrix(current.frame) : QMatrix4x4();
        m->incomingMap = incoming.texture ? textureCoordinateMatrix(incoming.frame) : QMatrix4x4();
        node->quad->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    }

    // Pictures no longer shown give their textures back for the next ones.
    for (const auto& [key, held] : node->textures)
        node->pool->release(held.texture);
    node->textures = std::move(kept);
    if (node->pool->wantsToMakeAhead())
        update(); // the next frame asks for it
    return node;
}

} // namespace glimmora
