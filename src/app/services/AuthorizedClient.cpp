#include "AuthorizedClient.h"

#include "platform/DebugLog.h"
#include "platform/Json.h"

#include <algorithm>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>
#include <QElapsedTimer>
#include <QFileDevice>
#include <QHostAddress>
#include <QIODevice>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRandomGenerator>

namespace glimmora {

namespace {

// A stalled connection fails instead of hanging a reload for ever.
constexpr int kTransferTimeoutMs = 60'000;
// Refresh a little ahead, so a token does not expire between the check and Google's.
constexpr qint64 kRefreshLeadMs = 60'000;
constexpr int kMaxRedirects = 5;
// How often a wait between tries looks at the close and the caller's cancel.
constexpr qint64 kRetryWaitSliceMs = 20;

// Google's answers for "not now": rate limited, or a server that failed in passing.
bool isPassingStatus(int status)
{
    return status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

struct ReplyDeleter
{
    void operator()(QNetworkReply* reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    // 1..199: connection and proxy level. Content and server errors come with an HTTP status and are
    // answers; so is ProtocolInvalidOperationError, Qt's name for a 400.
    return (code >= 1 && code <= 199) || error == QNetworkReply::ProtocolUnknownError
        || error == QNetworkReply::ProtocolFailure;
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const int defaultPort = a.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80;
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort) == b.port(defaultPort);
}

// The address a 3xx answer sends the request on to; empty for any other answer.
QUrl redirectTarget(const QNetworkReply& reply, const HttpResponse& response)
{
    const int status = response.status;
    if (!response.transportError.isEmpty()
        || !(status == 301 || status == 302 || status == 303 || status == 307 || status == 308))
        return {};
    const QByteArray location = reply.rawHeader(QByteArrayLiteral("Location"));
    if (location.isEmpty())
        return {};
    const QUrl target = reply.url().resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
    return target.isValid() ? target : QUrl();
}

std::unique_ptr<QNetworkAccessManager> makeNetworkAccessManager()
{
    auto nam = std::make_unique<QNetworkAccessManager>();
    nam->setTransferTimeout(kTransferTimeoutMs);
    return nam;
}

// Built outside the coroutine: GCC 12 miscompiles braced lists of string literals inside one.
QList<std::pair<QString, QString>> refreshForm(const TokenEndpoint& endpoint, const QString& refreshToken)
{
    return {{QStringLiteral("client_id"), endpoint.clientId},
        {QStringLiteral("client_secret"), endpoint.clientSecret},
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), refreshToken}};
}

} // namespace

std::optional<qint64> retryAfterMs(const QByteArray& header, const QDateTime& now)
{
    const QByteArray text = header.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const qint64 seconds = text.toLongLong(&isNumber);
    if (isNumber)
        return seconds < 0 ? std::nullopt
                           : std::optional<qint64>(std::min<qint64>(seconds, 1'000'000'000) * 1000);
    // An HTTP date, as "Wed, 21 Oct 2026 07:28:00 GMT".
    QDateTime date = QLocale::c().toDateTime(
        QString::fromLatin1(text), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!date.isValid())
        return std::nullopt;
    date.setTimeSpec(Qt::UTC);
    return std::max<qint64>(0, now.msecsTo(date));
}

QByteArray encodeForm(const QList<std::pair<QString, QString>>& items)
{
    QByteArray out;
    for (const auto& [key, value] : items) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

bool isSafeForCredentials(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    if (scheme != u"http")
        return false;
    const QString host = url.host().toLower();
    if (host == u"localhost")
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<int> retryAfterSeconds(const QByteArray& value, const QDateTime& now)
{
    // A day at most: a larger wait is no advice a running slideshow can use.
    constexpr qint64 kMaxSecs = 24 * 3600;
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const qint64 secs = text.toLongLong(&isNumber);
    if (isNumber)
        return secs < 0 ? std::nullopt : std::optional<int>(int(std::min(secs, kMaxSecs)));
    // An HTTP date: "Wed, 21 Oct 2015 07:28:00 GMT".
    QString date = QString::fromLatin1(text);
    if (date.endsWith(QLatin1String(" GMT")))
        date.chop(4);
    QDateTime when = QLocale::c().toDateTime(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
    when.setTimeSpec(Qt::UTC);
    if (!when.isValid())
        return std::nullopt;
    return int(std::clamp(now.secsTo(when), qint64(0), kMaxSecs));
}

HttpResponse responseFrom(QNetworkReply& reply)
{
    HttpResponse response;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    response.status = status.isValid() ? status.toInt() : 0;
    response.contentType = reply.header(QNetworkRequest::ContentTypeHeader).toByteArray();
    response.retryAfter = reply.rawHeader(QByteArrayLiteral("Retry-After"));
    response.body = reply.readAll();
    response.retryAfterSecs = retryAfterSeconds(
        reply.rawHeader(QByteArrayLiteral("Retry-After")), QDateTime::currentDateTimeUtc());
    if (!status.isValid() || isTransportError(reply.error()))
        response.transportError
            = reply.errorString().isEmpty() ? QStringLiteral("No answer") : reply.errorString();
    return response;
}

QCoro::Task<Result<TokenGrant>> requestToken(
    QNetworkAccessManager& nam, QUrl tokenUrl, QList<std::pair<QString, QString>> form)
{
    if (!isSafeForCredentials(tokenUrl))
        co_return Result<TokenGrant>::failed(
            QStringLiteral("Refusing to send credentials without TLS to %1").arg(tokenUrl.host()));
    QNetworkRequest request(tokenUrl);
    // The form carries the client secret and a code or refresh token: never sent on elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    ReplyPtr reply(nam.post(request, encodeForm(form)));
    co_await reply.get();
    const HttpResponse response = responseFrom(*reply);
    if (!response.transportError.isEmpty())
        co_return Result<TokenGrant>::failed(response.transportError);

    co_return tokenGrantFromAnswer(response);
}

AuthorizedClient::AuthorizedClient(OAuthCredentials credentials, std::optional<TokenEndpoint> refresher)
    : m_credentials(std::move(credentials))
    , m_refresher(std::move(refresher))
    , m_nam(makeNetworkAccessManager())
{ }

AuthorizedClient::~AuthorizedClient() = default;

void AuthorizedClient::close()
{
    m_closed = true;
    const auto replies = m_nam->findChildren<QNetworkReply*>();
    for (QNetworkReply* reply : replies)
        reply->abort();
}

bool AuthorizedClient::canRefresh() const
{
    return m_refresher && m_credentials.refreshToken && !m_lost;
}

bool AuthorizedClient::needsRefresh() const
{
    if (!canRefresh())
        return false;
    return currentMicrosecondsSinceEpoch() / 1000
        >= m_credentials.expiry.toMicrosecondsSinceEpoch() / 1000 - kRefreshLeadMs;
}

void AuthorizedClient::loseAuthorization(const QString& reason)
{
    if (m_lost)
        return;
    m_lost = true;
    Q_EMIT authorizationLost(reason);
}

QCoro::Task<void> AuthorizedClient::ensureFreshToken()
{
    if (needsRefresh())
        co_await renewAccessToken();
}

QCoro::Task<void> AuthorizedClient::renewAccessToken()
{
    if (m_refreshing) {
        // One refresh at a time: later requests wait for the one in flight and use its token.
        co_await qCoro(this, &AuthorizedClient::refreshFinished);
        co_return;
    }
    m_refreshing = true;
    ++m_refreshCount;
    const Result<TokenGrant> grant = co_await requestToken(
        *m_nam, m_refresher->tokenUrl, refreshForm(*m_refresher, *m_credentials.refreshToken));
    if (grant) {
        m_credentials.accessToken = grant->accessToken;
        m_credentials.tokenType = grant->tokenType;
        const qint64 expiresUs = currentMicrosecondsSinceEpoch() + grant->expiresIn * 1'000'000;
        m_credentials.expiry
            = IsoDateTime {QDateTime::fromMSecsSinceEpoch(expiresUs / 1000, Qt::UTC), int(expiresUs % 1000)};
        // Google rarely sends a new refresh token; the old one stays valid when it does not.
        if (grant->refreshToken)
            m_credentials.refreshToken = grant->refreshToken;
    } else if (const QString& error = grant.error().message;
               error == u"invalid_grant" || error.startsWith(u"invalid_grant:")) {
        // Revoked or expired for good; asking again cannot help.
        loseAuthorization(QStringLiteral("the refresh token was refused (%1)").arg(error));
    } else {
        // A passing failure: the request goes out with the old token and fails where it is reported.
        debugLog(QStringLiteral("Token refresh failed: %1").arg(error));
    }
    m_refreshing = false;
    Q_EMIT refreshFinished();
}

QCoro::Task<HttpResponse> AuthorizedClient::get(QUrl url, QIODevice* sink, CancelCheck cancelled)
{
    co_return co_await send(QNetworkRequest(url), QByteArrayLiteral("GET"), {}, sink, std::move(cancelled));
}

QCoro::Task<HttpResponse> AuthorizedClient::send(
    QNetworkRequest request, QByteArray verb, QByteArray body, QIODevice* sink, CancelCheck cancelled)
{
    // A sign-out on a refused token may drop the last other owner while this request still runs.
    const auto self = weak_from_this().lock();
    const qint64 sinkStart = sink ? sink->pos() : 0;
    for (int retry = 0;; ++retry) {
        bool transient = false;
        HttpResponse response = co_await sendOnce(request, verb, body, sink, &transient);
        if (!transient || retry >= m_retryPolicy.maxRetries || m_closed || m_lost)
            co_return response;
        const bool answered = response.transportError.isEmpty();
        // Google may have acted on a POST whose answer failed; a 429 says it did not.
        if (verb == "POST" && !(answered && response.status == 429))
            co_return response;
        const qint64 base = qint64(m_retryPolicy.baseDelayMs) << retry;
        qint64 delayMs = base * 3 / 4 + qint64(QRandomGenerator::global()->bounded(double(base) / 2));
        if (answered && !response.retryAfter.isEmpty()) {
            if (const auto after = retryAfterMs(response.retryAfter, QDateTime::currentDateTimeUtc())) {
                if (*after > m_retryPolicy.maxRetryAfterMs) {
                    debugLog(QStringLiteral("Google asks to wait %1 s before %2 again; not waiting")
                                 .arg(*after / 1000)
                                 .arg(request.url().path()));
                    co_return response;
                }
                delayMs = *after;
            }
        }
        if (sink && sink->pos() != sinkStart) {
            // Part of a failed try is in the sink: only a file is cut back to where the request began.
            auto* file = qobject_cast<QFileDevice*>(sink);
            if (!file || !file->resize(sinkStart) || !file->seek(sinkStart))
                co_return response;
        }
        debugLog(QStringLiteral("Google request %1 failed in passing (%2); trying again in %3 ms")
                     .arg(request.url().path(),
                         answered ? QString::number(response.status) : response.transportError)
                     .arg(delayMs));
        if (!co_await waitBeforeRetry(delayMs, cancelled))
            co_return response;
    }
}

QCoro::Task<bool> AuthorizedClient::waitBeforeRetry(qint64 delayMs, CancelCheck cancelled)
{
    QElapsedTimer clock;
    clock.start();
    while (true) {
        if (m_closed || m_lost || (cancelled && cancelled()))
            co_return false;
        const qint64 left = delayMs - clock.elapsed();
        if (left <= 0)
            co_return true;
        co_await QCoro::sleepFor(std::chrono::milliseconds(std::min(left, kRetryWaitSliceMs)));
    }
}

QCoro::Task<HttpResponse> AuthorizedClient::sendOnce(
    QNetworkRequest request, QByteArray verb, QByteArray body, QIODevice* sink, bool* transient)
{
    HttpResponse refused;
    const auto closedText = [this] {
        return m_lost ? QStringLiteral("Google no longer accepts the account's tokens")
                      : QStringLiteral("The Google client is closed");
    };
    if (m_closed) {
        refused.transportError = closedText();
        co_return refused;
    }
    if (!isSafeForCredentials(request.url())) {
        refused.transportError
            = QStringLiteral("Refusing to send the access token without TLS to %1").arg(request.url().host());
        co_return refused;
    }
    co_await ensureFreshToken();
    if (m_closed || m_lost) {
        refused.transportError = closedText();
        co_return refused;
    }

    const auto rejected = [](const Exchange& exchange) {
        return !exchange.token.isEmpty() && exchange.response.transportError.isEmpty()
            && exchange.response.status == 401;
    };
    const auto passing = [](const Exchange& exchange) {
        return !exchange.written
            && (!exchange.response.transportError.isEmpty() || isPassingStatus(exchange.response.status));
    };
    Exchange first = co_await transfer(request, verb, body, sink);
    if (!rejected(first) || !canRefresh() || m_closed) {
        *transient = passing(first);
        co_return first.response;
    }

    // Google rejected a token it had not yet let expire (revoked, clock skew): as Google's own clients do,
    // refresh once and send once more. A request that finds the token already renewed only resends.
    if (m_credentials.accessToken == first.token)
        co_await renewAccessToken();
    if (m_closed || m_lost || m_credentials.accessToken == first.token)
        co_return first.response;
    Exchange second = co_await transfer(request, verb, body, sink);
    if (rejected(second) && !m_closed)
        loseAuthorization(QStringLiteral("the access token was refused again right after a refresh"));
    *transient = passing(second);
    co_return second.response;
}

QCoro::Task<AuthorizedClient::Exchange> AuthorizedClient::transfer(
    QNetworkRequest request, QByteArray verb, QByteArray body, QIODevice* sink)
{
    const QUrl origin = request.url();
    Exchange exchange;
    exchange.token = m_credentials.accessToken;
    const QByteArray authorization
        = m_credentials.tokenType.toUtf8() + ' ' + m_credentials.accessToken.toUtf8();

    for (int hop = 0;; ++hop) {
        if (!exchange.token.isEmpty())
            request.setRawHeader(QByteArrayLiteral("Authorization"), authorization);
        // Qt would follow a redirect to any host with every header, the token included.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        ReplyPtr reply(body.isEmpty() && (verb == "GET" || verb == "DELETE")
                ? m_nam->sendCustomRequest(request, verb)
                : m_nam->sendCustomRequest(request, verb, body));
        const auto sinkError = std::make_shared<QString>();
        if (sink) {
            QNetworkReply* raw = reply.get();
            QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, sink, sinkError] {
                const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (status < 200 || status > 299 || !sinkError->isEmpty())
                    return; // an error answer stays in the reply for the caller's message
                const QByteArray chunk = raw->readAll();
                if (sink->write(chunk) != chunk.size()) {
                    *sinkError = sink->errorString();
                    raw->abort();
                }
            });
        }
        co_await reply.get();
        HttpResponse response = responseFrom(*reply);
        if (sink && response.isSuccess() && !response.body.isEmpty() && sinkError->isEmpty()) {
            if (sink->write(response.body) != response.body.size())
                *sinkError = sink->errorString();
            response.body.clear();
        }
        if (!sinkError->isEmpty()) {
            response.transportError = QStringLiteral("Writing the download failed: %1").arg(*sinkError);
            exchange.written = true;
        }

        const QUrl target = redirectTarget(*reply, response);
        if (target.isEmpty() || hop >= kMaxRedirects || !isSafeForCredentials(target)) {
            exchange.response = std::move(response);
            co_return exchange;
        }
        // Another origin gets the request without the token, as browsers and curl do.
        if (!sameOrigin(origin, target))
            exchange.token.clear();
        if (response.status == 303
            || ((response.status == 301 || response.status == 302) && verb == "POST")) {
            verb = QByteArrayLiteral("GET");
            body.clear();
        }
        QNetworkRequest next(target);
        for (const QByteArray& name : request.rawHeaderList()) {
            if (name.compare("Authorization", Qt::CaseInsensitive) != 0)
                next.setRawHeader(name, request.rawHeader(name));
        }
        request = next;
    }
}

} // namespace glimmora
