#pragma once

#include "models/DriveFile.h"
#include "ServiceResult.h"

#include <functional>
#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace glimmora {

class GoogleAuthService;

// Drive as the slideshow and the folder picker use it: the folder listing, the search for pictures and the
// download of one into the cache. Reads the account's Drive client at every call, so a later sign-in or
// sign-out is seen without re-creating it.
class DriveService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created once at start-up")

public:
    explicit DriveService(GoogleAuthService* auth, QObject* parent = nullptr);

    [[nodiscard]] bool isSignedIn() const;

    // The folders directly inside parentId ("root" for the Drive root), sorted by name code unit by code
    // unit.
    QCoro::Task<Result<QList<DriveFile>>> listFolders(QString parentId);
    // Breadth-first search for pictures below folderId, not entering skipIds; isCancelled is asked before
    // each folder and each page, onProgress gets the number found so far. A cancelled search returns what it
    // found.
    QCoro::Task<Result<QList<DriveFile>>> findImagesRecursive(QString folderId, QSet<QString> skipIds,
        std::function<bool()> isCancelled, std::function<void(int)> onProgress);
    // The picture in the cache folder, downloaded when missing, or the kind of the failure (logged).
    QCoro::Task<CloudFetch> fetchImage(DriveFile file);

private:
    QPointer<GoogleAuthService> m_auth;
};

} // namespace glimmora
