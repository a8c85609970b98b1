/*
 * Plays the desktop's screen-saver service on a private session bus and checks how
 * ScreenSaverInhibitor asks it for a hold and gives that hold back. A new fake is published before
 * each test and withdrawn afterwards. The tests switch the inhibitor with setActive() and then
 * read the fake's call list and its set of cookies still held. The fake lives in the test's own
 * thread, so its slots run when the event loop turns, and the tests poll for their effects.
 */
#include "platform/DebugLog.h"
#include "platform/ScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>

using namespace glimmora;

// The desktop's screen-saver service, on its own connection to the test's private session bus.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList calls;
    // Cookies handed out and not yet given back; empty means that nothing holds the screen.
    QSet<uint> held;

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason)
    {
        calls.append(QStringLiteral("Inhibit %1").arg(application));
        Q_UNUSED(reason)
        held.insert(++m_next);
        return m_next;
    }
    void UnInhibit(uint cookie)
    {
        calls.append(QStringLiteral("UnInhibit %1").arg(cookie));
        held.remove(cookie);
    }

private:
    // Raised before use, so the first cookie of a new fake is 41, the number the release test
    // expects.
    uint m_next = 40;
};

class TestScreenSaverInhibitor : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeScreenSaver> m_service;
    // QDBusConnection has no default constructor, so this is a placeholder until publish() assigns
    // the real connection.
    QDBusConnection m_serviceBus {QString()};

    bool publish()
    {
        m_service = std::make_unique<FakeScreenSaver>();
        m_serviceBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake"));
        // The object goes up before the name, so whoever sees the name can already reach the
        // object.
        return m_serviceBus.registerObject(
                   ScreenSaverInhibitor::objectPath, m_service.get(), QDBusConnection::ExportAllSlots)
            && m_serviceBus.registerService(ScreenSaverInhibitor::serviceName);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    }

    void init() { QVERIFY(publish()); }

    void cleanup()
    {
        m_serviceBus.unregisterService(ScreenSaverInhibitor::serviceName);
        m_serviceBus.unregisterObject(ScreenSaverInhibitor::objectPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
        // Freed last, once the bus can no longer route a call to it.
        m_service.reset();
    }

    void heldWhileActiveAndReleasedAfter()
    {
        LogCapture log;
        ScreenSaverInhibitor inhibitor;
        inhibitor.setActive(true);
        QTRY_VERIFY(inhibitor.isInhibited());
        QCOMPARE(m_service->calls, QStringList {"Inhibit Glimmora"});
        QCOMPARE(m_service->held.size(), 1);
        QVERIFY(log.contains(QStringLiteral("Screen saver inhibited")));

        inhibitor.setActive(false);
        // The inhibitor's own state drops at once, while the service hears of it later and has to
        // be polled.
        QVERIFY(!inhibitor.isInhibited());
        QTRY_VERIFY(m_service->held.isEmpty());
        QCOMPARE(m_service->calls.last(), QStringLiteral("UnInhibit 41"));
        QVERIFY(log.contains(QStringLiteral("Screen saver inhibition released")));

        inhibitor.setActive(true);
        QTRY_COMPARE(m_service->held.size(), 1);
    }

    void switchedOffBeforeTheAnswerEndsReleased()
    {
        ScreenSaverInhibitor inhibitor;
        inhibitor.setActive(true);
        inhibitor.setActive(false);
        inhibitor.setActive(true);
        inhibitor.setActive(false);
        // Four switches come down to two calls, one Inhibit and its UnInhibit.
        QTRY_COMPARE(m_service->calls.size(), 2);
        // Leaves time for a late second Inhibit, which would show up as a held cookie.
        QTest::qWait(100);
        QCOMPARE(m_service->calls.first(), QStringLiteral("Inhibit Glimmora"));
        QVERIFY(m_service->held.isEmpty());
        QVERIFY(!inhibitor.isInhibited());
    }

    void releasedWhenDestroyed()
    {
        {
            ScreenSaverInhibitor inhibitor;
            inhibitor.setActive(true);
            QTRY_VERIFY(inhibitor.isInhibited());
        }
        // The release sent on destruction still has to reach the fake through the event loop.
        QTRY_VERIFY(m_service->held.isEmpty());
    }

    void noServiceIsQuiet()
    {
        // Takes away the service that init() has just published.
        cleanup();
        LogCapture log;
        ScreenSaverInhibitor inhibitor;
        inhibitor.setActive(true);
        QTRY_VERIFY(log.contains(QStringLiteral("Screen saver inhibition unavailable")));
        inhibitor.setActive(false);
        inhibitor.setActive(true);
        QTest::qWait(100);
        QVERIFY(!inhibitor.isInhibited());
        // The second activation fails as well but must not log again.
        QCOMPARE(log.lines().filter(QStringLiteral("unavailable")).size(), 1);
        QVERIFY(publish()); // for cleanup()
    }
};

QTEST_GUILESS_MAIN(TestScreenSaverInhibitor)
#include "tst_screensaverinhibitor.moc"
