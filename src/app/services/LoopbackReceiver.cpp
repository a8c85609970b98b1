#include "LoopbackReceiver.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace glimmora {

namespace {

QByteArray page(const QByteArray& heading, const QByteArray& text)
{
    return "<!doctype html><html lang=\"hu\"><meta charset=\"utf-8\"><title>Glimmora</title>"
           "<body style=\"font-family: sans-serif; margin: 3em\"><h1>"
        + heading + "</h1><p>" + text + "</p></body></html>";
}

const QByteArray kSignedInPage = page("Sikeres bejelentkezés",
    "A Glimmora bejelentkezett a Google-fiókodba. Ezt az ablakot most már bezárhatod.");
const QByteArray kDeniedPage = page("A bejelentkezés elmaradt",
    "Nem engedélyezted a hozzáférést, ezért a Glimmora nem jelentkezett be. Ezt az ablakot bezárhatod, "
    "és a beállításokban újra megpróbálhatod.");
const QByteArray kFailedPage = page("A bejelentkezés nem sikerült",
    "A Google nem adott hozzáférést, ezért a Glimmora nem jelentkezett be. Ezt az ablakot bezárhatod, "
    "és a beállításokban újra megpróbálhatod.");
const QByteArray kWrongStatePage = page("Ismeretlen bejelentkezési kérés",
    "Ez a kérés nem a Glimmora folyamatban lévő bejelentkezéséhez tartozik (a state nem egyezik), ezért a "
    "Glimmora nem vette figyelembe. Ezt az ablakot bezárhatod.");
const QByteArray kNotFoundPage = page("Nem található", "Ezen a címen nincs semmi.");

} // namespace

LoopbackReceiver::LoopbackReceiver(QString expectedState, QObject* parent)
    : QObject(parent)
    , m_expectedState(std::move(expectedState))
{ }

LoopbackReceiver::~LoopbackReceiver() = default;

bool LoopbackReceiver::listen()
{
    if (m_server)
        return m_server->isListening();
    m_server = new QTcpServer(this);
    m_server->setMaxPendingConnections(kMaxConnections);
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackReceiver::onNewConnection);
    // Never QHostAddress::Any: the redirect carries the authorisation code.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

void LoopbackReceiver::close()
{
    m_done = true;
    if (m_server)
        m_server->close();
    while (!m_sockets.isEmpty())
        drop(m_sockets.first());
}

void LoopbackReceiver::abandon()
{
    if (m_done)
        return;
    close();
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT redirected(QUrlQuery()); }, Qt::QueuedConnection);
}

bool LoopbackReceiver::isListening() const
{
    return m_server && m_server->isListening();
}

QString LoopbackReceiver::redirectUri() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_server ? m_server->serverPort() : 0);
}

void LoopbackReceiver::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // Owned and counted here, so that idle ones can be closed and their number capped.
        socket->setParent(this);
        m_sockets.append(socket);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Idle connections would otherwise be held for ever.
        QTimer::singleShot(kIdleTimeoutMs, socket, [this, socket] { drop(socket); });
        // The oldest gives way, so connections left open by another process cannot lock the browser out.
        if (m_sockets.size() > kMaxConnections)
            drop(m_sockets.first());
    }
}

void LoopbackReceiver::forget(QTcpSocket* socket)
{
    if (m_sockets.removeOne(socket))
        socket->deleteLater();
}

void LoopbackReceiver::drop(QTcpSocket* socket)
{
    // Forgotten first: abort() reports the disconnection synchronously.
    if (m_sockets.removeOne(socket))
        socket->deleteLater();
    socket->abort();
}

void LoopbackReceiver::answer(QTcpSocket* socket, const QByteArray& status, const QByteArray& html)
{
    socket->write("HTTP/1.1 " + status
        + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(html.size())
        + "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + html);
    // A page this small goes to the system at once, so the receiver may be deleted right after the
    // hand-over without cutting it short; the socket closes once it has gone out.
    socket->flush();
    socket->disconnectFromHost();
}

void LoopbackReceiver::onReadyRead(QTcpSocket* socket)
{
    if (socket->property("answered").toBool())
        return;
    const Request request = readRequest(socket->peek(kMaxRequestBytes));
    if (request.kind == Request::Incomplete)
        return;
    if (request.kind == Request::TooLarge) {
        socket->abort();
        return;
    }
    socket->setProperty("answered", true);
    socket->readAll();
    if (request.kind == Request::NotFound || m_done) {
        answer(socket, "404 Not Found", kNotFoundPage);
        return;
    }
    const QUrlQuery& query = request.query;
    if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != m_expectedState) {
        // Not our browser: the real redirect may still come.
        answer(socket, "400 Bad Request", kWrongStatePage);
        return;
    }
    m_done = true;
    if (query.hasQueryItem(QStringLiteral("code")) && !query.hasQueryItem(QStringLiteral("error")))
        answer(socket, "200 OK", kSignedInPage);
    else if (query.queryItemValue(QStringLiteral("error")) == u"access_denied")
        answer(socket, "200 OK", kDeniedPage);
    else
        answer(socket, "200 OK", kFailedPage);
    if (m_server)
        m_server->close();
    // Queued: whoever handles the result may delete this receiver, which must not happen inside this
    // socket's readyRead handler.
    QMetaObject::invokeMethod(
        this, [this, query] { Q_EMIT redirected(query); }, Qt::QueuedConnection);
}

} // namespace glimmora
