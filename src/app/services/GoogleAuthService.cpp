#include "GoogleAuthService.h"

#include "AuthorizedClient.h"
#include "DriveApi.h"
#include "LoopbackReceiver.h"
#include "platform/DebugLog.h"
#include "platform/Json.h"
#include "platform/Platform.h"
#include "platform/SafeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <qcoro/qcorosignal.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrlQuery>
#include <sys/stat.h>
#include <unistd.h>

namespace glimmora {

namespace {

QString randomUrlSafe(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

namespace {

// The helpers below build their lists outside the coroutines: GCC 12 miscompiles braced lists of string
// literals inside one.
QUrl consentUrl(QUrl authorizeUrl, const QString& clientId, const QString& redirectUri, const QString& state,
    const QString& challenge)
{
    authorizeUrl.setQuery(QString::fromLatin1(encodeForm({
                              {QStringLiteral("client_id"), clientId},
                              {QStringLiteral("redirect_uri"), redirectUri},
                              {QStringLiteral("response_type"), QStringLiteral("code")},
                              {QStringLiteral("scope"), GoogleAuthService::scopes.join(u' ')},
                              {QStringLiteral("state"), state},
                              {QStringLiteral("code_challenge"), challenge},
                              {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                              // Without both, a repeated consent may come back without a refresh token.
                              {QStringLiteral("access_type"), QStringLiteral("offline")},
                              {QStringLiteral("prompt"), QStringLiteral("consent")},
                          })),
        QUrl::StrictMode);
    return authorizeUrl;
}

// Where the page that hands the consent address to the browser goes: the user's runtime folder, else the
// application's private data folder; either only the owner can enter.
QString consentPageFolder()
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    struct stat info
    {
    };
    if (!runtime.isEmpty() && ::stat(QFile::encodeName(runtime).constData(), &info) == 0
        && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0)
        return runtime;
    QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty() || !makeOwnerOnlyFolder(data))
        return {};
    return data;
}

// Inside a JavaScript string literal: everything but the plainest address characters as \uXXXX.
QString javaScriptString(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || QStringView(u"-._~:/?#@!$()*+,;=%").contains(c))
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out;
}

// The consent address with its state must not go on a command line, where every local user can read it
// (/proc/PID/cmdline): the browser gets a local page, readable by the owner only, that sends it on.
// Deleted with this object, that is when the sign-in ends in any way.
class ConsentPage
{
public:
    ConsentPage() = default;
    ConsentPage(const ConsentPage&) = delete;
    ConsentPage& operator=(const ConsentPage&) = delete;
    ~ConsentPage()
    {
        if (!m_path.isEmpty() && !QFile::remove(m_path))
            debugLog(QStringLiteral("Could not delete the sign-in page %1").arg(m_path));
    }

    // False with the reason on any failure; nothing is left behind then.
    bool write(const QUrl& target, QString* error)
    {
        const QString folder = consentPageFolder();
        if (folder.isEmpty()) {
            *error = QStringLiteral("no private folder for the sign-in page");
            return false;
        }
        const QString address = target.toString(QUrl::FullyEncoded);
        const QByteArray html
            = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"referrer\" "
                             "content=\"no-referrer\">"
                             "<meta http-equiv=\"refresh\" content=\"0;url=%1\"><title>Glimmora</title>"
                             "<script>location.replace(\"%2\");</script></head><body></body></html>\n")
                  .arg(address.toHtmlEscaped(), javaScriptString(address))
                  .toUtf8();
        const QString path = QDir(folder).filePath(
            QStringLiteral("glimmora-signin-%1.html")
                .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')));
        const int fd = ::open(QFile::encodeName(path).constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        m_path = path;
        // Whatever the umask, and written whole.
        bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
        for (qsizetype done = 0; ok && done < html.size();) {
            const ssize_t n = ::write(fd, html.constData() + done, size_t(html.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += n > 0 ? n : 0;
        }
        if (!ok)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        ok = ::close(fd) == 0 && ok;
        return ok;
    }

    [[nodiscard]] QUrl url() const { return QUrl::fromLocalFile(m_path); }

private:
    QString m_path;
};

QList<std::pair<QString, QString>> codeExchangeForm(
    const OAuthClientConfig& client, const QString& code, const QString& redirectUri, const QString& verifier)
{
    return {{QStringLiteral("code"), code}, {QStringLiteral("client_id"), client.clientId},
        {QStringLiteral("client_secret"), client.clientSecret}, {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code_verifier"), verifier}};
}

} // namespace

const QStringList GoogleAuthService::scopes = googleScopes();

GoogleAuthService::GoogleAuthService(
    OAuthClientConfig clientId, InstallationConfig installation, QObject* parent)
    : QObject(parent)
    , m_clientId(std::move(clientId))
    , m_installation(std::move(installation))
{ }

GoogleAuthService::~GoogleAuthService() = default;

bool GoogleAuthService::isSignedIn() const
{
    return m_authClient != nullptr;
}

QString GoogleAuthService::_getTokenFile() const
{
    const QString documents = Platform::instance().directories().documentsDirectory();
    if (documents.isEmpty())
        return {}; // never a folder at the file system's root
    const QString dir = documents + QStringLiteral("/glimmora");
    // Owner-only, so no other user can list it or plant a FIFO in the credential file's place.
    if (!makeOwnerOnlyFolder(dir))
        debugLog(QStringLiteral("Could not create %1 for the owner only").arg(dir));
    return dir + QStringLiteral("/credentials.json");
}

void GoogleAuthService::setClient(const OAuthCredentials& credentials)
{
    std::optional<TokenEndpoint> refresher;
    if (credentials.refreshToken)
        refresher = TokenEndpoint {m_clientId.clientId, m_clientId.clientSecret, m_installation.tokenUrl};
    const bool wasSignedIn = isSignedIn();
    m_authClient = std::make_shared<AuthorizedClient>(credentials, std::move(refresher));
    m_authClient->setRetryPolicy(m_retryPolicy);
    AuthorizedClient* client = m_authClient.get();
    connect(client, &AuthorizedClient::authorizationLost, this,
        [this, client](const QString& reason) { onAuthorizationLost(client, reason); });
    m_driveApi = std::make_shared<DriveApi>(m_authClient, m_installation.apisRoot);
    if (!wasSignedIn)
        Q_EMIT signedInChanged();
}

void GoogleAuthService::cancelSignIn()
{
    if (m_signInReceiver)
        m_signInReceiver->abandon();
}

void GoogleAuthService::setRetryPolicy(const RetryPolicy& policy)
{
    m_retryPolicy = policy;
    if (m_authClient)
        m_authClient->setRetryPolicy(policy);
}

void GoogleAuthService::onAuthorizationLost(AuthorizedClient* client, const QString& reason)
{
    // A client replaced by a later sign-in speaks for nobody.
    if (m_authClient.get() != client)
        return;
    // As a failed silent sign-in leaves it: not signed in, the credential file as it is.
    debugLog(QStringLiteral("Signed out: Google no longer accepts the account's tokens: %1").arg(reason));
    m_authClient->close();
    m_authClient.reset();
    m_driveApi.reset();
    Q_EMIT signedInChanged();
    Q_EMIT signInLost();
}

std::optional<QString> GoogleAuthService::writeCredentialFile(const OAuthCredentials& credentials) const
{
    Json json = Json::object();
    json["type"] = "Bearer";
    json["data"] = toStd(credentials.accessToken);
    json["expiry"] = toStd(formatIsoDateTime(credentials.expiry));
    json["refreshToken"] = credentials.refreshToken ? Json(toStd(*credentials.refreshToken)) : Json(nullptr);
    const std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);

    // Owner-only and whole: a full disk keeps the old file instead of leaving an empty one.
    QString error;
    if (!writeFileAtomically(_getTokenFile(), QByteArray::fromStdString(text), &error))
        return error;
    return std::nullopt;
}

QCoro::Task<bool> GoogleAuthService::signInWithBrowser()
{
    if (!hasOAuthClient()) {
        debugLog(QStringLiteral("Sign-in failed: no OAuth client is configured (installation.ini)"));
        co_return false;
    }
    const QString verifier = randomUrlSafe(32);
    const QString challenge
        = QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QString state = randomUrlSafe(16);

    // Parented, so a sign-in still waiting when the service goes away does not leave it listening.
    QPointer<LoopbackReceiver> receiver = new LoopbackReceiver(state, this);
    if (!receiver->listen()) {
        receiver->deleteLater();
        debugLog(QStringLiteral("Sign-in failed: cannot listen on 127.0.0.1"));
        co_return false;
    }
    // One sign-in at a time: a new one ends the one still waiting.
    cancelSignIn();
    m_signInReceiver = receiver;
    const QString redirectUri = receiver->redirectUri();

    const QUrl consent
        = consentUrl(m_installation.authorizeUrl, m_clientId.clientId, redirectUri, state, challenge);
    ConsentPage page;
    QString pageError;
    UrlLauncher& launcher = Platform::instance().urlLauncher();
    if (!page.write(consent, &pageError)) {
        debugLog(QStringLiteral("Could not write the sign-in page: %1").arg(pageError));
        debugLog(QStringLiteral("Could not launch: %1").arg(consent.toString(QUrl::FullyEncoded)));
    } else if (!launcher.canLaunch(page.url()) || !launcher.launch(page.url())) {
        // For opening by hand: the log is the user's own.
        debugLog(QStringLiteral("Could not launch: %1").arg(consent.toString(QUrl::FullyEncoded)));
    }

    QPointer<GoogleAuthService> guard(this);
    // Only a redirect with our state ends the wait; the receiver turns any other away.
    const std::optional<QUrlQuery> answer = co_await qCoro(
        receiver.data(), &LoopbackReceiver::redirected, std::chrono::milliseconds(m_signInTimeoutMs));
    if (!guard)
        co_return false;
    if (receiver) {
        receiver->close();
        receiver->deleteLater();
    }
    if (!answer) {
        debugLog(QStringLiteral("Sign-in failed: no answer from the browser within %1 s")
                     .arg(m_signInTimeoutMs / 1000));
        co_return false;
    }
    const QUrlQuery& query = *answer;
    if (query.isEmpty()) {
        debugLog(QStringLiteral("Sign-in cancelled"));
        co_return false;
    }

    // The redirect arrives percent-encoded ("4%2F0A..."); decoded exactly once here and encoded once in the
    // form, so the code reaches the token endpoint as Google issued it.
    const auto value = [&query](const char* key) {
        return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    };
    if (value("state") != state) {
        debugLog(QStringLiteral("Sign-in failed: the redirect's state does not match"));
        co_return false;
    }
    if (query.hasQueryItem(QStringLiteral("error"))) {
        debugLog(QStringLiteral("Sign-in failed: %1").arg(value("error")));
        co_return false;
    }
    const QString code = value("code");
    if (code.isEmpty()) {
        debugLog(QStringLiteral("Sign-in failed: the redirect carries no code"));
        co_return false;
    }

    QNetworkAccessManager nam;
    const Result<TokenGrant> grant = co_await requestToken(
        nam, m_installation.tokenUrl, codeExchangeForm(m_clientId, code, redirectUri, verifier));
    if (!guard)
        co_return false;
    if (!grant) {
        debugLog(QStringLiteral("Sign-in failed: %1").arg(grant.error().message));
        co_return false;
    }

    OAuthCredentials credentials;
    credentials.tokenType = grant->tokenType;
    credentials.accessToken = grant->accessToken;
    credentials.expiry = utcInSeconds(grant->expiresIn);
    credentials.refreshToken = grant->refreshToken;
    credentials.scopes = scopes;
    setClient(credentials);

    if (const auto error = writeCredentialFile(credentials)) {
        debugLog(QStringLiteral("Sign-in failed: %1").arg(*error));
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> GoogleAuthService::trySilentSignIn()
{
    const QString path = _getTokenFile();
    if (path.isEmpty()) {
        debugLog(QStringLiteral("Silent sign-in failed: no documents directory"));
        co_return false;
    }
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        co_return false;
    // Without blocking and capped: a FIFO or a device in the file's place must not freeze the start.
    QString error;
    const std::optional<QByteArray> bytes = readRegularFile(path, kSmallFileCap, &error);
    if (!bytes) {
        debugLog(QStringLiteral("Silent sign-in failed: %1").arg(error));
        co_return false;
    }
    co_return co_await signInWithCredentialsJson(QString::fromUtf8(*bytes));
}

QCoro::Task<bool> GoogleAuthService::signInWithCredentialsJson(QString text)
{
    QString error;
    const auto credentials = credentialsFromText(text, &error);
    if (!credentials) {
        debugLog(QStringLiteral("Sign in with credentials failed: %1").arg(error));
        co_return false;
    }
    setClient(*credentials);
    if (const auto writeError = writeCredentialFile(*credentials)) {
        debugLog(QStringLiteral("Sign in with credentials failed: %1").arg(*writeError));
        co_return false;
    }
    co_return true;
}

QCoro::Task<Result<Done>> GoogleAuthService::signOut()
{
    const bool wasSignedIn = isSignedIn();
    if (m_authClient)
        m_authClient->close();
    m_authClient.reset();
    m_driveApi.reset();
    if (wasSignedIn)
        Q_EMIT signedInChanged();

    QFile file(_getTokenFile());
    if (file.exists() && !file.remove())
        co_return Result<Done>::failed(file.errorString());
    co_return Done {};
}

} // namespace glimmora
