#pragma once

#include "catalogue/PlaylistBuilder.h"
#include "models/SlideItem.h"
#include "SlideDecoder.h"

#include <memory>
#include <qcoro/qcorotask.h>
#include <QPointer>
#include <random>

namespace glimmora {

class CloudFileCache;
class SettingsService;

using SharedPlaylist = std::shared_ptr<const Playlist>;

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
    // With nothing on screen, the pictures are decoded at full speed on a thread kept for that.
    QCoro::Task<Found> findValidSlide(SharedPlaylist playlist, bool forward, qint64 startIndex,
        DecodeUrgency urgency = DecodeUrgency::Background);

    // One position: none for a picture hidden by safe mode, without a file, or missing on disk.
    virtual QCoro::Task<SlidePtr> resolveSlide(ImageItemPtr item);

    // A slide whose picture could not be decoded: logged once; a cloud picture's file is deleted so the next
    // showing downloads it again. A local file is the user's and stays.
    static void handleUndecodable(SlideItem& slide);

    [[nodiscard]] static qint64 wrapIndex(qint64 index, qint64 length)
    {
        return ((index % length) + length) % length;
    }

protected:
    DecodeUrgency m_urgency = DecodeUrgency::Background; // of the walk under way
    QPointer<SettingsService> m_settings;
    std::shared_ptr<CloudFileCache> m_cloudFiles;
    std::shared_ptr<std::mt19937_64> m_random;
};

} // namespace glimmora
