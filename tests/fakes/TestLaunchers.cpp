/*
 * Opens addresses for tests in two ways, with a plain HTTP client that follows redirects or with a
 * headless Chromium process. Both first resolve the given address through pageTarget(), which
 * looks inside a local HTML page for its refresh target, and refuse anything that does not end at
 * http on 127.0.0.1. The HTTP launcher returns before the reply arrives, so the caller's event
 * loop must run for the request to proceed.
 */
#include "TestLaunchers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QThread>

namespace glimmora::fake {

namespace {

const QString kChromium = QStringLiteral("/usr/bin/chromium");

// The host is compared as text, so "localhost" and "::1" are refused too.
bool isLoopbackHttp(const QUrl& url)
{
    return url.scheme() == u"http" && url.host() == u"127.0.0.1";
}

} // namespace

// A non-file address comes back unchanged. An unreadable file or one without a refresh tag gives
// an empty QUrl, which isLoopbackHttp() then rejects.
QUrl pageTarget(const QUrl& url)
{
    if (!url.isLocalFile())
        return url;
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression refresh(
        QStringLiteral("http-equiv=\"refresh\" content=\"0;url=([^\"]*)\""));
    const QRegularExpressionMatch match = refresh.match(QString::fromUtf8(file.readAll()));
    if (!match.hasMatch())
        return {};
    QString target = match.captured(1);
    // "&amp;" must be decoded last: "&amp;lt;" has to become the text "&lt;", and decoding it
    // first would turn that into "<".
    target.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return QUrl(target, QUrl::StrictMode);
}

HttpFollowingLauncher::HttpFollowingLauncher()
    : m_nam(std::make_unique<QNetworkAccessManager>())
{ }

HttpFollowingLauncher::~HttpFollowingLauncher() = default;

bool HttpFollowingLauncher::canLaunch(const QUrl& url) const
{
    return isLoopbackHttp(pageTarget(url));
}

bool HttpFollowingLauncher::launch(const QUrl& url)
{
    if (!canLaunch(url))
        return false;
    launched.append(url);
    QNetworkRequest request(pageTarget(url));
    // Under this policy each redirect waits for redirectAllowed(), so the handler below can stop
    // the chain from leaving loopback.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = m_nam->get(request);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (isLoopbackHttp(target))
            Q_EMIT reply->redirectAllowed();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return true;
}

ChromiumLauncher::ChromiumLauncher() = default;

ChromiumLauncher::~ChromiumLauncher()
{
    // The browser has to end before its profile is deleted, since a running one keeps writing
    // there.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(10'000)) {
            m_process->kill();
            m_process->waitForFinished(5'000);
        }
    }
    // Chromium's helper processes may still write into the profile for a moment after the browser ended.
    for (int attempt = 0; attempt < 40 && QDir(m_profile.path()).exists(); ++attempt) {
        if (QDir(m_profile.path()).removeRecursively())
            break;
        QThread::msleep(250);
    }
}

bool ChromiumLauncher::isAvailable()
{
    return QFileInfo(kChromium).isExecutable();
}

bool ChromiumLauncher::canLaunch(const QUrl& url) const
{
    return isLoopbackHttp(pageTarget(url)) && isAvailable();
}

bool ChromiumLauncher::launch(const QUrl& url)
{
    // m_process is kept after the browser exits, so one launcher starts at most one browser.
    if (!canLaunch(url) || m_process || !m_profile.isValid())
        return false;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(kChromium,
        {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
            QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
            QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
            QStringLiteral("--dump-dom"), QStringLiteral("--user-data-dir=") + m_profile.path(),
            url.toString(QUrl::FullyEncoded)});
    return m_process->waitForStarted(30'000);
}

bool ChromiumLauncher::hasExited() const
{
    // False before launch() as well, not just while the browser runs.
    return m_process && m_process->state() == QProcess::NotRunning;
}

QString ChromiumLauncher::output() const
{
    // readAll() drains the process buffer, so the text is accumulated and repeated calls return
    // everything so far, stderr included.
    if (m_process)
        m_output += m_process->readAll();
    return QString::fromUtf8(m_output);
}

} // namespace glimmora::fake
