#pragma once

#include "AccountCodec.h"
#include "platform/InstallationConfig.h"
#include "ServiceResult.h"
#include "services/AuthorizedClient.h"

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace glimmora {

class AuthorizedClient;
class DriveApi;
class LoopbackReceiver;
struct OAuthCredentials;

// The installed-application OAuth client; a value of the installation, never stored with the settings.
struct OAuthClientConfig
{
    QString clientId;
    QString clientSecret;
};

// The value of an operation that only succeeds or fails. Not std::monostate: QCoro keeps a task's value
// in a variant whose empty state is std::monostate, so such a result would read as never set.
struct Done
{
};

// The signed-in Google account: sign-in, the credential file, the authorised client and the Drive API client.
class GoogleAuthService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created once at start-up")
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY signedInChanged)

public:
    // In the order they are asked for.
    static const QStringList scopes;

    GoogleAuthService(OAuthClientConfig clientId, InstallationConfig installation, QObject* parent = nullptr);
    ~GoogleAuthService() override;

    // Also false after Google refused the account's refresh token, or its access token again right after a
    // refresh: the session is then dropped as a failed silent sign-in would leave it, credential file kept.
    [[nodiscard]] bool isSignedIn() const;
    [[nodiscard]] const OAuthClientConfig& clientId() const { return m_clientId; }
    [[nodiscard]] const InstallationConfig& installation() const { return m_installation; }
    // Set while signed in; null otherwise.
    [[nodiscard]] const std::shared_ptr<AuthorizedClient>& authClient() const { return m_authClient; }
    [[nodiscard]] const std::shared_ptr<DriveApi>& driveApi() const { return m_driveApi; }
    // How the account's client sends again what failed in passing; for this and every later sign-in.
    void setRetryPolicy(const RetryPolicy& policy);

    static constexpr int kSignInTimeoutMs = 5 * 60 * 1000;

    // Whether the installation names an OAuth client; without one no sign-in can succeed.
    [[nodiscard]] bool hasOAuthClient() const { return !m_clientId.clientId.trimmed().isEmpty(); }
    // Consent in the system browser with a loopback redirect, waiting for the redirect up to the sign-in
    // time limit. A request to the loopback address with another state is turned away and the wait goes on.
    // The consent address (with its state) reaches the browser inside an owner-only page in the runtime
    // folder, never on a command line; the page is deleted when the sign-in ends. False at once without an
    // OAuth client.
    QCoro::Task<bool> signInWithBrowser();
    // Ends a waiting browser sign-in, which then gives false.
    void cancelSignIn();
    void setSignInTimeout(int ms) { m_signInTimeoutMs = ms; }
    // Signs in from the credential file if there is one; false (and nothing logged) when there is none.
    QCoro::Task<bool> trySilentSignIn();
    QCoro::Task<bool> signInWithCredentialsJson(QString text);
    // Forgets the session and deletes the credential file; a failed deletion is the error.
    QCoro::Task<Result<Done>> signOut();

    // <documents>/glimmora/credentials.json; creates the folder. Empty when there is no documents directory.
    [[nodiscard]] QString _getTokenFile() const;

Q_SIGNALS:
    void signedInChanged();
    // Google stopped accepting the account while it was in use (not a sign-out of the user's own).
    void signInLost();

private:
    void setClient(const OAuthCredentials& credentials);
    void onAuthorizationLost(AuthorizedClient* client, const QString& reason);
    [[nodiscard]] std::optional<QString> writeCredentialFile(const OAuthCredentials& credentials) const;

    OAuthClientConfig m_clientId;
    InstallationConfig m_installation;
    RetryPolicy m_retryPolicy;
    int m_signInTimeoutMs = kSignInTimeoutMs;
    QPointer<LoopbackReceiver> m_signInReceiver; // while a browser sign-in waits
    std::shared_ptr<AuthorizedClient> m_authClient;
    std::shared_ptr<DriveApi> m_driveApi;
};

} // namespace glimmora
