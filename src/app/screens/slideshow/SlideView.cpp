/*
 * Turns the current and incoming slides into textures and placements for a SlidesNode, and
 * recovers pictures whose textures were lost. Property changes and slide progress only store state
 * and call update(); the work happens in updatePaintNode, which runs in the scene graph's sync
 * while the GUI thread waits. There each slide's texture is found, adopted or uploaded, both
 * layers are drawn, and textures not used in this frame are given up. A picture with neither
 * texture nor image goes through requestDecode to the GUI thread, is decoded on a worker, and
 * returns to its slide for the next sync to upload.
 */
#include "SlideView.h"

#include "KenBurnsGeometry.h"
#include "PictureUploads.h"
#include "platform/DebugLog.h"
#include "SlideDecoder.h"
#include "SlidesNode.h"
#include "TexturePool.h"

#include <algorithm>
#include <map>
#include <QFutureWatcher>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <QtConcurrent/QtConcurrentRun>

namespace glimmora {

int SlideView::texturesCreated()
{
    return TexturePool::created();
}

SlideView::SlideView(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph would not call updatePaintNode.
    setFlag(ItemHasContents);
    setClip(true);
    // Made with a parent, the scene change came before this class was.
    if (window())
        m_pool = TexturePool::create(window());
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
    // Dropping the old connection first leaves one at most when the view moves between windows.
    // Once a picture has been drawn none is made again, so pictureDrawn stays true.
    disconnect(m_frameSwapped);
    if (!window || m_pictureDrawn)
        return;
    m_frameSwapped = connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            // Frames swapped before a sync had a picture to show do not count; the connection
            // stays for the next one.
            if (!m_pictureSynced)
                return;
            disconnect(m_frameSwapped);
            m_pictureDrawn = true;
            Q_EMIT pictureDrawnChanged();
        },
        Qt::QueuedConnection);
}

SlideView::~SlideView() = default;

// Shared by both slide places, each passing its own field and connection. The old slide is
// disconnected first, or its progress would go on repainting the view; update() runs for a null
// slide too, so that the old picture leaves the screen.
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
    // Covers is not recomputed here, since it depends on the current slide alone.
    follow(m_incoming, m_incomingProgress, slide);
    Q_EMIT incomingChanged();
}

void SlideView::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        // The node shares ownership of its pool, so replacing the pointer here does not destroy a
        // pool that a node still uses.
        m_pool = value.window ? TexturePool::create(value.window) : nullptr;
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
    // Marked before the call is queued, so further syncs before the decode starts do not queue
    // another.
    m_decodeTried.insert(slide->pictureKey);
    // Queued to reach the GUI thread from the render thread. The slide may be deleted before the
    // call runs, hence the QPointer.
    QMetaObject::invokeMethod(
        this, [this, slide = QPointer<SlideItem>(slide)] { decode(slide); }, Qt::QueuedConnection);
}

void SlideView::decode(QPointer<SlideItem> slide)
{
    if (!slide)
        return;
    const qint64 key = slide->pictureKey;
    // As a child of the view the watcher dies with it, and the callback then never runs.
    auto* watcher = new QFutureWatcher<DecodedPicture>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, slide, key] {
        watcher->deleteLater();
        DecodedPicture picture = watcher->result();
        if (!slide)
            return;
        if (picture.image.isNull()) {
            debugLog(
                QStringLiteral("Error decoding picture again: %1").arg(picture.error.value_or(QString())));
            // The key stays in m_decodeTried, so this view does not ask for the failed picture
            // again.
            return;
        }
        m_decodeTried.remove(key); // decoded: a later loss may try again
        slide->pictureSize = picture.image.size();
        slide->restorePicture(std::move(picture.image));
        update();
    });
    // The file is copied into the call, so the worker does not touch the slide.
    watcher->setFuture(QtConcurrent::run(
        &decodePicture, slide->file, kMaxDecodeWidth, DecodeUrgency::Background, false, nullptr));
}

QSGNode* SlideView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<SlidesNode*>(old);
    if ((!m_current && !m_incoming) || size().isEmpty()) {
        delete node;
        return nullptr;
    }
    if (node && node->isStale()) {
        delete node; // its textures went with the scene graph
        node = nullptr;
    }
    if (!node)
        node = new SlidesNode(m_pool);
    TexturePool& pool = node->pool();
    pool.makeAhead();

    // The slides' textures, each uploaded once: a picture is taken from its slide when first drawn.
    std::map<qint64, SlidesNode::Held> kept;
    // The backdrops' textures, from the small copies the slides keep.
    std::map<qint64, QSGTexture*> keptBackdrops;
    // Moves a backdrop's texture from the node's map to the kept one, or makes it. The kept map is
    // searched first because both places may show the same slide.
    auto backdropOf = [&](SlideItem* slide) -> QSGTexture* {
        if (auto again = keptBackdrops.find(slide->pictureKey); again != keptBackdrops.end())
            return again->second;
        QSGTexture* texture = nullptr;
        if (auto found = node->backdrops.find(slide->pictureKey); found != node->backdrops.end()) {
            texture = found->second;
            node->backdrops.erase(found);
        } else {
            texture = window()->createTextureFromImage(slide->backdrop);
        }
        if (texture) {
            texture->setFiltering(QSGTexture::Linear);
            keptBackdrops[slide->pictureKey] = texture;
        }
        return texture;
    };
    auto prepare = [&](SlideItem* slide, bool hidden) {
        Layer layer;
        // Returning before the lookup leaves any texture of this slide in node->textures, to be
        // released at the end.
        if (!slide || slide->undecodable || slide->pictureSize.isEmpty())
            return layer;
        const bool whole = m_wholePortraits && !slide->backdrop.isNull()
            && differsEnoughToShowWhole(size(), slide->pictureSize);
        const Placement placement = whole ? Placement::Whole : Placement::Cover;
        // The smallest scale of the whole motion decides, not the present one, so the mipmap
        // choice holds while the slide moves: from 1.0 to 1.2, or back, it is 1.0 throughout.
        const double least = std::min(slide->kenBurns.startScale, slide->kenBurns.endScale);
        const bool mipmaps = needsMipmaps(
            size(), slide->pictureSize, whole ? wholeMotionScale(slide->kenBurns, least) : least, placement);
        SlidesNode::Held held;
        if (auto found = node->textures.find(slide->pictureKey); found != node->textures.end()) {
            held = found->second;
            node->textures.erase(found);
        } else if (auto again = kept.find(slide->pictureKey); again != kept.end()) {
            held = again->second; // the same slide in both places
        }
        // A texture with the wrong mipmaps is replaced only when the slide has a new source;
        // otherwise it is kept and drawn, and its old mipmapped value makes later frames check
        // again.
        if (!held.texture || held.mipmapped != mipmaps) {
            if (slide->uploaded) {
                pool.release(held.texture);
                held = {pool.adopt(*std::exchange(slide->uploaded, nullptr), mipmaps), mipmaps};
                if (!held.texture)
                    requestDecode(slide); // made for a scene graph that has gone since
            } else if (!slide->image.isNull()) {
                pool.release(held.texture);
                held = {pool.acquire(slide->takePicture(), mipmaps), mipmaps};
            } else {
                // Lost with the scene graph, or a window resize asks for other mipmaps: decode it again and
                // draw what there is meanwhile.
                requestDecode(slide);
            }
        }
        if (!held.texture)
            return layer;
        // Kept before the hidden check, so a hidden slide can show again without another upload.
        kept[slide->pictureKey] = held;
        held.texture->setFiltering(QSGTexture::Linear);
        // Medium quality: bilinear on the nearest mipmap level; while stuttering, bilinear only.
        held.texture->setMipmapFiltering(
            held.texture->hasMipmaps() && !m_lowQuality ? QSGTexture::Nearest : QSGTexture::None);
        QSGTexture* backdrop = whole ? backdropOf(slide) : nullptr;
        if (hidden)
            return layer;
        layer.texture = held.texture;
        layer.frame = kenBurnsFrame(slide->kenBurns, slide->progress(), m_speedFactor, size(),
            slide->pictureSize, m_zoomScale, m_panOffset, placement);
        if (backdrop) {
            layer.backdrop = backdrop;
            layer.backdropRect = coverRect(size(), slide->backdrop.size());
        }
        return layer;
    };
    const Layer current = prepare(m_current, m_slideHidden);
    const Layer incoming = prepare(m_incoming, m_incomingHidden);
    // A fade outside the range is limited: 1.3 draws as 1.0, and -0.2 as 0.0, which hides the
    // incoming picture.
    const double incomingOpacity = std::clamp(m_fade, 0.0, 1.0);

    Scrims scrims;
    if (m_topScrim > 0 || m_bottomScrim > 0)
        scrims = {m_topScrim, m_bottomScrim, float(kScrimStrength)};
    // Must come before the clean-up below: it points the nodes at this frame's textures, or
    // removes them, before the old textures are released or deleted.
    node->draw(window(), current, incoming, incomingOpacity, size(), scrims);
    // Once set it stays set. An incoming picture counts only when its opacity lets it be seen.
    m_pictureSynced = m_pictureSynced || current.texture || (incoming.texture && incomingOpacity > 0.0);

    // Pictures no longer shown give their textures back for the next ones.
    for (const auto& [key, held] : node->textures)
        pool.release(held.texture);
    // What was left in the map has just been released; the kept entries become the next frame's
    // starting point.
    node->textures = std::move(kept);
    // Unlike the pictures' textures, backdrops belong to the node and not to the pool, so the
    // leftovers are deleted.
    for (const auto& [key, texture] : node->backdrops)
        delete texture;
    node->backdrops = std::move(keptBackdrops);
    if (pool.wantsToMakeAhead())
        update(); // the next frame asks for it
    return node;
}

} // namespace glimmora
