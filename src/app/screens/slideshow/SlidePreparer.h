#pragma once

#include "catalogue/PlaylistBuilder.h"
#include "CloudOutage.h"
#include "models/SlideItem.h"
#include "SlideDecoder.h"

#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QPointer>
#include <QSet>
#include <random>

namespace glimmora {

class CloudFileCache;
class SettingsService;

using SharedPlaylist = std::shared_ptr<const Playlist>;

// What the preparer has to tell the viewer, each once.
enum class PreparerNotice {
    CloudUnavailable, // cloud downloads keep failing; local and cached pictures play on
    DriveFolderGone, // a Drive picture answered 404; the text is its folder's name
};

// Turns playlist positions into slides: the picture's file (downloaded on first use for the cloud), its
// decode, its Ken Burns draw. Holds no reference to the screen, which may end while a preparation waits;
// the screen keeps the preparer alive through whatever awaits it.
class SlidePreparer
{
public:
    // At most this many positions are tried for one slide, so a playlist of broken pictures cannot stall a
    // transition.
    static constexpr int kMaxFindAttempts = 15;

    SlidePreparer(SettingsService* settings, std::shared_ptr<CloudFileCache> cloudFiles,
        std::shared_ptr<std::mt19937_64> random);
    virtual ~SlidePreparer() = default;

    struct Found
    {
        SlidePtr slide;
        qint64 index = -1;
    };
    // Walks from startIndex (taken modulo the length) forward or backward until a position gives a slide.
    // The playlist may be rebuilt in place while an attempt waits, so its length is read afresh each time.
    // A position known to give nothing (see isKnownUnshowable) is passed over without counting as an attempt,
    // so a cloud that is down cannot hide the local pictures; the walk still ends after one round.
    // With nothing on screen, the pictures are decoded at full speed on a thread kept for that.
    QCoro::Task<Found> findValidSlide(SharedPlaylist playlist, bool forward, qint64 startIndex,
        DecodeUrgency urgency = DecodeUrgency::Background);

    // The first picture, decoded while the scene is still being built. The first slide to be resolved takes
    // the decode over when it is of that file; after it, or at the end of a reload, it is no longer held. UI
    // thread only. The future ends with the decode.
    static QFuture<void> prepareAhead(ImageItemPtr item, const QString& file, bool withBackdrop);
    [[nodiscard]] static ImageItemPtr aheadItem();
    static void dropAhead();

    // One position: none for a picture hidden by safe mode, without a file, or missing on disk.
    virtual QCoro::Task<SlidePtr> resolveSlide(ImageItemPtr item);

    // Nothing to be had without asking the network in vain: a picture found undecodable or gone in this run,
    // or a cloud picture that is not on disk while the cloud is paused or nobody is signed in.
    [[nodiscard]] bool isKnownUnshowable(const ImageItem& item) const;
    // Starts downloading the next cloud pictures after `index` while the one at `index` shows.
    void fetchAhead(const SharedPlaylist& playlist, qint64 index, bool forward);
    static constexpr int kFetchAhead = 2;

    void setNotify(std::function<void(PreparerNotice, const QString&)> notify)
    {
        m_notify = std::move(notify);
    }
    CloudOutage& cloudOutage() { return m_outage; }
    [[nodiscard]] const CloudOutage& cloudOutage() const { return m_outage; }

    // A slide whose picture could not be decoded: logged once; a cloud picture's file is deleted so the next
    // showing downloads it again. A local file is the user's and stays.
    static void handleUndecodable(SlideItem& slide);
    // The day the picture was taken, in words: a Photos pick's createTime, else the file's EXIF date; empty
    // when neither is known.
    [[nodiscard]] static QString dateTakenText(const ImageItem& item, std::optional<QDate> fromExif);

    [[nodiscard]] static qint64 wrapIndex(qint64 index, qint64 length)
    {
        return ((index % length) + length) % length;
    }

protected:
    // Learns from a cloud download: the outage's count, pictures gone for good, what to tell.
    void _noteFetch(const ImageItem& item, const CloudFetch& fetched);

    DecodeUrgency m_urgency = DecodeUrgency::Background; // of the walk under way
    QPointer<SettingsService> m_settings;
    std::shared_ptr<CloudFileCache> m_cloudFiles;
    std::shared_ptr<std::mt19937_64> m_random;
    CloudOutage m_outage;
    QSet<QString> m_skipForRun; // by unique key
    QSet<QString> m_toldGoneFolders;
    std::function<void(PreparerNotice, const QString&)> m_notify;
};

} // namespace glimmora
