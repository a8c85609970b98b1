#include "platform/DebugLog.h"
#include "SlideshowFixture.h"

#include <grp.h>
#include <QGuiApplication>
#include <QTest>
#include <sys/prctl.h>
#include <unistd.h>

using namespace glimmora;
using namespace glimmora::test;

// Root reads a folder of mode 000, which would make this check worthless: the whole test runs as "nobody".
static bool dropRootPrivileges()
{
    if (::geteuid() != 0)
        return true;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
        || ::setresuid(65534, 65534, 65534) != 0)
        return false;
    // Keeps /proc/self readable for LeakSanitizer after the switch.
    ::prctl(PR_SET_DUMPABLE, 1);
    qputenv("HOME", "/tmp");
    qputenv("TMPDIR", "/tmp");
    return true;
}

class TestUnreadableFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unreadableSubfolderInTheMiddleFolder()
    {
        QVERIFY(::geteuid() != 0);
        SlideshowFixture fx;
        QVERIFY(fx.dir.isValid());
        QVERIFY(fx.picture(QStringLiteral("f1/a.jpg")));
        QVERIFY(fx.picture(QStringLiteral("f2/ok/b.jpg")));
        QVERIFY(fx.picture(QStringLiteral("f2/locked/c.jpg")));
        QVERIFY(fx.picture(QStringLiteral("f3/d.jpg")));
        QVERIFY(QFile::setPermissions(fx.path(QStringLiteral("f2/locked")), QFileDevice::Permissions()));
        fx.addFolder(QStringLiteral("f1"));
        fx.addFolder(QStringLiteral("f2"));
        fx.addFolder(QStringLiteral("f3"));

        LogCapture log;
        auto state = fx.makeState();
        QVERIFY(reloadAndWait(*state));

        QCOMPARE(state->playback()->allImages().size(), size_t(1));
        QCOMPARE(state->playback()->allImages().front()->title(), QStringLiteral("a.jpg"));
        const QString error = QStringLiteral("Cannot list folder \"%1\": Permission denied")
                                  .arg(fx.path(QStringLiteral("f2/locked")));
        QCOMPARE(log.count(QStringLiteral("Error loading images: ") + error), 1);
        // The first folder's picture plays from before the listing ended: the error is told over it.
        QVERIFY(state->messageBar()->visible());
        QCOMPARE(state->messageBar()->text(), QStringLiteral("Hiba történt a képek betöltésekor: ") + error);
        QVERIFY(state->playback()->currentSlide());

        QFile::setPermissions(fx.path(QStringLiteral("f2/locked")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        state.reset();
        QTRY_COMPARE(SlideItem::liveCount(), 0);
    }
};

int main(int argc, char** argv)
{
    if (!dropRootPrivileges()) {
        qCritical("could not drop root privileges");
        return 1;
    }
    QGuiApplication app(argc, argv);
    TestUnreadableFolder test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_unreadablefolder.moc"
