/*
 * Drives LoopbackReceiver over real TCP connections on this machine and checks both what the
 * client reads and what the redirected signal delivers. Client and receiver share one thread, so
 * the fetch helper has to turn the event loop itself while it waits for the answer. One test runs
 * a table of single requests, each against a new receiver. The other fills one receiver with idle
 * connections and a wrong state before the right redirect arrives. Both create the receiver with
 * the state "st8" and must call listen() before taking the port from the redirect address.
 */
#include "services/LoopbackReceiver.h"

#include <memory>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

using namespace glimmora;

namespace {

struct RawReply
{
    QByteArray statusLine;
    QByteArray contentType;
    // Stays -1 when the header is absent, so comparing it with the body size fails even for an
    // empty body.
    qint64 contentLength = -1;
    QByteArray body;
    // Stays false when the deadline ends the wait, which tells a complete answer on a connection
    // left open from one that was closed.
    bool closedByServer = false;
};

// A plain socket as the simplest browser: one request, then everything until the receiver closes.
RawReply fetch(quint16 port, const QByteArray& target)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nUser-Agent: test\r\nAccept: text/html\r\n\r\n");
    QByteArray raw;
    RawReply reply;
    QDeadlineTimer deadline(10'000);
    while (!deadline.hasExpired()) {
        // Lets the receiver, on this same thread, answer.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Kept short because the receiver cannot run while this blocks; the next pass gives it the
        // event loop again.
        socket.waitForReadyRead(20);
        raw += socket.readAll();
        if (socket.state() == QAbstractSocket::UnconnectedState) {
            // Bytes received before the disconnect can still be read after it, so the buffer is
            // emptied once more before leaving.
            raw += socket.readAll();
            reply.closedByServer = true;
            break;
        }
    }
    // Without the blank line that ends the headers, the status line stays empty and the caller's
    // comparison fails.
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return reply;
    // Splitting at the line feed leaves a carriage return at the end of each line; trimmed() takes
    // it off below.
    const QList<QByteArray> lines = raw.left(headEnd).split('\n');
    reply.statusLine = lines.value(0).trimmed();
    for (const QByteArray& line : lines) {
        // Header names match in any case, but the value is cut from the original line: 13 and 15
        // are the lengths of the two prefixes, colon included.
        const QByteArray lower = line.toLower();
        if (lower.startsWith("content-type:"))
            reply.contentType = line.mid(13).trimmed();
        if (lower.startsWith("content-length:"))
            reply.contentLength = line.mid(15).trimmed().toLongLong();
    }
    reply.body = raw.mid(headEnd + 4);
    return reply;
}

// Needs a listening receiver. QUrl gives -1 for an address without a port, which the cast would
// turn into 65535.
quint16 portOf(const LoopbackReceiver& receiver)
{
    return quint16(QUrl(receiver.redirectUri()).port());
}

} // namespace

class TestLoopbackReceiver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("page");
        // Tells whether the redirected signal is expected. Errors that come with the right state
        // are handed over too, so this does not mean a successful sign-in.
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("signed in") << QByteArray("/?state=st8&code=4%2F0Abc&scope=x") << QByteArray("200 OK")
                                   << "Sikeres bejelentkezés" << true;
        QTest::newRow("consent refused") << QByteArray("/?state=st8&error=access_denied")
                                         << QByteArray("200 OK") << "A bejelentkezés elmaradt" << true;
        QTest::newRow("another error") << QByteArray("/?state=st8&error=server_error") << QByteArray("200 OK")
                                       << "A bejelentkezés nem sikerült" << true;
        QTest::newRow("wrong state") << QByteArray("/?state=other&code=4%2Fstolen")
                                     << QByteArray("400 Bad Request") << "Ismeretlen bejelentkezési kérés"
                                     << false;
        QTest::newRow("no state") << QByteArray("/?code=4%2Fstolen") << QByteArray("400 Bad Request")
                                  << "Ismeretlen bejelentkezési kérés" << false;
        QTest::newRow("another path")
            << QByteArray("/favicon.ico") << QByteArray("404 Not Found") << "Nem található" << false;
    }

    // A complete HTTP answer reaches the client before the socket closes, and the result is handed over
    // afterwards, queued, to a handler that may delete the receiver.
    void answers()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, status);
        QFETCH(QString, page);
        QFETCH(bool, handedOver);

        // The handler connected below deletes the receiver, and QPointer turns null when that
        // happens, which the end of the test checks.
        QPointer<LoopbackReceiver> receiver = new LoopbackReceiver(QStringLiteral("st8"));
        QVERIFY(receiver->listen());
        QSignalSpy redirected(receiver.data(), &LoopbackReceiver::redirected);
        connect(receiver.data(), &LoopbackReceiver::redirected, receiver.data(), &QObject::deleteLater);

        const RawReply reply = fetch(portOf(*receiver), target);
        QCOMPARE(reply.statusLine, "HTTP/1.1 " + status);
        QCOMPARE(reply.contentType, QByteArray("text/html; charset=utf-8"));
        // Equal sizes show that closing the connection did not cut the page short.
        QCOMPARE(reply.contentLength, reply.body.size());
        QVERIFY2(QString::fromUtf8(reply.body).contains(page), reply.body.constData());
        QVERIFY(reply.closedByServer);

        if (handedOver) {
            // The signal is queued, so it may come after fetch has returned. The spy keeps copies
            // of the arguments, which stay readable once the receiver is gone.
            QTRY_COMPARE(redirected.count(), 1);
            const auto query = redirected.first().first().value<QUrlQuery>();
            QCOMPARE(query.queryItemValue(QStringLiteral("state")), QStringLiteral("st8"));
            QTRY_VERIFY(receiver.isNull()); // deleted later, by the handler
        } else {
            // Turns the event loop for 50 ms so that a signal queued by mistake would arrive
            // before the count is compared with 0.
            QTest::qWait(50);
            QCOMPARE(redirected.count(), 0);
            QVERIFY(receiver->isListening());
            // No signal means that deleteLater was not triggered, so the test frees the receiver
            // itself.
            delete receiver;
        }
    }

    // A local process calls first with a wrong state and leaves connections open: the real redirect still
    // gets through, and the idle connections are closed.
    void wrongStateThenRightOne()
    {
        LoopbackReceiver receiver(QStringLiteral("st8"));
        QVERIFY(receiver.listen());
        QSignalSpy redirected(&receiver, &LoopbackReceiver::redirected);
        const quint16 port = portOf(receiver);

        // Holds the client ends open to the end of the test; destroying one would close its
        // connection from this side and hide what the receiver does.
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        // The <= opens one connection more than the cap, which forces the receiver to drop one.
        for (int i = 0; i <= LoopbackReceiver::kMaxConnections; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(idle.back()->waitForConnected(5000));
        }
        // Over the cap, the oldest gives way at once.
        QTRY_VERIFY_WITH_TIMEOUT(idle.front()->state() == QAbstractSocket::UnconnectedState, 2000);
        QTRY_COMPARE(receiver.connectionCount(), LoopbackReceiver::kMaxConnections);

        // The receiver is at its cap when this request connects, so it must make room for a
        // newcomer even then.
        QCOMPARE(
            fetch(port, "/?state=forged&code=4%2Fstolen").statusLine, QByteArray("HTTP/1.1 400 Bad Request"));
        QVERIFY(receiver.isListening());
        const RawReply right = fetch(port, "/?state=st8&code=4%2Fgood");
        QCOMPARE(right.statusLine, QByteArray("HTTP/1.1 200 OK"));
        QTRY_COMPARE(redirected.count(), 1);
        // FullyDecoded turns the %2F of the request back into a slash: 4%2Fgood is compared as
        // 4/good.
        QCOMPARE(redirected.first().first().value<QUrlQuery>().queryItemValue(
                     QStringLiteral("code"), QUrl::FullyDecoded),
            QStringLiteral("4/good"));
        // The right state ends the listening, while the forged one above had to leave it on.
        QVERIFY(!receiver.isListening());

        // Connections that never sent a request are closed after a few seconds.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(idle.begin(), idle.end(),
                [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; }),
            LoopbackReceiver::kIdleTimeoutMs + 5000);
        // Closed connections must also leave the receiver's own count, or they would go on using
        // up the cap.
        QTRY_COMPARE(receiver.connectionCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLoopbackReceiver)
#include "tst_loopbackreceiver.moc"
