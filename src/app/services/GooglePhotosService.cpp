#include "GooglePhotosService.h"

#include "AuthorizedClient.h"
#include "CacheFiles.h"
#include "GoogleAuthService.h"
#include "IsoDateTime.h"
#include "platform/DebugLog.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>

namespace glimmora {

namespace {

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
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("/v1");
}

Result<std::optional<Json>> pickerSessionAnswer(const HttpResponse& response, const QString& prefix)
{
    using R = Result<std::optional<Json>>;
    if (!response.transportError.isEmpty())
        return R::failed(response.transportError);
    if (response.status < 200 || response.status > 299) {
        debugLog(QStringLiteral("%1: %2 - %3")
                     .arg(prefix)
                     .arg(response.status)
                     .arg(QString::fromUtf8(response.body)));
        return std::optional<Json>();
    }
    Json json = parseJson(response.body);
    if (!json.is_object())
        return R::failed(QStringLiteral("The Picker session answer is not a JSON object"));
    return std::optional<Json>(std::move(json));
}

namespace {

// A protobuf Duration in JSON: decimal seconds followed by "s" ("5s", "0.250s"); none otherwise.
std::optional<qint64> durationMs(const Json& session, const char* config, const char* member)
{
    const auto pollingConfig = session.find(config);
    if (pollingConfig == session.end() || !pollingConfig->is_object())
        return std::nullopt;
    const auto value = pollingConfig->find(member);
    if (value == pollingConfig->end() || !value->is_string())
        return std::nullopt;
    QString text = toQ(value->get<std::string>());
    if (!text.endsWith(u's'))
        return std::nullopt;
    text.chop(1);
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // NaN fails this too: Qt reads "nan" as a number, and NaN cast to an integer is undefined.
    if (!ok || !(seconds >= 0 && seconds <= 86400.0 * 365))
        return std::nullopt;
    return qint64(seconds * 1000.0);
}

QString textMember(const Json& object, const char* member)
{
    const auto value = object.find(member);
    return value != object.end() && value->is_string() ? toQ(value->get<std::string>()) : QString();
}

} // namespace

PickerSessionStatus pickerSessionStatus(const Json& session)
{
    PickerSessionStatus status;
    if (!session.is_object())
        return status;
    const auto set = session.find("mediaItemsSet");
    status.mediaItemsSet = set != session.end() && set->is_boolean() && set->get<bool>();
    if (const auto expire = parseIsoDateTime(textMember(session, "expireTime")))
        status.expireTimeMs = expire->value.toMSecsSinceEpoch();
    status.timeoutMs = durationMs(session, "pollingConfig", "timeoutIn");
    status.pollIntervalMs = durationMs(session, "pollingConfig", "pollInterval");
    return status;
}

Result<PickedPage> pickedPageFromJson(const QByteArray& body)
{
    const Json json = parseJson(body);
    if (!json.is_object())
        return Result<PickedPage>::failed(QStringLiteral("The media items answer is not a JSON object"));
    PickedPage page;
    if (const auto list = json.find("mediaItems"); list != json.end() && list->is_array()) {
        for (const Json& object : *list)
            page.items.append(PhotoMediaItem::fromJson(object));
    }
    if (const auto token = json.find("nextPageToken"); token != json.end() && token->is_string())
        page.nextPageToken = toQ(token->get<std::string>());
    return page;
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
    const R answer = pickerSessionAnswer(response, QStringLiteral("Error creating session"));
    if (!answer || !answer.value())
        co_return answer;
    const Json& json = *answer.value();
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
        listing.signedOut = true;
        co_return listing;
    }

    std::optional<QString> pageToken;
    do {
        const QUrl url = mediaItemsUrl(pickerBase(), sessionId, pageToken);
        const HttpResponse response = co_await client->get(url, nullptr, cancelled);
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
        pageToken = page->nextPageToken;
        listing.items.append(std::move(page).value().items);
    } while (pageToken);
    co_return listing;
}

QCoro::Task<std::optional<QString>> GooglePhotosService::downloadAndCachePhoto(PhotoMediaItem item)
{
    co_return (co_await fetchPhoto(std::move(item))).file;
}

QString GooglePhotosService::photoFileName(const PhotoMediaItem& item)
{
    return cacheFileName(item.id, item.filename);
}

QCoro::Task<std::optional<QString>> GooglePhotosService::downloadPhoto(PhotoMediaItem item, QString directory)
{
    co_return (co_await fetchPhoto(std::move(item), std::move(directory))).file;
}

QCoro::Task<PhotoDownload> GooglePhotosService::fetchPhoto(PhotoMediaItem item, QString directory)
{
    if (!item.baseUrl)
        co_return PhotoDownload {};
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
    if (isUsableCacheFile(filePath)) {
        noteCacheFileUsed(filePath);
        if (intoCache)
            trimPictureCache(filePath);
        co_return PhotoDownload {filePath};
    }

    const auto client = m_authService->authClient();
    if (!client)
        co_return PhotoDownload {};
    const QUrl url(*item.baseUrl + QStringLiteral("=w2560-h1440"), QUrl::StrictMode);
    if (!url.isValid()) {
        debugLog(QStringLiteral("Failed to download photo: the base address is not valid"));
        co_return PhotoDownload {};
    }
    const QString tempPath = temporaryCachePath(filePath);
    // Fetched whole, not streamed: only a 200 is the picture, and any other answer's body goes to the log.
    const HttpResponse response = co_await client->get(url);
    if (!response.transportError.isEmpty()) {
        debugLog(QStringLiteral("Failed to download photo: %1").arg(response.transportError));
        co_return PhotoDownload {};
    }
    if (response.status != 200) {
        debugLog(QStringLiteral("Failed downloading photo bytes: %1 - %2")
                     .arg(response.status)
                     .arg(QString::fromUtf8(response.body)));
        co_return PhotoDownload {std::nullopt, response.status == 403};
    }
    CacheDownload download(filePath, tempPath, QStringLiteral("Failed to download photo"));
    if (!download.open())
        co_return PhotoDownload {};
    const bool written = download.sink()->write(response.body) == response.body.size();
    const std::optional<QString> file = download.finish(written
            ? std::nullopt
            : std::optional<QString>(
                QStringLiteral("Failed to download photo: %1").arg(download.sink()->errorString())));
    if (file && intoCache)
        trimPictureCache(*file);
    co_return PhotoDownload {file};
}

} // namespace glimmora
