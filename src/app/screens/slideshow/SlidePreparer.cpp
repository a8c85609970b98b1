#include "SlidePreparer.h"

#include "catalogue/CloudFileCache.h"
#include "platform/DebugLog.h"
#include "services/SettingsService.h"
#include "SlideDecoder.h"

#include <algorithm>
#include <limits>
#include <qcoro/qcorofuture.h>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <QThreadPool>

namespace glimmora {

SlidePreparer::SlidePreparer(SettingsService* settings, std::shared_ptr<CloudFileCache> cloudFiles,
    std::shared_ptr<std::mt19937_64> random)
    : m_settings(settings)
    , m_cloudFiles(std::move(cloudFiles))
    , m_random(std::move(random))
{ }

namespace {

// Its threads never lower their priority: a decode that the empty screen waits for must not queue behind
// background work, nor run at its priority.
QThreadPool& nothingShownPool()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

} // namespace

QCoro::Task<SlidePreparer::Found> SlidePreparer::findValidSlide(
    SharedPlaylist playlist, bool forward, qint64 startIndex, DecodeUrgency urgency)
{
    m_urgency = urgency;
    if (playlist->empty())
        co_return Found {};
    const int attempts = int(std::min<size_t>(playlist->size(), kMaxFindAttempts));
    qint64 position = startIndex;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const qint64 length = qint64(playlist->size());
        if (length == 0)
            co_return Found {};
        const qint64 index = wrapIndex(position, length);
        SlidePtr slide = co_await resolveSlide((*playlist)[size_t(index)]);
        if (slide)
            co_return Found {std::move(slide), index};
        position += forward ? 1 : -1;
    }
    co_return Found {};
}

QCoro::Task<SlidePtr> SlidePreparer::resolveSlide(ImageItemPtr item)
{
    if (!m_settings)
        co_return SlidePtr();
    // Looked up afresh: the override may have changed since the playlist was built. Before any download,
    // so NSFW cloud pictures are not fetched in safe mode.
    if (m_settings->safeModeOnly()
        && m_settings->curation().isItemNsfw(item->uniqueKey(), item->sourceIsNsfw))
        co_return SlidePtr();

    std::optional<QString> file = item->localFile();
    if (!item->isLocal())
        file = co_await m_cloudFiles->cloudFile(item);
    if (!m_settings || !file || !QFileInfo::exists(*file))
        co_return SlidePtr();

    // Read after the download, which may have taken a while.
    // In 64 bits and held within int, whatever the settings hold.
    const qint64 durationMs64
        = (qint64(m_settings->slideDuration()) + qint64(m_settings->fadeDuration()) / 1000 + 1) * 1000;
    const int durationMs = int(std::min<qint64>(durationMs64, std::numeric_limits<int>::max()));
    const KenBurnsConfig kenBurns = KenBurnsConfig::random(*m_random, m_settings->maxZoom());
    // Decoded before hand-over, so no fade ever starts on an empty frame. The pool is chosen apart: GCC 12
    // corrupts the coroutine's frame when a co_await stands in either branch of a conditional expression.
    QThreadPool* pool
        = m_urgency == DecodeUrgency::NothingShown ? &nothingShownPool() : QThreadPool::globalInstance();
    DecodedPicture picture
        = co_await QtConcurrent::run(pool, &decodePicture, *file, kMaxDecodeWidth, m_urgency);
    co_return std::make_unique<SlideItem>(
        std::move(item), *file, kenBurns, durationMs, std::move(picture.image), std::move(picture.error));
}

void SlidePreparer::handleUndecodable(SlideItem& slide)
{
    if (!slide.undecodable || slide.undecodableHandled)
        return;
    slide.undecodableHandled = true;
    debugLog(QStringLiteral("Error decompressing image: %1").arg(slide.decodeError));
    // A broken cache file would be shown broken forever.
    if (slide.item && !slide.item->isLocal() && !slide.file.isEmpty() && QFileInfo::exists(slide.file))
        QFile::remove(slide.file);
}

} // namespace glimmora
