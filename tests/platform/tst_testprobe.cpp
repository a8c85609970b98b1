/*
 * Sends JSON lines to a TestProbe over its local socket and checks where the limit on a request's
 * length falls. One probe, started from the environment variable in initTestCase(), serves the
 * whole run, and each row opens its own connection. Requests within the limit are answered and
 * leave the connection open; longer ones get it dropped with one log line, after which a new
 * connection must still work.
 */
#include "platform/DebugLog.h"
#include "platform/TestProbe.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;

// The probe's socket: one JSON request a line, and a line that never ends costs a bounded buffer.
class TestTestProbe : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QQuickWindow m_window;
    std::unique_ptr<TestProbe> m_probe;
    QString m_socketPath;

    // A request for the window, padded with spaces to `bytes` with its newline.
    static QByteArray windowRequest(qint64 bytes, bool newline = true)
    {
        // The request itself is 16 bytes, so windowRequest(20) adds three spaces and the newline.
        // With a newline, sizes below 17 cannot be met, as there is nothing to cut.
        QByteArray line = R"({"window": true})";
        line += QByteArray(bytes - line.size() - (newline ? 1 : 0), ' ');
        if (newline)
            line += '\n';
        return line;
    }

    [[nodiscard]] std::unique_ptr<QLocalSocket> connectToProbe() const
    {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(m_socketPath);
        // Null when the probe does not accept within five seconds; callers check before use.
        return socket->waitForConnected(5000) ? std::move(socket) : nullptr;
    }

    // The answer to one request over the socket; empty when none came.
    static QByteArray answerOver(QLocalSocket& socket, const QByteArray& request)
    {
        socket.write(request);
        // Waits with the event loop running, because the probe was created in this same thread and
        // a blocking wait would hold up its events.
        if (!QTest::qWaitFor([&] { return socket.canReadLine(); }, 5000))
            return {};
        return socket.readLine().trimmed();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_socketPath = m_dir.filePath(QStringLiteral("probe"));
        // Has to be set before fromEnvironment(), which yields no probe to test otherwise.
        qputenv(TestProbe::environmentVariable, QFile::encodeName(m_socketPath));
        m_probe = TestProbe::fromEnvironment(m_window);
        QVERIFY(m_probe);
    }

    void requestLines_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("answered");
        QTest::newRow("a short line") << windowRequest(20) << true;
        // The limit counts the newline: exactly maxRequestBytes with it passes, one more byte
        // fails.
        QTest::newRow("a line as long as allowed") << windowRequest(TestProbe::maxRequestBytes) << true;
        QTest::newRow("one byte too long") << windowRequest(TestProbe::maxRequestBytes + 1) << false;
        // No end of line ever comes, so the probe must give up on the amount received alone.
        QTest::newRow("no newline, 300 KB") << windowRequest(300 * 1024, false) << false;
    }

    void requestLines()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, answered);

        auto socket = connectToProbe();
        QVERIFY(socket);
        // Watching starts before the request is written, so an early disconnect is not missed.
        QSignalSpy dropped(socket.get(), &QLocalSocket::disconnected);
        LogCapture log;
        if (answered) {
            const QJsonObject reply = QJsonDocument::fromJson(answerOver(*socket, request)).object();
            QVERIFY(reply.contains(QStringLiteral("winId")));
            // The connection goes on serving.
            QVERIFY(QJsonDocument::fromJson(answerOver(*socket, windowRequest(20)))
                        .object()
                        .contains(QStringLiteral("winId")));
            QVERIFY(dropped.isEmpty());
            QVERIFY(log.lines().isEmpty());
            return;
        }
        socket->write(request);
        QVERIFY(dropped.wait(5000));
        // The refused request gets no answer, not even an error line.
        QVERIFY(!socket->canReadLine());
        QCOMPARE(log.lines(),
            QStringList {QStringLiteral("Test probe request longer than 65536 bytes; connection dropped")});
        // Another connection is served as before.
        auto next = connectToProbe();
        QVERIFY(next);
        QVERIFY(QJsonDocument::fromJson(answerOver(*next, windowRequest(20)))
                    .object()
                    .contains(QStringLiteral("winId")));
    }
};

QTEST_MAIN(TestTestProbe)
#include "tst_testprobe.moc"
