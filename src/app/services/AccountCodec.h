#pragma once

#include "ServiceResult.h"
#include "services/IsoDateTime.h"

#include <optional>
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace glimmora {

// The credentials of a signed-in account, as the credential file holds them.
struct OAuthCredentials
{
    QString tokenType = QStringLiteral("Bearer");
    QString accessToken;
    IsoDateTime expiry; // UTC
    std::optional<QString> refreshToken;
    QStringList scopes;
};

// What the token endpoint handed out.
struct TokenGrant
{
    QString accessToken;
    QString tokenType;
    qint64 expiresIn = 0;
    std::optional<QString> refreshToken;
    QString scope;
};

// One answer. `transportError` is set when no complete HTTP answer arrived (refused, dropped, truncated,
// timed out, or the request was not sent at all); `status` and `body` are then not to be trusted.
struct HttpResponse
{
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray retryAfter; // the Retry-After header, as sent
    QString transportError;
    // The answer's Retry-After, in seconds from its arrival.
    std::optional<int> retryAfterSecs;

    [[nodiscard]] bool isSuccess() const
    {
        return transportError.isEmpty() && status >= 200 && status <= 299;
    }
};

// The time seconds from now, in UTC to the microsecond.
[[nodiscard]] IsoDateTime utcInSeconds(qint64 seconds);

// What the account asks Google for, in the order they are asked for.
[[nodiscard]] const QStringList& googleScopes();

// The credential file's text (or a bare access token); none with the reason in error otherwise. The error
// never quotes the text.
[[nodiscard]] std::optional<OAuthCredentials> credentialsFromText(const QString& input, QString* error);

// The token endpoint's answer read; its lifetime is brought into 0 .. kMaxTokenLifetimeSeconds.
[[nodiscard]] Result<TokenGrant> tokenGrantFromAnswer(const HttpResponse& response);
inline constexpr qint64 kMaxTokenLifetimeSeconds = 366LL * 24 * 3600;

} // namespace glimmora
