/*
 * Turns credential text and token endpoint answers into plain structures, checking each member's
 * JSON type before converting it. The two differ in strictness: credential text is refused for a
 * member of the wrong type, whereas a successful answer needs only its access token and falls back
 * to defaults for the rest. Both fill in an hour's lifetime where none is given.
 */
#include "AccountCodec.h"

#include "platform/Json.h"

#include <algorithm>
#include <QDateTime>

namespace glimmora {

IsoDateTime utcInSeconds(qint64 seconds)
{
    // Whole microseconds, split below into milliseconds and a remainder: 1,234,567 becomes 1234 ms
    // and 567. The longest token lifetime, 31,622,400 seconds, is about 3.2e13 microseconds, well
    // within 64 bits.
    const qint64 micros = currentMicrosecondsSinceEpoch() + seconds * 1'000'000;
    return IsoDateTime {QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC), int(micros % 1000)};
}

const QStringList& googleScopes()
{
    static const QString base = QStringLiteral("https://www.googleapis.com/");
    static const QStringList scopes {
        base + QStringLiteral("auth/drive.readonly"),
        base + QStringLiteral("auth/drive.file"),
        base + QStringLiteral("auth/photospicker.mediaitems.readonly"),
    };
    return scopes;
}

std::optional<OAuthCredentials> credentialsFromText(const QString& input, QString* error)
{
    const QString trimmed = input.trimmed();
    OAuthCredentials credentials;
    // Set up as for a bare token; members found in a JSON object replace these values below.
    credentials.accessToken = trimmed;
    credentials.expiry = utcInSeconds(3600);
    credentials.scopes = googleScopes();
    // Text not wrapped in braces is taken as a token whole, and error stays untouched.
    if (!(trimmed.startsWith(u'{') && trimmed.endsWith(u'}')))
        return credentials;

    // Through the depth-limited parser: a file nested 100,000 deep would otherwise exhaust the stack.
    Json json = parseJson(trimmed.toUtf8());
    if (json.is_discarded()) {
        *error = QStringLiteral("the credential text is not valid JSON");
        return std::nullopt;
    }
    if (!json.is_object()) {
        *error = QStringLiteral("the credential JSON is not an object");
        return std::nullopt;
    }
    // A null member counts as absent, so it leaves the default instead of failing the type check.
    const auto present = [&json](const char* key) { return json.contains(key) && !json[key].is_null(); };

    // "data" wins where both are present, and "access_token" is then not even checked for its
    // type.
    if (present("data")) {
        if (!json["data"].is_string()) {
            *error = QStringLiteral("member \"data\" is not a string");
            return std::nullopt;
        }
        credentials.accessToken = toQ(json["data"].get<std::string>());
    } else if (present("access_token")) {
        if (!json["access_token"].is_string()) {
            *error = QStringLiteral("member \"access_token\" is not a string");
            return std::nullopt;
        }
        credentials.accessToken = toQ(json["access_token"].get<std::string>());
    }
    if (present("expiry")) {
        if (!json["expiry"].is_string()) {
            *error = QStringLiteral("member \"expiry\" is not a string");
            return std::nullopt;
        }
        // Text that cannot be read as a date-time fails the whole input; it does not fall back to
        // the one-hour default.
        const auto expiry = parseIsoDateTime(toQ(json["expiry"].get<std::string>()));
        if (!expiry) {
            *error = QStringLiteral("member \"expiry\" is not an ISO 8601 date-time");
            return std::nullopt;
        }
        if (!expiry->isUtc()) {
            *error
                = QStringLiteral("member \"expiry\" has no time zone; the access token must expire in UTC");
            return std::nullopt;
        }
        credentials.expiry = *expiry;
    }
    // Camel case here, unlike the refresh_token of the endpoint's answer.
    if (json.contains("refreshToken") && !json["refreshToken"].is_null()) {
        if (!json["refreshToken"].is_string()) {
            *error = QStringLiteral("member \"refreshToken\" is not a string");
            return std::nullopt;
        }
        credentials.refreshToken = toQ(json["refreshToken"].get<std::string>());
    }
    return credentials;
}

Result<TokenGrant> tokenGrantFromAnswer(const HttpResponse& response)
{
    // Parsed before the status is looked at, since refusals carry JSON too. A body that is not
    // JSON fails the is_object() checks below. transportError is not consulted here.
    const Json json = parseJson(response.body);
    if (response.status != 200) {
        // Google's error members never carry a token; the body as a whole is not logged.
        if (json.is_object() && json.contains("error") && json["error"].is_string()) {
            // For example "invalid_grant" with the description "Bad Request" gives "invalid_grant:
            // Bad Request".
            QString text = toQ(json["error"].get<std::string>());
            if (json.contains("error_description") && json["error_description"].is_string())
                text += QStringLiteral(": ") + toQ(json["error_description"].get<std::string>());
            return Result<TokenGrant>::failed(text);
        }
        return Result<TokenGrant>::failed(QStringLiteral("Token endpoint answered %1").arg(response.status));
    }
    if (!json.is_object() || !json.contains("access_token") || !json["access_token"].is_string())
        return Result<TokenGrant>::failed(QStringLiteral("Token endpoint answer has no access_token"));

    TokenGrant grant;
    grant.accessToken = toQ(json["access_token"].get<std::string>());
    grant.tokenType = QStringLiteral("Bearer");
    if (json.contains("token_type") && json["token_type"].is_string())
        grant.tokenType = toQ(json["token_type"].get<std::string>());
    grant.expiresIn = 3600;
    // A lifetime sent as a string or a fraction is ignored, and the hour stands.
    if (json.contains("expires_in") && json["expires_in"].is_number_integer()) {
        // Google grants an hour; a lifetime past a year, or below zero, would overflow the expiry arithmetic.
        const Json& expiresIn = json["expires_in"];
        // Unsigned values are capped before the cast, as one above the qint64 range would turn
        // negative and be clamped to 0 instead of the maximum. A lifetime of -5 takes the signed
        // branch and becomes 0.
        grant.expiresIn = expiresIn.is_number_unsigned()
            ? qint64(std::min(expiresIn.get<std::uint64_t>(), std::uint64_t(kMaxTokenLifetimeSeconds)))
            : std::clamp(expiresIn.get<qint64>(), qint64(0), kMaxTokenLifetimeSeconds);
    }
    // Left empty when absent, so the caller can tell that no new refresh token was granted.
    if (json.contains("refresh_token") && json["refresh_token"].is_string())
        grant.refreshToken = toQ(json["refresh_token"].get<std::string>());
    if (json.contains("scope") && json["scope"].is_string())
        grant.scope = toQ(json["scope"].get<std::string>());
    return grant;
}

} // namespace glimmora
