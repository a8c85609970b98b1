/*
 * Checks that program arguments turn into either a CommandLine to run with or a CommandLineExit
 * with a status and a text to print. A second table checks that window system options are dropped
 * while the rest stays in order. initTestCase() builds a temporary folder with two subfolders and
 * one file and makes it the current one, since the rows name their folders relative to it.
 */
#include "GlimmoraApp.h"
#include "platform/CommandLine.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;

class TestCommandLine : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Qt Test calls this once, before any row is built. The version must be set by then, because
    // parses_data() reads it for its last row.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Nyaralás 2024")));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("b")));
        // Opening for writing is enough to create the file, which stays empty.
        QFile file(m_dir.filePath(QStringLiteral("kep.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(QDir::setCurrent(m_dir.path()));
        setApplicationIdentity();
        QVERIFY(!QCoreApplication::applicationVersion().isEmpty());
    }

    void parses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitStatus"); // -1: the program runs
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<QStringList>("folders"); // relative to the temporary folder
        QTest::addColumn<QString>("message"); // part of the text printed on exit

        QTest::newRow("nothing") << QStringList {} << -1 << false << QStringList {} << QString();
        QTest::newRow("full screen") << QStringList {"--fullscreen"} << -1 << true << QStringList {}
                                     << QString();
        // The result is expected to be absolute with one slash at the end, whether or not the
        // argument had one: b becomes b/ below the temporary folder.
        QTest::newRow("folders in order, relative and with spaces")
            << QStringList {"b", "Nyaralás 2024/"} << -1 << false << QStringList {"b/", "Nyaralás 2024/"}
            << QString();
        QTest::newRow("folder and full screen in any order")
            << QStringList {"b", "--fullscreen"} << -1 << true << QStringList {"b/"} << QString();
        // One bad folder stops the start, even though b before it exists.
        QTest::newRow("missing folder")
            << QStringList {"b", "nincs"} << 2 << false << QStringList {} << "not a folder: nincs";
        QTest::newRow("a file is not a folder")
            << QStringList {"kep.jpg"} << 2 << false << QStringList {} << "not a folder: kep.jpg";
        QTest::newRow("unknown option")
            << QStringList {"--shuffle"} << 2 << false << QStringList {} << "Unknown option 'shuffle'";
        QTest::newRow("help") << QStringList {"--help"} << 0 << false << QStringList {} << "--fullscreen";
        QTest::newRow("version") << QStringList {"--version"} << 0 << false << QStringList {}
                                 << "glimmora " + QCoreApplication::applicationVersion();
    }

    void parses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitStatus);
        QFETCH(bool, fullscreen);
        QFETCH(QStringList, folders);
        QFETCH(QString, message);

        // The first entry is the program's own name, as in argv, not an argument to parse.
        arguments.prepend(QStringLiteral("glimmora"));
        const auto parsed = parseCommandLine(arguments);
        if (exitStatus >= 0) {
            const auto* exit = std::get_if<CommandLineExit>(&parsed);
            QVERIFY2(exit, "expected the program to end");
            QCOMPARE(exit->status, exitStatus);
            QVERIFY2(exit->text.contains(message), qPrintable(exit->text));
            return;
        }
        const auto* line = std::get_if<CommandLine>(&parsed);
        // An unexpected exit is reported with its own text, which tells what the parser refused.
        if (!line)
            QFAIL(qPrintable(std::get<CommandLineExit>(parsed).text));
        QCOMPARE(line->fullscreen, fullscreen);
        QStringList expected;
        for (const QString& folder : folders)
            expected.append(QDir(m_dir.path()).absolutePath() + '/' + folder);
        QCOMPARE(line->folders, expected);
    }

    // What the GUI application would take out before the command line is read.
    void windowSystemOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("kept");

        // The value has to go with its option, or offscreen would be left over and taken for a
        // folder.
        QTest::newRow("platform with its value")
            << QStringList {"-platform", "offscreen", "b"} << QStringList {"b"};
        QTest::newRow("two dashes and a flag")
            << QStringList {"--qwindowgeometry", "10x10", "-reverse"} << QStringList {};
        // Unknown options are left in, so that the parser can refuse them with a message.
        QTest::newRow("own options and unknown ones stay")
            << QStringList {"--fullscreen", "--bogus", "-x"} << QStringList {"--fullscreen", "--bogus", "-x"};
    }

    void windowSystemOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, kept);
        arguments.prepend(QStringLiteral("glimmora"));
        kept.prepend(QStringLiteral("glimmora"));
        QCOMPARE(withoutWindowSystemOptions(arguments), kept);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
