#pragma once

#include "models/ImageItem.h"
#include "services/GooglePhotosService.h"
#include "services/ServiceResult.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>

namespace glimmora {

class DriveService;
class GooglePhotosService;
class PhotoKeeper;

// One download under way, shared by everyone who waits for the same picture.
class PendingFetch : public QObject
{
    Q_OBJECT

public:
    CloudFetch result;
    bool done = false;
    bool awaited = false; // someone waits for it, rather than it being fetched ahead

Q_SIGNALS:
    void finished(bool done);
};

// Where a Drive or Photos picture is read from: downloaded on first use into the Drive cache, or into its
// group's kept folder for a Photos pick. Remembers which session listed each pick and when, since Google's
// base address of a pick lasts only an hour.
class CloudFileCache : public std::enable_shared_from_this<CloudFileCache>
{
public:
    // Clears the downloads that an earlier run left unfinished in the cache folders.
    // The keeper, when given, pauses its keeping while a slide waits for a pick of a kept group.
    CloudFileCache(DriveService* drive, GooglePhotosService* photos, PhotoKeeper* keeper = nullptr);

    // The picks of one group's listing, made at `listedAt` (invalid for picks read from a manifest).
    void notePhotoListing(
        const QString& sessionId, const QList<PhotoMediaItem>& items, const QDateTime& listedAt);

    // The local file of a cloud picture; none when it cannot be had (the clients log why).
    QCoro::Task<std::optional<QString>> cloudFile(ImageItemPtr item);

    // cloudFile with the kind of a failure. A download of the same picture under way is joined, and one made
    // ahead that failed answers with its failure. After `limit` the wait gives up (TimedOut) but the download
    // goes on, so a later showing finds the picture cached.
    QCoro::Task<CloudFetch> fetch(ImageItemPtr item, std::chrono::milliseconds limit);
    // Starts the download of a picture that is to be shown soon, without waiting for it.
    void fetchAhead(const ImageItemPtr& item);
    // The picture's file when it is on disk already; asks no network.
    [[nodiscard]] std::optional<QString> cachedFile(const ImageItem& item) const;
    // Someone is signed in, so a download can be tried at all.
    [[nodiscard]] bool canDownload() const;

    // For tests of the address lifetime.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    struct PhotoOrigin
    {
        QString sessionId;
        QDateTime listedAt;
        std::optional<QString> baseUrl; // a fresher address than the item's, after a new listing
    };

    QCoro::Task<std::optional<QString>> _photoFile(PhotoMediaItem item);
    // One new listing renews the addresses of the whole group; `item` gets its fresh one.
    QCoro::Task<void> _renewAddresses(QString sessionId, PhotoMediaItem* item);
    QCoro::Task<PhotoDownload> _fetch(PhotoMediaItem item, QString sessionId);
    std::shared_ptr<PendingFetch> _startFetch(const ImageItemPtr& item);
    static QCoro::Task<> _runFetch(
        std::shared_ptr<CloudFileCache> self, std::shared_ptr<PendingFetch> pending, ImageItemPtr item);
    QCoro::Task<CloudFetch> _fetchNow(ImageItemPtr item);

    QPointer<DriveService> m_drive;
    QPointer<GooglePhotosService> m_photos;
    QPointer<PhotoKeeper> m_keeper;
    QHash<QString, PhotoOrigin> m_origins; // by pick id
    QHash<QString, std::shared_ptr<PendingFetch>> m_inFlight; // by unique key
    // Failures of downloads made ahead, kept for the picture's turn so it is not asked for again.
    QHash<QString, CloudFetch> m_failedAhead;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTimeUtc(); };
};

} // namespace glimmora
