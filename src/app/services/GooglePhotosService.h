#pragma once

#include "models/PhotoMediaItem.h"
#include "platform/Json.h"
#include "ServiceResult.h"

#include <optional>
#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

namespace glimmora {

class GoogleAuthService;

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
    // The photo in the cache folder, fetched as a 2560x1440 rendition when missing; none on any failure.
    QCoro::Task<std::optional<QString>> downloadAndCachePhoto(PhotoMediaItem item);

private:
    [[nodiscard]] QString pickerBase() const;

    GoogleAuthService* m_authService;
};

} // namespace glimmora
