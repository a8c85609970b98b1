#include "LoopbackReceiver.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace glimmora {

namespace {

// A request line and headers larger than this are not a browser's redirect.
constexpr qint64 kMaxRequestBytes = 64 * 1024;

void answer(QTcpSocket* socket, const QByteArray& status, const QByteArray& html)
{
    socket->write("HTTP/1.1 " + status
        + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(html.size())
        + "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + html);
    socket->disconnectFromHost();
}

} // namespace

LoopbackReceiver::LoopbackReceiver(QObject* parent)
    : QObject(parent)
{ }

LoopbackReceiver::~LoopbackReceiver() = default;

bool LoopbackReceiver::listen()
{
    if (m_server)
        return m_server->isListening();
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackReceiver::onNewConnection);
    // Never QHostAddress::Any: the redirect carries the authorisation code.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

void LoopbackReceiver::close()
{
    if (m_server)
        m_server->close();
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
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    }
}

void LoopbackReceiver::onReadyRead(QTcpSocket* socket)
{
    if (socket->property("answered").toBool())
        return;
    const QByteArray head = socket->peek(kMaxRequestBytes);
    if (!head.contains("\r\n\r\n")) {
        if (head.size() >= kMaxRequestBytes)
            socket->abort();
        return;
    }
    socket->setProperty("answered", true);
    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    const QUrl target(QString::fromLatin1(parts.value(1)), QUrl::StrictMode);
    if (parts.size() != 3 || parts[0] != "GET" || target.path() != u"/" || m_done) {
        answer(socket, "404 Not Found", "<!doctype html><title>404</title>");
        return;
    }
    m_done = true;
    answer(socket, "200 OK",
        "<!doctype html><meta charset=\"utf-8\"><title>Glimmora</title>"
        "<p>A bejelentkez\xc3\xa9s befejez\xc5\x91"
        "d\xc3\xb6tt, ez az ablak bez\xc3\xa1rhat\xc3\xb3.</p>");
    close();
    Q_EMIT redirected(QUrlQuery(target.query(QUrl::FullyEncoded)));
}

} // namespace glimmora
