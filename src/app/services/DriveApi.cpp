/*
 * Builds Drive v3 requests, sends them through the authorised client and turns the answers into
 * results. The public calls make their URL with filesUrl or uploadUrl; create and update share
 * sendMultipart, and findFirst builds on listFiles. A failed answer becomes an error whose text
 * comes from driveErrorText, and a good one is decoded by the list codec or passed on as bytes.
 * The coroutines that call the client first copy its shared pointer into their own frame, which
 * keeps it alive while they are suspended, even if this object goes away.
 */
#include "DriveApi.h"

#include "AuthorizedClient.h"

#include <QIODevice>
#include <QRandomGenerator>

namespace glimmora {

namespace {

QByteArray fieldsQuery(const QString& fields)
{
    return encodeForm({{QStringLiteral("fields"), fields}});
}

// Outside the coroutine: GCC 12 miscompiles braced lists of string literals inside one.
QList<std::pair<QString, QString>> listParameters(const DriveListQuery& query)
{
    QList<std::pair<QString, QString>> items {{QStringLiteral("q"), query.q}};
    if (query.spaces)
        items.append({QStringLiteral("spaces"), *query.spaces});
    if (query.fields)
        items.append({QStringLiteral("fields"), *query.fields});
    if (query.pageSize)
        items.append({QStringLiteral("pageSize"), QString::number(*query.pageSize)});
    if (query.pageToken)
        items.append({QStringLiteral("pageToken"), *query.pageToken});
    return items;
}

} // namespace

DriveApi::DriveApi(std::shared_ptr<AuthorizedClient> client, QUrl apisRoot)
    : m_client(std::move(client))
    , m_root(apisRoot.toString(QUrl::FullyEncoded))
{
    // The paths are appended without a leading slash, so the root has to end with one.
    if (!m_root.endsWith(u'/'))
        m_root += u'/';
}

QString DriveApi::quote(const QString& value)
{
    // Backslashes first, or the quotes' own escapes would be doubled.
    QString escaped = value;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + escaped + u'\'';
}

// A null id addresses the collection and any other id one file: id "abc" with the query
// "alt=media" gives "drive/v3/files/abc?alt=media" after the root. Percent-encoding also covers
// '/', so an id stays a single path segment. The text is fully encoded by then, hence the strict
// parsing.
QUrl DriveApi::filesUrl(const QString& fileId, const QByteArray& query) const
{
    QString text = m_root + QStringLiteral("drive/v3/files");
    if (!fileId.isNull())
        text += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(fileId));
    if (!query.isEmpty())
        text += u'?' + QString::fromLatin1(query);
    return QUrl(text, QUrl::StrictMode);
}

QUrl DriveApi::uploadUrl(const QString& fileId, const QString& fields) const
{
    QString text = m_root + QStringLiteral("upload/drive/v3/files");
    if (!fileId.isNull())
        text += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(fileId));
    text += QStringLiteral("?uploadType=multipart");
    if (!fields.isEmpty())
        text += u'&' + QString::fromLatin1(fieldsQuery(fields));
    return QUrl(text, QUrl::StrictMode);
}

QCoro::Task<Result<DriveFileList>> DriveApi::listFiles(DriveListQuery query, CancelCheck cancelled)
{
    const auto client = m_client;
    const HttpResponse response = co_await client->get(
        filesUrl(QString(), encodeForm(listParameters(query))), nullptr, std::move(cancelled));
    // A transport error counts as a failure even beside status 200, since the body may then be cut
    // short.
    if (response.status != 200 || !response.transportError.isEmpty())
        co_return Result<DriveFileList>::failed(driveErrorText(response));
    co_return driveFileListFromJson(response.body);
}

// There are three outcomes to tell apart: an error, a success holding no file, and a success
// holding a file whose id is present and not empty. Callers may therefore dereference the id of a
// found file.
QCoro::Task<Result<std::optional<DriveFile>>> DriveApi::findFirst(DriveListQuery query, QString what)
{
    auto list = co_await listFiles(std::move(query));
    if (!list)
        co_return list.error();
    if (list->files.isEmpty())
        co_return std::optional<DriveFile>();
    const DriveFile& first = list->files.first();
    if (!first.id || first.id->isEmpty())
        co_return Result<std::optional<DriveFile>>::failed(
            QStringLiteral("Drive listed the %1 without an id").arg(what));
    co_return std::optional<DriveFile>(first);
}

QCoro::Task<Result<qint64>> DriveApi::downloadMedia(QString fileId, QIODevice* sink)
{
    const auto client = m_client;
    // The sink may already hold data, so the count is a difference: starting at 100 and ending at
    // 150 gives 50. The sink is a plain pointer and must stay valid until the task ends; after a
    // failure, this method does not take back bytes already written.
    const qint64 before = sink->pos();
    const HttpResponse response
        = co_await client->get(filesUrl(fileId, QByteArrayLiteral("alt=media")), sink);
    if (!response.isSuccess()) // with the status, so a caller can tell a missing file from a busy Google
        co_return Result<qint64>(ServiceError {driveErrorText(response), false,
            response.transportError.isEmpty() ? response.status : 0, response.retryAfterSecs});
    co_return sink->pos() - before;
}

QCoro::Task<Result<QByteArray>> DriveApi::getMedia(QString fileId)
{
    const auto client = m_client;
    const HttpResponse response = co_await client->get(filesUrl(fileId, QByteArrayLiteral("alt=media")));
    // Unlike downloadMedia, this holds the whole content in memory, which suits small files.
    if (!response.isSuccess())
        co_return Result<QByteArray>::failed(driveErrorText(response));
    co_return response.body;
}

QCoro::Task<Result<DriveFile>> DriveApi::getMetadata(QString fileId, QString fields)
{
    const auto client = m_client;
    const HttpResponse response = co_await client->get(filesUrl(fileId, fieldsQuery(fields)));
    // The status is passed on as 0 when the transport failed, so that a caller does not act on the
    // status of a broken answer.
    if (!response.isSuccess())
        co_return Result<DriveFile>(ServiceError {driveErrorText(response), false,
            response.transportError.isEmpty() ? response.status : 0, response.retryAfterSecs});
    const Json json = parseJson(response.body);
    // Without this check a body that is not an object would come back as a success with an empty
    // DriveFile.
    if (!json.is_object())
        co_return Result<DriveFile>::failed(QStringLiteral("Drive answer is not a JSON object"));
    co_return driveFileFromJson(json);
}

QCoro::Task<Result<DriveFile>> DriveApi::create(
    Json metadata, QByteArray media, QByteArray mediaType, QString fields)
{
    co_return co_await sendMultipart(QByteArrayLiteral("POST"), uploadUrl(QString(), fields),
        std::move(metadata), std::move(media), std::move(mediaType));
}

QCoro::Task<Result<DriveFile>> DriveApi::update(
    QString fileId, Json metadata, QByteArray media, QByteArray mediaType, QString fields)
{
    // Drive updates are PATCH; PUT is only for later chunks of a resumable upload.
    co_return co_await sendMultipart(QByteArrayLiteral("PATCH"), uploadUrl(fileId, fields),
        std::move(metadata), std::move(media), std::move(mediaType));
}

QCoro::Task<Result<DriveFile>> DriveApi::sendMultipart(
    QByteArray verb, QUrl url, Json metadata, QByteArray media, QByteArray mediaType)
{
    // The boundary must not occur inside the content, or the body would be split there; 64 random
    // bits make that very unlikely.
    const QByteArray boundary
        = "glimmora_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    // Null metadata would be dumped as "null", which is no file resource, so an empty object is
    // sent instead.
    const std::string metadataText = metadata.is_null() ? std::string("{}") : metadata.dump();
    QByteArray body;
    // The metadata part has to come before the media part. In each part the blank line ends the
    // headers, and the line break before the next boundary belongs to the boundary, so it adds
    // nothing to the stored content.
    body += "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n";
    body += QByteArray::fromStdString(metadataText) + "\r\n";
    body += "--" + boundary + "\r\nContent-Type: " + mediaType + "\r\n\r\n";
    body += media + "\r\n";
    // The two dashes after the boundary mark the end of the whole body.
    body += "--" + boundary + "--\r\n";

    QNetworkRequest request(url);
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QByteArray("multipart/related; boundary=" + boundary));
    const auto client = m_client;
    const HttpResponse response = co_await client->send(request, verb, body);
    if (!response.isSuccess())
        co_return Result<DriveFile>::failed(driveErrorText(response));
    const Json json = parseJson(response.body);
    if (!json.is_object())
        co_return Result<DriveFile>::failed(QStringLiteral("Drive answer is not a JSON object"));
    co_return driveFileFromJson(json);
}

} // namespace glimmora
