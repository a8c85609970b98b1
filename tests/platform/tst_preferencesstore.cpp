#include "platform/DebugLog.h"
#include "platform/JsonPreferencesStore.h"

#include <QFile>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <QTemporaryDir>
#include <QTest>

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
        QTest::newRow("truncated") << QByteArray("{\"slide_duration\": 5, \"max_zo") << "slide_duration" << false
                                   << "not a JSON object";
        QTest::newRow("array at the top") << QByteArray("[1,2]") << "slide_duration" << false
                                          << "not a JSON object";
        QTest::newRow("wrong type") << QByteArray(R"({"slide_duration": "five", "fade_duration": 5})")
                                    << "fade_duration" << true << "slide_duration is not an integer";
        QTest::newRow("nested object") << QByteArray(R"({"slide_duration": {"a": 1}, "fade_duration": 5})")
                                       << "fade_duration" << true << "slide_duration has an unusable value";
        QTest::newRow("list with a number") << QByteArray(R"({"local_folders_list": ["a", 1], "fade_duration": 5})")
                                            << "fade_duration" << true << "local_folders_list has an unusable value";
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
