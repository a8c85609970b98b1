#pragma once

#include "models/ImageItem.h"
#include "services/GooglePhotosService.h"

#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QHash>
#include <QPointer>

namespace glimmora {

class GoogleAuthService;
class GooglePhotosService;

// Where a Drive or Photos picture is read from: downloaded on first use into the Drive cache, or into its
// group's kept folder for a Photos pick. Remembers which session listed each pick and when, since Google's
// base address of a pick lasts only an hour.
class CloudFileCache
{
public:
    // Clears the downloads that an earlier run left unfinished in the cache folders.
    CloudFileCache(GoogleAuthService* auth, GooglePhotosService* photos);

    // The picks of one group's listing, made at `listedAt` (invalid for picks read from a manifest).
    void notePhotoListing(
        const QString& sessionId, const QList<PhotoMediaItem>& items, const QDateTime& listedAt);

    // The local file of a cloud picture; none when it cannot be had (the clients log why).
    QCoro::Task<std::optional<QString>> cloudFile(ImageItemPtr item);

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

    QPointer<GoogleAuthService> m_auth;
    QPointer<GooglePhotosService> m_photos;
    QHash<QString, PhotoOrigin> m_origins; // by pick id
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTimeUtc(); };
};

} // namespace glimmora
