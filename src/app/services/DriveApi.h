#pragma once

#include "DriveListCodec.h"
#include "models/DriveFile.h"
#include "platform/Json.h"
#include "ServiceResult.h"

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QList>
#include <QUrl>

class QIODevice;

namespace glimmora {

class AuthorizedClient;
struct HttpResponse;
using CancelCheck = std::function<bool()>;

inline const QString kDriveFolderMimeType = QStringLiteral("application/vnd.google-apps.folder");

// The parameters of a files list; what is absent is not sent.
struct DriveListQuery
{
    QString q;
    std::optional<QString> fields;
    std::optional<int> pageSize;
    std::optional<QString> pageToken;
    std::optional<QString> spaces;
};

// Drive v3 over the account's authorised client: files list, get with media, multipart create and update.
// Errors come back as Google's message with the HTTP status.
class DriveApi
{
public:
    // apisRoot is the Google APIs root; the service path "drive/v3/" and the upload path are added here.
    DriveApi(std::shared_ptr<AuthorizedClient> client, QUrl apisRoot);

    // A text as a Drive query string literal: quoted, with backslash and quote escaped.
    [[nodiscard]] static QString quote(const QString& value);

    // `cancelled` ends a wait before a retry (AuthorizedClient).
    QCoro::Task<Result<DriveFileList>> listFiles(DriveListQuery query, CancelCheck cancelled = {});
    // The first file the query lists, or none; a listed file without an id fails, naming `what` it was.
    QCoro::Task<Result<std::optional<DriveFile>>> findFirst(DriveListQuery query, QString what);
    // Writes the file's content into sink as it arrives; the result is the number of bytes written.
    QCoro::Task<Result<qint64>> downloadMedia(QString fileId, QIODevice* sink);
    QCoro::Task<Result<QByteArray>> getMedia(QString fileId);
    // The file's metadata, only the given fields ("id,version").
    QCoro::Task<Result<DriveFile>> getMetadata(QString fileId, QString fields);
    // `fields` (empty: Drive's default) selects what the answer's file resource holds.
    QCoro::Task<Result<DriveFile>> create(
        Json metadata, QByteArray media, QByteArray mediaType, QString fields = {});
    QCoro::Task<Result<DriveFile>> update(
        QString fileId, Json metadata, QByteArray media, QByteArray mediaType, QString fields = {});

    [[nodiscard]] const std::shared_ptr<AuthorizedClient>& client() const { return m_client; }

private:
    [[nodiscard]] QUrl filesUrl(const QString& fileId, const QByteArray& query) const;
    [[nodiscard]] QUrl uploadUrl(const QString& fileId, const QString& fields) const;
    QCoro::Task<Result<DriveFile>> sendMultipart(
        QByteArray verb, QUrl url, Json metadata, QByteArray media, QByteArray mediaType);

    std::shared_ptr<AuthorizedClient> m_client;
    QString m_root; // ends with '/'
};

} // namespace glimmora
