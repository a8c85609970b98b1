#pragma once

#include <memory>
#include <QObject>
#include <QPointer>

class QLocalServer;
class QLocalSocket;
class QQuickWindow;

namespace glimmora {

// Lets an end-to-end test that drives the real program through the window system see where things are.
// Started only when GLIMMORA_TEST_PROBE names a socket path; the test then asks, one JSON line at a time,
// for an object's screen rectangle and properties, and clicks and types there itself. It reads, scrolls a
// control into view and closes the window as the window manager would; it never edits a setting.
class TestProbe : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* environmentVariable = "GLIMMORA_TEST_PROBE";
    // The longest request line, its newline included; a longer one drops the connection.
    static constexpr qint64 maxRequestBytes = qint64(64) * 1024;

    // Null unless the environment asks for a probe (or its socket cannot be opened, which is logged).
    [[nodiscard]] static std::unique_ptr<TestProbe> fromEnvironment(QQuickWindow& window);
    ~TestProbe() override;

    // Answers one request; public so the protocol can be tested without a socket.
    [[nodiscard]] QByteArray answer(const QByteArray& request);

private:
    TestProbe(QQuickWindow& window, std::unique_ptr<QLocalServer> server);
    void serve(QLocalSocket* socket);

    QPointer<QQuickWindow> m_window;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace glimmora
