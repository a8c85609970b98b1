#pragma once

#include "LoopbackRequest.h"

#include <QList>
#include <QObject>
#include <QUrlQuery>

class QTcpServer;
class QTcpSocket;

namespace glimmora {

// Receives the browser's redirect at the end of the consent: listens on 127.0.0.1 only, on a port the
// system picks, until a request for "/" carries the expected state. Every request gets a complete page;
// requests with another state are turned away and the receiver keeps listening. Idle connections are
// closed after a few seconds and their number is capped, so no local process can hold the sign-in up.
class LoopbackReceiver : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIdleTimeoutMs = 5'000;
    static constexpr int kMaxConnections = 16;
    static constexpr qint64 kMaxRequestBytes = kMaxLoopbackRequestBytes;
    using Request = LoopbackRequest;
    [[nodiscard]] static Request readRequest(const QByteArray& head) { return readLoopbackRequest(head); }

    explicit LoopbackReceiver(QString expectedState, QObject* parent = nullptr);
    ~LoopbackReceiver() override;

    bool listen();
    // Stops listening and drops every connection; nothing is reported afterwards.
    void close();
    // Gives the wait up (the user cancelled): closes, and reports `redirected` with an empty query, which
    // no browser's redirect has, since it carries the state.
    void abandon();
    [[nodiscard]] bool isListening() const;
    [[nodiscard]] int connectionCount() const { return int(m_sockets.size()); }
    // http://127.0.0.1:{port}/
    [[nodiscard]] QString redirectUri() const;

Q_SIGNALS:
    // Once, queued: the receiver may be deleted (with deleteLater) by whoever handles it.
    void redirected(const QUrlQuery& query);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& status, const QByteArray& html);
    void forget(QTcpSocket* socket);
    void drop(QTcpSocket* socket);

    QString m_expectedState;
    QTcpServer* m_server = nullptr;
    QList<QTcpSocket*> m_sockets; // oldest first
    bool m_done = false;
};

} // namespace glimmora
