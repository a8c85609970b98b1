#include "SlidePreparer.h"

#include "catalogue/CloudFileCache.h"
#include "models/PictureDate.h"
#include "PictureUploads.h"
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

struct PictureAhead
{
    ImageItemPtr item;
    QString file;
    bool withBackdrop = false;
    QFuture<PreparedPicture> prepared;
};

std::optional<PictureAhead>& pictureAhead()
{
    static std::optional<PictureAhead> ahead;
    return ahead;
}

} // namespace

QFuture<void> SlidePreparer::prepareAhead(ImageItemPtr item, const QString& file, bool withBackdrop)
{
    QFuture<PreparedPicture> prepared = QtConcurrent::run(
        &nothingShownPool(), &preparePicture, file, DecodeUrgency::NothingShown, withBackdrop);
    pictureAhead() = PictureAhead {std::move(item), file, withBackdrop, prepared};
    return QFuture<void>(prepared);
}

ImageItemPtr SlidePreparer::aheadItem()
{
    return pictureAhead() ? pictureAhead()->item : nullptr;
}

void SlidePreparer::dropAhead()
{
    pictureAhead().reset();
}

QCoro::Task<SlidePreparer::Found> SlidePreparer::findValidSlide(
    SharedPlaylist playlist, bool forward, qint64 startIndex, DecodeUrgency urgency)
{
    m_urgency = urgency;
    if (playlist->empty())
        co_return Found {};
    const int attempts = int(std::min<size_t>(playlist->size(), kMaxFindAttempts));
    const qint64 round = qint64(playlist->size());
    qint64 position = startIndex;
    int attempt = 0;
    for (qint64 looked = 0; attempt < attempts && looked < round; ++looked) {
        const qint64 length = qint64(playlist->size());
        if (length == 0)
            co_return Found {};
        const qint64 index = wrapIndex(position, length);
        position += forward ? 1 : -1;
        const ImageItemPtr item = (*playlist)[size_t(index)];
        if (isKnownUnshowable(*item))
            continue;
        ++attempt;
        SlidePtr slide = co_await resolveSlide(item);
        if (slide)
            co_return Found {std::move(slide), index};
    }
    co_return Found {};
}

bool SlidePreparer::isKnownUnshowable(const ImageItem& item) const
{
    if (m_skipForRun.contains(item.uniqueKey()))
        return true;
    if (item.isLocal() || !m_cloudFiles)
        return false;
    if (m_cloudFiles->canDownload() && !m_outage.isPaused(QDateTime::currentDateTimeUtc()))
        return false;
    return !m_cloudFiles->cachedFile(item);
}

void SlidePreparer::fetchAhead(const SharedPlaylist& playlist, qint64 index, bool forward)
{
    if (!m_cloudFiles || !m_settings || playlist->empty())
        return;
    const qint64 length = qint64(playlist->size());
    for (int step = 1; step <= std::min<qint64>(kFetchAhead, length - 1); ++step) {
        const ImageItemPtr& item = (*playlist)[size_t(wrapIndex(index + (forward ? step : -step), length))];
        if (item->isLocal() || isKnownUnshowable(*item))
            continue;
        if (m_settings->safeModeOnly()
            && m_settings->curation().isItemNsfw(item->uniqueKey(), item->sourceIsNsfw))
            continue;
        m_cloudFiles->fetchAhead(item);
    }
}

void SlidePreparer::_noteFetch(const ImageItem& item, const CloudFetch& fetched)
{
    if (fetched.file) {
        m_outage.noteSuccess();
        return;
    }
    switch (fetched.failure) {
    case FetchFailure::None:
    case FetchFailure::SignedOut: // the account's own message tells of it
        return;
    case FetchFailure::NotFound:
        m_skipForRun.insert(item.uniqueKey());
        if (item.driveFile() && !m_toldGoneFolders.contains(item.sourceName())) {
            m_toldGoneFolders.insert(item.sourceName());
            if (m_notify)
                m_notify(PreparerNotice::DriveFolderGone, item.sourceName());
        }
        return;
    case FetchFailure::TimedOut:
        debugLog(QStringLiteral("Cloud picture download gave up after %1 ms: %2")
                     .arg(m_outage.policy().downloadLimit.count())
                     .arg(item.uniqueKey()));
        break;
    default:
        break;
    }
    if (m_outage.noteFailure(fetched.failure, fetched.retryAfterSecs, QDateTime::currentDateTimeUtc())) {
        debugLog(QStringLiteral("Cloud downloads paused until %1")
                     .arg(m_outage.pausedUntil().toString(Qt::ISODate)));
        if (m_notify)
            m_notify(PreparerNotice::CloudUnavailable, QString());
    }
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
    if (!item->isLocal()) {
        if (!m_cloudFiles)
            co_return SlidePtr();
        // Held here: the walk may outlive the screen and this preparer's owner by one download.
        const std::shared_ptr<CloudFileCache> cloudFiles = m_cloudFiles;
        // A picture read from the cache says nothing of whether the cloud works again.
        const bool wasCached = cloudFiles->cachedFile(*item).has_value();
        const CloudFetch fetched = co_await cloudFiles->fetch(item, m_outage.policy().downloadLimit);
        if (!wasCached || !fetched.file)
            _noteFetch(*item, fetched);
        file = fetched.file;
    }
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
    // The backdrop is made with the picture, on the same thread, for any shape: the window may change.
    const bool withBackdrop = m_settings->wholePortraits();
    QFuture<PreparedPicture> decoding;
    if (std::optional<PictureAhead> ahead = std::exchange(pictureAhead(), std::nullopt);
        ahead && ahead->file == *file && ahead->withBackdrop == withBackdrop)
        decoding = std::move(ahead->prepared);
    else
        decoding = QtConcurrent::run(pool, &preparePicture, *file, m_urgency, withBackdrop);
    PreparedPicture prepared = co_await decoding;
    DecodedPicture& picture = prepared.decoded;
    // Shown once as broken; never fetched nor decoded again in this run.
    if (picture.error)
        m_skipForRun.insert(item->uniqueKey());
    const QString dateTaken = dateTakenText(*item, picture.dateTaken);
    auto slide = std::make_unique<SlideItem>(
        std::move(item), *file, kenBurns, durationMs, std::move(picture.image), std::move(picture.error));
    slide->dateTaken = dateTaken;
    slide->backdrop = std::move(picture.backdrop);
    // An upload that failed halfway took the picture with it: the view decodes it again.
    slide->pictureSize = prepared.size;
    slide->pictureKey = prepared.key;
    slide->uploaded = std::move(prepared.uploaded);
    co_return slide;
}

QString SlidePreparer::dateTakenText(const ImageItem& item, std::optional<QDate> fromExif)
{
    // A Photos pick tells its capture time itself; its download may carry no EXIF.
    std::optional<QDate> date = fromExif;
    if (const PhotoMediaItem* photo = item.photoItem(); photo && photo->createTime)
        if (const auto created = dateOfCreateTime(*photo->createTime, QTimeZone::systemTimeZone()))
            date = created;
    return date ? hungarianDateText(*date) : QString();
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
