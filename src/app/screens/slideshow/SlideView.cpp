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
#include <QSGRectangleNode>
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
        // Where the picture takes less than the storage, its last column and row are repeated just beyond
        // it: the filter at the picture's edge then reads what clamping to the edge would give.
        QList<QRhiTextureUploadEntry> entries {
            QRhiTextureUploadEntry(0, 0, QRhiTextureSubresourceUploadDescription(m_pending))};
        const QSize picture = m_pending.size();
        auto repeat = [&](QPoint from, QSize size, QPoint to) {
            QRhiTextureSubresourceUploadDescription part(m_pending);
            part.setSourceTopLeft(from);
            part.setSourceSize(size);
            part.setDestinationTopLeft(to);
            entries.append(QRhiTextureUploadEntry(0, 0, part));
        };
        const bool right = picture.width() < m_size.width();
        const bool below = picture.height() < m_size.height();
        if (right)
            repeat({picture.width() - 1, 0}, {1, picture.height()}, {picture.width(), 0});
        if (below)
            repeat({0, picture.height() - 1}, {picture.width(), 1}, {0, picture.height()});
        if (right && below)
            repeat({picture.width() - 1, picture.height() - 1}, {1, 1}, {picture.width(), picture.height()});
        QRhiTextureUploadDescription description;
        description.setEntries(entries.cbegin(), entries.cend());
        updates->uploadTexture(m_texture, description);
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
        // The texture the last picture leaves is the one the next takes; a second spare would only add a
        // full-screen texture to the memory held.
        while (m_free.size() > kSpares)
            m_free.erase(m_free.begin());
    }

private:
    static constexpr size_t kSpares = 1;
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

// Uniform block of Slide.vert and Slide.frag (std140).
struct SlideUniforms
{
    static constexpr int matrix = 0;
    static constexpr int map = 64;
    static constexpr int shade = 128;
    static constexpr int bottomShade = 144;
    static constexpr int weight = 148;
    static constexpr int opacity = 152;
    static constexpr int size = 156;
};

// The controls' scrims, shaded into the pictures: each darkens by `strength` at the window's edge, fading
// to nothing over its height.
struct Scrims
{
    double top = 0;
    double bottom = 0;
    float strength = 0;
};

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
    explicit SlideMaterial(bool solid)
    {
        setFlag(RequiresFullMatrix);
        setFlag(Blending, !solid);
    }

    QSGTexture* texture = nullptr;
    QMatrix4x4 map; // item coordinates to the texture's
    QVector4D shade;
    float bottomShade = 0;
    float weight = 1;

    [[nodiscard]] QSGMaterialType* type() const override
    {
        static QSGMaterialType type;
        return &type;
    }
    [[nodiscard]] QSGMaterialShader* createShader(QSGRendererInterface::RenderMode) const override;
    [[nodiscard]] int compare(const QSGMaterial* other) const override
    {
        // Each layer has its own quad; two are never batched together.
        return this == other ? 0 : (this < other ? -1 : 1);
    }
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
        return true;
    }

    void updateSampledImage(
        RenderState& state, int, QSGTexture** texture, QSGMaterial* newMaterial, QSGMaterial*) override
    {
        *texture = static_cast<const SlideMaterial*>(newMaterial)->texture;
        // A pending picture reaches the GPU with this frame's resource updates.
        if (*texture)
            (*texture)->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
    }
};

QSGMaterialShader* SlideMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new SlideShader;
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
        delete currentQuad;
        delete incomingQuad;
        delete backing;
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
    // GPU scene graph: the current picture's quad, solid, under the incoming one's, blended.
    QSGGeometryNode* currentQuad = nullptr;
    QSGGeometryNode* incomingQuad = nullptr;
    QSGRectangleNode* backing = nullptr; // black, where the current picture leaves the view uncovered
    SoftwareLayer currentLayer;
    SoftwareLayer incomingLayer;
};

// What one slide draws in this frame.
struct Layer
{
    QSGTexture* texture = nullptr;
    KenBurnsFrame frame;
};

// Shows `layer` through `quad` at `weight`, making the quad when needed; without a picture to draw, the
// quad goes and what lies under the view shows. The quad covers the part of the view the picture covers,
// with a row of vertices where a scrim begins. True when the picture covers the whole view.
bool placeQuad(SlidesNode& node, QSGGeometryNode*& quad, const Layer& layer, double weight, QSizeF size,
    const Scrims& scrims, bool solid)
{
    const QRectF view(QPointF(0, 0), size);
    const QRectF shown
        = layer.texture ? layer.frame.transform.mapRect(layer.frame.pictureRect).intersected(view) : QRectF();
    if (shown.isEmpty() || weight <= 0.0) {
        if (quad) {
            node.removeChildNode(quad);
            delete quad;
            quad = nullptr;
        }
        return false;
    }
    if (!quad) {
        quad = new QSGGeometryNode;
        auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 4);
        geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
        quad->setGeometry(geometry);
        quad->setFlag(QSGNode::OwnsGeometry);
        quad->setMaterial(new SlideMaterial(solid));
        quad->setFlag(QSGNode::OwnsMaterial);
        // The current picture's quad under the incoming one's.
        if (solid)
            node.prependChildNode(quad);
        else
            node.appendChildNode(quad);
    }

    std::vector<double> rows {shown.top()};
    for (double edge : {scrims.top, size.height() - scrims.bottom}) {
        if (edge > shown.top() && edge < shown.bottom() && edge > rows.back())
            rows.push_back(edge);
    }
    rows.push_back(shown.bottom());
    QSGGeometry* geometry = quad->geometry();
    if (geometry->vertexCount() != int(rows.size() * 2))
        geometry->allocate(int(rows.size() * 2));
    QSGGeometry::Point2D* vertices = geometry->vertexDataAsPoint2D();
    for (size_t i = 0; i < rows.size(); ++i) {
        vertices[2 * i].set(float(shown.left()), float(rows[i]));
        vertices[2 * i + 1].set(float(shown.right()), float(rows[i]));
    }

    auto* m = static_cast<SlideMaterial*>(quad->material());
    m->texture = layer.texture;
    m->weight = float(weight);
    // To the picture's share of its texture's storage.
    const QRectF share = layer.texture->normalizedTextureSubRect();
    QMatrix4x4 toShare;
    toShare.scale(float(share.width()), float(share.height()));
    m->map = toShare * textureCoordinateMatrix(layer.frame);
    const bool top = scrims.top > 0;
    const bool bottom = scrims.bottom > 0;
    m->shade = QVector4D(top ? float(1.0 / scrims.top) : 0.0f, top ? scrims.strength : 0.0f,
        float(size.height() - scrims.bottom), bottom ? float(1.0 / scrims.bottom) : 0.0f);
    m->bottomShade = bottom ? scrims.strength : 0.0f;
    quad->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    // Within a hundredth of a pixel: the cover fit's own rounding.
    return shown.adjusted(-0.01, -0.01, 0.01, 0.01).contains(view);
}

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
    // Made with a parent, the scene change came before this class was.
    TextureMaker::prepare(window());
    watchFrames(window());
}

bool SlideView::drawsScrims() const
{
    return window() && window()->rendererInterface()->graphicsApi() != QSGRendererInterface::Software;
}

void SlideView::updateCovers()
{
    // On a GPU scene graph the current picture's quad fills the view whenever there is a picture to draw.
    const bool covers = drawsScrims() && m_current && !m_slideHidden && !m_current->undecodable
        && !m_current->pictureSize.isEmpty();
    if (covers == m_covers)
        return;
    m_covers = covers;
    Q_EMIT coversChanged();
}

void SlideView::watchFrames(QQuickWindow* window)
{
    disconnect(m_frameSwapped);
    if (!window || m_pictureDrawn)
        return;
    m_frameSwapped = connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            if (!m_pictureSynced)
                return;
            disconnect(m_frameSwapped);
            m_pictureDrawn = true;
            Q_EMIT pictureDrawnChanged();
        },
        Qt::QueuedConnection);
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
    updateCovers();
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
    if (change == ItemSceneChange) {
        TextureMaker::prepare(value.window);
        watchFrames(value.window);
        updateCovers();
        Q_EMIT coversChanged(); // drawsScrims may differ in another window
    }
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
    } else {
        Scrims scrims;
        if (m_topScrim > 0 || m_bottomScrim > 0)
            scrims = {m_topScrim, m_bottomScrim, float(kScrimStrength)};
        const bool covered = placeQuad(*node, node->currentQuad, current, 1.0, size(), scrims, true);
        placeQuad(*node, node->incomingQuad, incoming, incomingOpacity, size(), scrims, false);
        // Black where the current picture leaves the view uncovered (panned past its edge), since what lies
        // under the view is not drawn while it has a picture.
        if (covered == !!node->backing) {
            if (covered) {
                node->removeChildNode(node->backing);
                delete std::exchange(node->backing, nullptr);
            } else {
                node->backing = window()->createRectangleNode();
                node->backing->setColor(Qt::black);
                node->prependChildNode(node->backing);
            }
        }
        if (node->backing)
            node->backing->setRect(QRectF(QPointF(0, 0), size()));
    }
    m_pictureSynced = m_pictureSynced || current.texture || (incoming.texture && incomingOpacity > 0.0);

    // Pictures no longer shown give their textures back for the next ones.
    for (const auto& [key, held] : node->textures)
        node->pool->release(held.texture);
    node->textures = std::move(kept);
    if (node->pool->wantsToMakeAhead())
        update(); // the next frame asks for it
    return node;
}

} // namespace glimmora
