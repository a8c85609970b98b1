/*
 * Turns the wish set with setActive() into Inhibit and UnInhibit calls on the session bus. The
 * wish (m_active) and the grant (m_cookie) are kept apart because the answer comes later:
 * inhibit() sends the request, onInhibitReply() stores the cookie, and release() hands it back. At
 * most one request is under way or granted at a time. Once the bus is missing or a request fails,
 * m_unavailable ends further requests for the life of the object.
 */
#include "ScreenSaverInhibitor.h"

#include "DebugLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace glimmora {

const QString ScreenSaverInhibitor::serviceName = QStringLiteral("org.freedesktop.ScreenSaver");
const QString ScreenSaverInhibitor::objectPath = QStringLiteral("/org/freedesktop/ScreenSaver");

namespace {

QDBusMessage screenSaverCall(const QString& method)
{
    return QDBusMessage::createMethodCall(ScreenSaverInhibitor::serviceName, ScreenSaverInhibitor::objectPath,
        ScreenSaverInhibitor::serviceName, method);
}

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject* parent)
    : QObject(parent)
{ }

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    if (!m_cookie)
        return;
    // At exit a queued message may never leave the process: wait briefly for this one.
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    // The cookie tells the service which inhibition to end.
    call << *m_cookie;
    QDBusConnection::sessionBus().call(call, QDBus::Block, 500);
    debugLog(QStringLiteral("Screen saver inhibition released"));
}

void ScreenSaverInhibitor::setActive(bool active)
{
    if (active == m_active)
        return;
    // Set before the calls below, since the reply handler reads it to learn whether the grant is
    // still wanted.
    m_active = active;
    if (active)
        inhibit();
    else
        release();
    Q_EMIT activeChanged();
}

void ScreenSaverInhibitor::inhibit()
{
    // A request still on its way is answered later; the reply handler then looks at `active` again.
    if (m_cookie || m_requestPending || m_unavailable)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        m_unavailable = true;
        debugLog(QStringLiteral("Screen saver inhibition unavailable: no session bus"));
        return;
    }
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QStringLiteral("Glimmora") << QStringLiteral("Slideshow playing");
    // Switching off and on again before the answer sends no second request; the one under way then
    // serves the new wish.
    m_requestPending = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &ScreenSaverInhibitor::onInhibitReply);
}

void ScreenSaverInhibitor::onInhibitReply(QDBusPendingCallWatcher* watcher)
{
    watcher->deleteLater();
    m_requestPending = false;
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) {
        // No service on this desktop: stay quiet from now on.
        m_unavailable = true;
        debugLog(QStringLiteral("Screen saver inhibition unavailable: %1").arg(reply.error().message()));
        return;
    }
    m_cookie = reply.value();
    debugLog(QStringLiteral("Screen saver inhibited"));
    Q_EMIT inhibitedChanged();
    // The wish may have ended while the request was out, when release() had no cookie to return
    // yet.
    if (!m_active)
        release();
}

void ScreenSaverInhibitor::release()
{
    if (!m_cookie)
        return;
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << *m_cookie;
    QDBusConnection::sessionBus().send(call);
    // Forgotten without waiting for an answer, so the next inhibit() can ask for a fresh cookie.
    m_cookie.reset();
    debugLog(QStringLiteral("Screen saver inhibition released"));
    Q_EMIT inhibitedChanged();
}

} // namespace glimmora
