#pragma once

#include "AccountCodec.h"
#include "ServiceResult.h"
#include "services/IsoDateTime.h"

#include <functional>
#include <memory>
#include <optional>
#include <QByteArray>
#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QStringList>
#include <QUrl>

class QIODevice;
class QNetworkAccessManager;

namespace glimmora {

// The installed-application client and where it exchanges codes and refresh tokens.
struct TokenEndpoint
{
    QString clientId;
    QString clientSecret;
    QUrl tokenUrl;
};

// How a request that failed in passing (429, 500, 502, 503, 504, a dropped or timed-out connection) is sent
// again: after baseDelayMs, doubled at each retry, each delay drawn between 3/4 and 5/4 of that; after the
// answer's Retry-After instead when it has one. A Retry-After longer than maxRetryAfterMs is not waited
// for: the answer is the result.
struct RetryPolicy
{
    int maxRetries = 3;
    int baseDelayMs = 500;
    int maxRetryAfterMs = 30'000;
};

// Asked while a request waits to be sent again; true ends the wait and the request's answer is the last one.
using CancelCheck = std::function<bool()>;

// The wait a Retry-After header asks for (delta seconds or an HTTP date, against `now`); none when the
// header is absent or unreadable.
[[nodiscard]] std::optional<qint64> retryAfterMs(const QByteArray& header, const QDateTime& now);

// application/x-www-form-urlencoded and URL query text: every byte outside the unreserved set is escaped,
// so '+', '&' and '=' inside a value stay data.
[[nodiscard]] QByteArray encodeForm(const QList<std::pair<QString, QString>>& items);

// True for https, and for http to a loopback address; the only places a bearer token or secret may go.
[[nodiscard]] bool isSafeForCredentials(const QUrl& url);

// POSTs a grant to the token endpoint; the error text is Google's error code and description.
QCoro::Task<Result<TokenGrant>> requestToken(
    QNetworkAccessManager& nam, QUrl tokenUrl, QList<std::pair<QString, QString>> form);

// The HTTP client of the signed-in account: adds the bearer token to every request and, when it holds a
// refresh token, refreshes the access token through the token endpoint, one refresh at a time, shared by
// every request waiting for it: ahead of its expiry, and once when Google answers 401 (the request is then
// sent again, once). Redirects are followed by hand: the token goes only to the request's own origin.
// Transient failures are sent again as its RetryPolicy says; a POST only after a 429, since Google may
// have acted on one that failed otherwise (a backup created twice). A close or the caller's CancelCheck
// ends a wait between tries at once. Owned through shared pointers, so a request in flight keeps its client
// alive across a sign-out.
class AuthorizedClient : public QObject, public std::enable_shared_from_this<AuthorizedClient>
{
    Q_OBJECT

public:
    AuthorizedClient(OAuthCredentials credentials, std::optional<TokenEndpoint> refresher);
    ~AuthorizedClient() override;

    [[nodiscard]] const OAuthCredentials& credentials() const { return m_credentials; }
    [[nodiscard]] bool isClosed() const { return m_closed; }
    [[nodiscard]] int refreshCount() const { return m_refreshCount; }
    [[nodiscard]] const RetryPolicy& retryPolicy() const { return m_retryPolicy; }
    void setRetryPolicy(const RetryPolicy& policy) { m_retryPolicy = policy; }

    // Sends one request. With a sink, the body of a 2xx answer is written into it as it arrives
    // (and not kept in the response); a try that fails after writing part of it is sent again only when
    // the sink is a file that can be cut back.
    QCoro::Task<HttpResponse> send(QNetworkRequest request, QByteArray verb, QByteArray body = {},
        QIODevice* sink = nullptr, CancelCheck cancelled = {});
    QCoro::Task<HttpResponse> get(QUrl url, QIODevice* sink = nullptr, CancelCheck cancelled = {});

    // Aborts what is in flight; later requests fail without being sent.
    void close();

Q_SIGNALS:
    void refreshFinished();
    // Google refused the refresh token (invalid_grant), or the access token again right after a refresh:
    // nothing this client can do will work again. Emitted once; reason names no token.
    void authorizationLost(const QString& reason);

private:
    // One exchange, redirects included; `token` is the access token its last hop carried (empty: none).
    struct Exchange
    {
        HttpResponse response;
        QString token;
        bool written = false; // writing into the sink failed: trying again cannot help
    };

    QCoro::Task<HttpResponse> sendOnce(
        QNetworkRequest request, QByteArray verb, QByteArray body, QIODevice* sink, bool* transient);
    // False when the wait was ended by a close or by `cancelled`.
    QCoro::Task<bool> waitBeforeRetry(qint64 delayMs, CancelCheck cancelled);
    QCoro::Task<void> ensureFreshToken();
    QCoro::Task<void> renewAccessToken();
    QCoro::Task<Exchange> transfer(
        QNetworkRequest request, QByteArray verb, QByteArray body, QIODevice* sink);
    [[nodiscard]] bool canRefresh() const;
    [[nodiscard]] bool needsRefresh() const;
    void loseAuthorization(const QString& reason);

    OAuthCredentials m_credentials;
    std::optional<TokenEndpoint> m_refresher;
    std::unique_ptr<QNetworkAccessManager> m_nam;
    RetryPolicy m_retryPolicy;
    bool m_refreshing = false;
    bool m_closed = false;
    bool m_lost = false;
    int m_refreshCount = 0;
};

// A Retry-After value (delta seconds or an HTTP date) in seconds from `now`; none when it reads as neither.
[[nodiscard]] std::optional<int> retryAfterSeconds(const QByteArray& value, const QDateTime& now);

// Common network reply handling for every Google client.
[[nodiscard]] HttpResponse responseFrom(QNetworkReply& reply);

} // namespace glimmora
