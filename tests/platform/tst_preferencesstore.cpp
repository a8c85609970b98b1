#include "FileSizeLimit.h"
#include "platform/DebugLog.h"
#include "platform/JsonPreferencesStore.h"

#include <csignal>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace glimmora;

class TestPreferencesStore : public QObject
{
    Q_OBJECT

private:
    QString writeFile(const QByteArray& bytes)
    {
        const QString path = m_dir->filePath(QStringLiteral("glimmora/preferences.json"));
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }

    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void typesSurviveTheFile()
    {
        const QString path = m_dir->filePath(QStringLiteral("new/glimmora/preferences.json"));
        {
            JsonPreferencesStore store(path);
            store.setValue(QStringLiteral("int"), qint64(12));
            store.setValue(QStringLiteral("double"), 2.0);
            store.setValue(QStringLiteral("bool"), false);
            store.setValue(QStringLiteral("text"), QStringLiteral("Képek ❤️"));
            store.setValue(QStringLiteral("one"), QStringList {QStringLiteral("{\"a\":1}")});
            store.setValue(QStringLiteral("empty"), QStringList {});
            store.setValue(QStringLiteral("gone"), true);
            store.remove(QStringLiteral("gone"));
            QVERIFY(store.flush());
        }
        JsonPreferencesStore store(path);
        QCOMPARE(store.getInt(QStringLiteral("int")), qint64(12));
        QVERIFY(std::holds_alternative<double>(*store.value(QStringLiteral("double"))));
        QCOMPARE(store.getDouble(QStringLiteral("double")), 2.0);
        QCOMPARE(store.getBool(QStringLiteral("bool")), false);
        QCOMPARE(store.getString(QStringLiteral("text")), QStringLiteral("Képek ❤️"));
        QCOMPARE(store.getStringList(QStringLiteral("one")), QStringList {QStringLiteral("{\"a\":1}")});
        QCOMPARE(store.getStringList(QStringLiteral("empty")), QStringList {});
        QVERIFY(!store.value(QStringLiteral("gone")));

        // User bits only: group and others get nothing.
        QCOMPARE(QFile::permissions(path) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);
        QVERIFY(!QFile::exists(path + QStringLiteral(".bad")));
    }

    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("readable"); // the key still reads back as an integer
        QTest::addColumn<QString>("logLine");

        QTest::newRow("not JSON") << QByteArray("slide_duration=5") << "slide_duration" << false
                                  << "not a JSON object";
        QTest::newRow("truncated") << QByteArray("{\"slide_duration\": 5, \"max_zo") << "slide_duration"
                                   << false << "not a JSON object";
        QTest::newRow("array at the top")
            << QByteArray("[1,2]") << "slide_duration" << false << "not a JSON object";
        QTest::newRow("wrong type") << QByteArray(R"({"slide_duration": "five", "fade_duration": 5})")
                                    << "fade_duration" << true << "slide_duration is not an integer";
        QTest::newRow("nested object") << QByteArray(R"({"slide_duration": {"a": 1}, "fade_duration": 5})")
                                       << "fade_duration" << true << "slide_duration has an unusable value";
        QTest::newRow("list with a number")
            << QByteArray(R"({"local_folders_list": ["a", 1], "fade_duration": 5})") << "fade_duration"
            << true << "local_folders_list has an unusable value";
        QTest::newRow("nested 100,000 deep") << QByteArray(100000, '[') + QByteArray(100000, ']')
                                             << "slide_duration" << false << "not a JSON object";
        QTest::newRow("deep inside an object") << QByteArray(R"({"fade_duration": 5, "x": )")
                + QByteArray(100000, '[') + QByteArray(100000, ']') + "}"
                                               << "fade_duration" << false << "not a JSON object";
    }

    void damagedFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, key);
        QFETCH(bool, readable);
        QFETCH(QString, logLine);

        const QString path = writeFile(bytes);
        LogCapture log;
        JsonPreferencesStore store(path);
        QVERIFY(!store.getInt(QStringLiteral("slide_duration")));
        QCOMPARE(store.getInt(key).has_value(), readable);
        QVERIFY2(log.contains(logLine), qPrintable(log.lines().join(u'\n')));

        // The damaged bytes are kept beside before the next save replaces the file.
        QFile bad(path + QStringLiteral(".bad"));
        QVERIFY(bad.open(QIODevice::ReadOnly));
        QCOMPARE(bad.readAll(), bytes);
        store.setValue(QStringLiteral("slide_duration"), qint64(7));
        QVERIFY(store.flush());
        QCOMPARE(JsonPreferencesStore(path).getInt(QStringLiteral("slide_duration")), qint64(7));
    }

    void notARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("folder") << "folder";
    }

    // Each returns at once with defaults instead of hanging or reading for ever.
    void notARegularFile()
    {
        QFETCH(QString, kind);
        const QString path = m_dir->filePath(QStringLiteral("preferences.json"));
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else
            QVERIFY(QDir().mkpath(path));
        LogCapture log;
        JsonPreferencesStore store(path);
        QVERIFY(!store.getInt(QStringLiteral("slide_duration")));
        QVERIFY2(log.contains(QStringLiteral("Preferences could not be read: not a regular file")),
            qPrintable(log.lines().join(u'\n')));
    }

    // A full disk shows only when the buffered bytes are flushed: the old file must survive it.
    void fullDiskKeepsTheOldFile()
    {
        const QByteArray old = R"({"slide_duration": 5})";
        const QString path = writeFile(old);
        JsonPreferencesStore store(path);
        store.setValue(QStringLiteral("payload"), QString(4096, QLatin1Char('x')));

        LogCapture log;
        bool written = false;
        {
            FileSizeLimit limit(1024);
            QVERIFY(limit.ok());
            written = store.flush();
        }

        QVERIFY(!written);
        QVERIFY2(log.contains(QStringLiteral("Preferences could not be written: ")),
            qPrintable(log.lines().join(u'\n')));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
        const QStringList leftovers = QDir(QFileInfo(path).path()).entryList(QDir::Files);
        QCOMPARE(leftovers, QStringList {QStringLiteral("preferences.json")});
    }

    void foldersAndFilesAreOwnerOnlyWhateverTheUmask()
    {
        const mode_t previous = ::umask(0);
        const QString path = m_dir->filePath(QStringLiteral("fresh/glimmora/preferences.json"));
        JsonPreferencesStore store(path);
        store.setValue(QStringLiteral("a"), true);
        const bool written = store.flush();
        ::umask(previous);
        QVERIFY(written);
        QCOMPARE(QFile::permissions(path) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);
        QCOMPARE(QFile::permissions(QFileInfo(path).path()) & 0x0FFF,
            QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    }

    void failedWriteKeepsTheOldFile()
    {
        const QString path = writeFile(R"({"slide_duration": 5})");
        JsonPreferencesStore store(path);
        // Replace the folder by a plain file: nothing can be written there.
        QVERIFY(QDir(QFileInfo(path).path()).removeRecursively());
        QFile blocker(QFileInfo(path).path());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        LogCapture log;
        store.setValue(QStringLiteral("slide_duration"), qint64(9));
        QVERIFY(!store.flush());
        QVERIFY(log.contains(QStringLiteral("Preferences could not be written")));
    }

    void killedWriterLeavesOldOrNewFile()
    {
        const QString path = m_dir->filePath(QStringLiteral("glimmora/preferences.json"));
        const QString big(200000, QLatin1Char('x'));
        {
            JsonPreferencesStore store(path);
            store.setValue(QStringLiteral("generation"), qint64(0));
            store.setValue(QStringLiteral("payload"), big);
            QVERIFY(store.flush());
        }
        // A child rewrites the file as fast as it can and is killed at some point in the middle.
        const pid_t child = fork();
        if (child == 0) {
            JsonPreferencesStore store(path);
            for (qint64 generation = 1;; ++generation) {
                store.setValue(QStringLiteral("generation"), generation);
                store.flush();
            }
        }
        QTest::qWait(150);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        LogCapture log;
        JsonPreferencesStore store(path);
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join(u'\n')));
        QVERIFY(store.getInt(QStringLiteral("generation")).has_value());
        QCOMPARE(store.getString(QStringLiteral("payload")), big);
    }
};

QTEST_GUILESS_MAIN(TestPreferencesStore)
#include "tst_preferencesstore.moc"
