#include "GoogleAuthService.h"

#include "platform/DebugLog.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>

namespace glimmora {

GoogleAuthService::GoogleAuthService(OAuthClientConfig clientId, InstallationConfig installation, QObject* parent)
    : QObject(parent)
    , m_clientId(std::move(clientId))
    , m_installation(std::move(installation))
{
}

GoogleAuthService::~GoogleAuthService() = default;

bool GoogleAuthService::isSignedIn() const
{
    return m_signedIn;
}

QString GoogleAuthService::_getTokenFile() const
{
    const QString dir = Platform::instance().directories().documentsDirectory() + QStringLiteral("/glimmora");
    QDir().mkpath(dir);
    return dir + QStringLiteral("/credentials.json");
}

QCoro::Task<bool> GoogleAuthService::trySilentSignIn()
{
    const QString path = _getTokenFile();
    if (!QFile::exists(path))
        co_return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        debugLog(QStringLiteral("Silent sign-in failed: %1").arg(file.errorString()));
        co_return false;
    }
    co_return co_await signInWithCredentialsJson(QString::fromUtf8(file.readAll()));
}

QCoro::Task<bool> GoogleAuthService::signInWithCredentialsJson(QString text)
{
    Q_UNUSED(text)
    debugLog(QStringLiteral("Sign in with credentials failed: the Google client is not built yet"));
    co_return false;
}

} // namespace glimmora
