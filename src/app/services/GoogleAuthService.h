#pragma once

#include "platform/InstallationConfig.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace glimmora {

// The installed-application OAuth client; a value of the installation, never stored with the settings.
struct OAuthClientConfig
{
    QString clientId;
    QString clientSecret;
};

// The signed-in Google account: sign-in, the credential file and the authorised client.
class GoogleAuthService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created once at start-up")
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY signedInChanged)

public:
    GoogleAuthService(OAuthClientConfig clientId, InstallationConfig installation, QObject* parent = nullptr);
    ~GoogleAuthService() override;

    [[nodiscard]] bool isSignedIn() const;
    [[nodiscard]] const OAuthClientConfig& clientId() const { return m_clientId; }
    [[nodiscard]] const InstallationConfig& installation() const { return m_installation; }

    // Signs in from the credential file if there is one; false (and nothing logged) when there is none.
    QCoro::Task<bool> trySilentSignIn();
    QCoro::Task<bool> signInWithCredentialsJson(QString text);

    // <documents>/glimmora/credentials.json; creates the folder.
    [[nodiscard]] QString _getTokenFile() const;

Q_SIGNALS:
    void signedInChanged();

private:
    OAuthClientConfig m_clientId;
    InstallationConfig m_installation;
    bool m_signedIn = false;
};

} // namespace glimmora
