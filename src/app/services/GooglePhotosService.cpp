/*
 * Runs the picking round trip over HTTP: create a session, open its page in the browser, read its
 * state, list what was picked and fetch the pictures. Listed items carry the base address that the
 * download step extends and requests. Each coroutine that sends a request holds its own shared
 * pointer to the client while suspended, so a sign-out meanwhile cannot destroy the client under
 * it. The plainer list and download calls only narrow the results of listPickedSession and
 * fetchPhoto.
 */
#include "GooglePhotosService.h"

#include "AuthorizedClient.h"
#include "CacheFiles.h"
#include "GoogleAuthService.h"
#include "IsoDateTime.h"
#include "PictureDownload.h"
#include "platform/DebugLog.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>

namespace glimmora {

namespace {

// Bounds one answer, not the listing: 250 picked items need at least three requests.
constexpr int kPageSize = 100;

// Outside the coroutine: GCC 12 miscompiles braced lists of string literals inside one. Both values are
// percent-encoded, so a session id or token can never add parameters of its own.
QUrl mediaItemsUrl(const QString& base, const QString& sessionId, const std::optional<QString>& pageToken)
{
    QList<std::pair<QString, QString>> query {
        {QStringLiteral("sessionId"), sessionId}, {QStringLiteral("pageSize"), QString::number(kPageSize)}};
    if (pageToken)
        query.append({QStringLiteral("pageToken"), *pageToken});
    return QUrl(
        base + QStringLiteral("/mediaItems?") + QString::fromLatin1(encodeForm(query)), QUrl::StrictMode);
}

} // namespace

GooglePhotosService::GooglePhotosService(GoogleAuthService* authService, QObject* parent)
    : QObject(parent)
    , m_authService(authService)
{ }

QString GooglePhotosService::pickerBase() const
{
    QString base = m_authService->installation().photosPickerBase.toString(QUrl::FullyEncoded);
    // The version path brings its own slash, so a configured base ending in "/" or "//" gives the
    // same result as one without.
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("/v1");
}

QCoro::Task<Result<std::optional<Json>>> GooglePhotosService::createPickerSession()
{
    using R = Result<std::optional<Json>>;
    const auto client = m_authService->authClient();
    if (!client)
        co_return R::raised(QStringLiteral("Nincs bejelentkezve Google fiókba!"));

    QNetworkRequest request(QUrl(pickerBase() + QStringLiteral("/sessions"), QUrl::StrictMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const HttpResponse response
        = co_await client->send(request, QByteArrayLiteral("POST"), QByteArrayLiteral("{}"));
    // Three outcomes: an error, a success holding none, or a success holding the object. The first
    // two go back unchanged, which makes the double dereference below valid.
    const R answer = pickerSessionAnswer(response, QStringLiteral("Error creating session"));
    if (!answer || !answer.value())
        co_return answer;
    const Json& json = *answer.value();
    // Read only for the log; the type check matters because get<std::string>() throws on a value
    // that is not a string.
    const QString id
        = json.contains("id") && json["id"].is_string() ? toQ(json["id"].get<std::string>()) : QString();
    debugLog(QStringLiteral("Created Photos Picker session: %1").arg(id));
    co_return std::optional<Json>(json);
}

QCoro::Task<Result<std::optional<Json>>> GooglePhotosService::getPickerSession(QString sessionId)
{
    using R = Result<std::optional<Json>>;
    const auto client = m_authService->authClient();
    if (!client)
        co_return R::raised(QStringLiteral("Nincs bejelentkezve Google fiókba!"));

    // One path segment: an id cannot reach another resource.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(sessionId));
    const HttpResponse response
        = co_await client->get(QUrl(pickerBase() + QStringLiteral("/sessions/") + segment, QUrl::StrictMode));
    co_return pickerSessionAnswer(response, QStringLiteral("Error getting session"));
}

bool GooglePhotosService::launchPicker(const QString& pickerUri)
{
    const QUrl url(pickerUri, QUrl::StrictMode);
    UrlLauncher& launcher = Platform::instance().urlLauncher();
    // Google's answer names a web page; never a local file.
    const QString scheme = url.scheme().toLower();
    // The scheme is tested before the launcher is asked, so an empty, malformed or file address
    // does not get that far.
    if (!url.isValid() || !(scheme == u"https" || scheme == u"http") || !launcher.canLaunch(url))
        return false;
    return launcher.launch(url);
}

QCoro::Task<Result<QList<PhotoMediaItem>>> GooglePhotosService::listPickedMediaItems(QString sessionId)
{
    Result<PickedListing> listing = co_await listPickedSession(std::move(sessionId));
    if (!listing)
        co_return listing.error();
    co_return std::move(listing).value().items;
}

QCoro::Task<Result<PickedListing>> GooglePhotosService::listPickedSession(
    QString sessionId, CancelCheck cancelled)
{
    using R = Result<PickedListing>;
    const auto client = m_authService->authClient();
    PickedListing listing;
    if (!client) {
        // A missing sign-in is a successful result with a flag here, while the session calls above
        // report it as an error.
        listing.signedOut = true;
        co_return listing;
    }

    std::optional<QString> pageToken;
    // Runs at least once, since the first request has no token, and ends at the first page that
    // names no successor.
    do {
        const QUrl url = mediaItemsUrl(pickerBase(), sessionId, pageToken);
        const HttpResponse response = co_await client->get(url, nullptr, cancelled);
        // A transport error discards the pages gathered so far, whereas a refusal keeps them:
        // answers of 200, 200 and 403 return two pages of items with refusedStatus 403.
        if (!response.transportError.isEmpty())
            co_return R::failed(response.transportError);
        if (response.status != 200) {
            debugLog(QStringLiteral("Error fetching media items: %1").arg(QString::fromUtf8(response.body)));
            listing.refusedStatus = response.status;
            co_return listing;
        }
        Result<PickedPage> page = pickedPageFromJson(response.body);
        if (!page)
            co_return page.error();
        // Taken before the items, because the next line gives the page up as an rvalue.
        pageToken = page->nextPageToken;
        listing.items.append(std::move(page).value().items);
    } while (pageToken);
    co_return listing;
}

QCoro::Task<std::optional<QString>> GooglePhotosService::downloadAndCachePhoto(PhotoMediaItem item)
{
    co_return (co_await fetchPhoto(std::move(item))).file;
}

QCoro::Task<std::optional<QString>> GooglePhotosService::downloadPhoto(PhotoMediaItem item, QString directory)
{
    // An empty directory would mean the cache folder here too, as fetchPhoto reads it that way.
    co_return (co_await fetchPhoto(std::move(item), std::move(directory))).file;
}

namespace {

// Gives nothing on success and the error otherwise. The client and address are held by value
// across the suspension, but sink is borrowed and must outlive the task.
QCoro::Task<std::optional<ServiceError>> writePhotoBytes(
    std::shared_ptr<AuthorizedClient> client, QUrl url, QIODevice* sink)
{
    // Fetched whole, not streamed: only a 200 is the picture, and any other answer's body goes to the log.
    const HttpResponse response = co_await client->get(url);
    if (!response.transportError.isEmpty())
        co_return ServiceError {QStringLiteral("Failed to download photo: %1").arg(response.transportError)};
    if (response.status != 200) {
        co_return ServiceError {QStringLiteral("Failed downloading photo bytes: %1 - %2")
                                    .arg(response.status)
                                    .arg(QString::fromUtf8(response.body)),
            false, response.status};
    }
    // QIODevice::write returns -1 or a smaller count when it falls short, so anything but the full
    // size is an error.
    if (sink->write(response.body) != response.body.size())
        co_return ServiceError {QStringLiteral("Failed to download photo: %1").arg(sink->errorString())};
    co_return std::nullopt;
}

} // namespace

QCoro::Task<PhotoDownload> GooglePhotosService::fetchPhoto(PhotoMediaItem item, QString directory)
{
    if (!item.baseUrl)
        co_return PhotoDownload {};
    // Decided before directory is overwritten with the cache path, since downloadPicture is told
    // it later.
    const bool intoCache = directory.isEmpty();
    if (intoCache) {
        QString error;
        const auto cache = cacheDirectory(QStringLiteral("glimmora_photos_cache"), &error);
        if (!cache) {
            debugLog(QStringLiteral("Failed to download photo: %1").arg(error));
            co_return PhotoDownload {};
        }
        directory = *cache;
    }
    const QString filePath = QDir(directory).filePath(photoFileName(item));
    // Looked up before the client, so a photo already on disk is delivered even when nobody is
    // signed in.
    if (const std::optional<QString> cached = reuseCacheFile(filePath))
        co_return PhotoDownload {cached};

    const auto client = m_authService->authClient();
    if (!client)
        co_return PhotoDownload {};
    const QUrl url(*item.baseUrl + QStringLiteral("=w2560-h1440"), QUrl::StrictMode);
    if (!url.isValid()) {
        debugLog(QStringLiteral("Failed to download photo: the base address is not valid"));
        co_return PhotoDownload {};
    }
    const PictureWriter write = std::bind_front(writePhotoBytes, client, url);
    const PictureDownload got
        = co_await downloadPicture(filePath, QStringLiteral("Failed to download photo"), intoCache, write);
    // writePhotoBytes puts the HTTP status in its error for this test: a 403 marks the address as
    // expired, while a 404, for example, leaves the flag false.
    co_return PhotoDownload {got.file, got.refused && got.refused->status == 403};
}

} // namespace glimmora
