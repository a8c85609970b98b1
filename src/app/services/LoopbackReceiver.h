#pragma once

#include <QObject>
#include <QPointer>
#include <QUrlQuery>

class QTcpServer;
class QTcpSocket;

namespace glimmora {

// Receives the browser's redirect at the end of the consent: listens on 127.0.0.1 only, on a port the
// system picks, answers the first request for "/" with a short page, reports its query and stops listening.
class LoopbackReceiver : public QObject
{
    Q_OBJECT

public:
    explicit LoopbackReceiver(QObject* parent = nullptr);
    ~LoopbackReceiver() override;

    bool listen();
    void close();
    [[nodiscard]] bool isListening() const;
    // http://127.0.0.1:{port}/
    [[nodiscard]] QString redirectUri() const;

Q_SIGNALS:
    void redirected(const QUrlQuery& query);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);

    QTcpServer* m_server = nullptr;
    bool m_done = false;
};

} // namespace glimmora
