#pragma once

#include "models/PhotoMediaItem.h"
#include "PickerCodec.h"
#include "platform/Json.h"
#include "ServiceResult.h"

#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

namespace glimmora {

class GoogleAuthService;
struct HttpResponse;
using CancelCheck = std::function<bool()>;

// One listing of a session and how it ended.
struct PickedListing
{
    QList<PhotoMediaItem> items;
    int refusedStatus = 0; // the status of the page Google refused; 0 when every page came
    bool signedOut = false;

    [[nodiscard]] bool isComplete() const { return refusedStatus == 0 && !signedOut; }
};

// One photo download: the file, or none; `addressExpired` when Google refused the base address (403), which
// ends before its hour is up at times: a new listing of the session gives a fresh one.
struct PhotoDownload
{
    std::optional<QString> file;
    bool addressExpired = false;
};

// The Photos Picker client. Reads the authorised client from the account at every request, so a later
// sign-in or sign-out is seen without re-creating it.
class GooglePhotosService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created once at start-up")

public:
    explicit GooglePhotosService(GoogleAuthService* authService, QObject* parent = nullptr);

    [[nodiscard]] GoogleAuthService* authService() const { return m_authService; }

    // The new session's answer object ("id", "pickerUri", ...), or none when Google refused it (logged).
    // Fails when nobody is signed in, on network errors and on an answer that is not a JSON object.
    QCoro::Task<Result<std::optional<Json>>> createPickerSession();
    // The session as Google sees it now ("mediaItemsSet", "pollingConfig", "expireTime", ...), or none when
    // Google refused the request (logged). Fails when nobody is signed in, on network errors and on an
    // answer that is not a JSON object.
    QCoro::Task<Result<std::optional<Json>>> getPickerSession(QString sessionId);
    // Opens the picking page in the system browser; true when the browser accepted it.
    bool launchPicker(const QString& pickerUri);
    // Every item of the session, page by page; the items so far when a page is refused (logged), empty when
    // nobody is signed in. Fails on network errors and undecodable answers.
    QCoro::Task<Result<QList<PhotoMediaItem>>> listPickedMediaItems(QString sessionId);
    // The same listing, telling a complete one from one cut short by a refusal or a missing sign-in;
    // `cancelled` ends a wait before a retry.
    QCoro::Task<Result<PickedListing>> listPickedSession(QString sessionId, CancelCheck cancelled = {});
    // The photo in the cache folder, fetched as a 2560x1440 rendition when missing; none on any failure.
    QCoro::Task<std::optional<QString>> downloadAndCachePhoto(PhotoMediaItem item);
    // The same download into another folder (the kept picks of a group); none on any failure.
    QCoro::Task<std::optional<QString>> downloadPhoto(PhotoMediaItem item, QString directory);
    // Either download (into the cache folder when directory is empty), telling an expired address apart.
    QCoro::Task<PhotoDownload> fetchPhoto(PhotoMediaItem item, QString directory = {});
    // "{id}_{filename}", safe as a file name.
    [[nodiscard]] static QString photoFileName(const PhotoMediaItem& item)
    {
        return pickedPhotoFileName(item);
    }

private:
    [[nodiscard]] QString pickerBase() const;

    GoogleAuthService* m_authService;
};

} // namespace glimmora
