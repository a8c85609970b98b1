/*
 * Exercises the JSON preferences store on real files: values keep their types, damaged contents
 * are reported and copied aside, and a save that fails or is interrupted leaves a whole file
 * behind. A store reads its file when it is constructed, so a LogCapture has to exist before the
 * store whose load messages are wanted. Changes reach the disk through flush(), whose result tells
 * whether the save worked, and a second store on the same path shows what was really written.
 */
#include "FileSizeLimit.h"
#include "platform/DebugLog.h"
#include "platform/JsonPreferencesStore.h"
#include "platform/Platform.h"
#include "services/SettingsService.h"

#include <csignal>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace glimmora;

class TestPreferencesStore : public QObject
{
    Q_OBJECT

private:
    // Makes the folder first, since QFile creates files but no folders. The bytes are out when f
    // closes on return, so a store built afterwards reads them.
    QString writeFile(const QByteArray& bytes)
    {
        const QString path = m_dir->filePath(QStringLiteral("glimmora/preferences.json"));
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }

    // The kept copies of damaged files beside path, by name.
    static QStringList damagedCopies(const QString& path)
    {
        const QFileInfo file(path);
        // The pattern is wider than the names the store gives, so that look-alikes are listed too.
        // Order is by name, not age: a copy ending in Z-10 comes before one ending in Z-2.
        return file.dir().entryList({file.fileName() + QStringLiteral(".bad*")}, QDir::Files, QDir::Name);
    }

    std::unique_ptr<QTemporaryDir> m_dir;

    static bool writeFileAt(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    static QString readLink(const QString& path)
    {
        char buffer[4096];
        // readlink gives the text stored in the link, unresolved, so a relative link can be
        // compared as written. It adds no closing NUL, so the length comes from n.
        const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
        return n < 0 ? QString() : QFile::decodeName(QByteArray(buffer, n));
    }

    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

private Q_SLOTS:
    // Qt Test calls init() before each test function and again before each data row, so rows do
    // not see one another's files. Replacing the pointer deletes the previous folder.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void typesSurviveTheFile()
    {
        const QString path = m_dir->filePath(QStringLiteral("new/glimmora/preferences.json"));
        {
            // The first store is gone at the end of this block, so the second one can know the
            // values only from the file.
            JsonPreferencesStore store(path);
            store.setValue(QStringLiteral("int"), qint64(12));
            // A whole number on purpose: written as a bare 2, it could come back as an integer,
            // which the check on the variant below would catch.
            store.setValue(QStringLiteral("double"), 2.0);
            store.setValue(QStringLiteral("bool"), false);
            store.setValue(QStringLiteral("text"), QStringLiteral("Képek ❤️"));
            // A list of one, whose text looks like JSON, must come back neither as a plain string
            // nor as a parsed object.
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
        QCOMPARE(damagedCopies(path), QStringList {});
    }

    // The rows show two degrees of damage. If a single value is unusable, only that key is lost
    // and fade_duration beside it still reads back. If the bytes form no JSON object, even a
    // well-formed fade_duration goes with the rest.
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
        // Parsing that recursed once per bracket could exhaust the stack at this depth, so the
        // file has to be refused instead.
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
        // slide_duration is unusable or absent in each row, so it must not yield a number, while
        // key is the one that may survive.
        QVERIFY(!store.getInt(QStringLiteral("slide_duration")));
        QCOMPARE(store.getInt(key).has_value(), readable);
        QVERIFY2(log.contains(logLine), qPrintable(log.lines().join(u'\n')));

        // The damaged bytes are kept beside before the next save replaces the file.
        const QStringList copies = damagedCopies(path);
        QCOMPARE(copies.size(), 1);
        QVERIFY2(log.contains(QStringLiteral("Damaged preferences kept as ") + copies.front()),
            qPrintable(log.lines().join(u'\n')));
        QFile bad(QFileInfo(path).dir().filePath(copies.front()));
        QVERIFY(bad.open(QIODevice::ReadOnly));
        QCOMPARE(bad.readAll(), bytes);
        store.setValue(QStringLiteral("slide_duration"), qint64(7));
        QVERIFY(store.flush());
        QCOMPARE(JsonPreferencesStore(path).getInt(QStringLiteral("slide_duration")), qint64(7));
    }

    // A copy is named after the moment in UTC, with dashes for the colons, and gets a serial from
    // 2 up if that second is taken. At most five stay. The after column is in name order, as
    // damagedCopies() returns it.
    void damagedCopiesRotate_data()
    {
        QTest::addColumn<QStringList>("before"); // copies already there, each holding its own name
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("kept"); // the new copy's name
        QTest::addColumn<QStringList>("after");

        const QString p = QStringLiteral("preferences.json.bad-");
        QTest::newRow("first damage")
            << QStringList {} << "2026-12-15T17:14:03Z" << p + "2026-12-15T17-14-03Z"
            << QStringList {p + "2026-12-15T17-14-03Z"};
        QTest::newRow("a local clock is named in UTC")
            << QStringList {} << "2026-12-15T18:14:03+01:00" << p + "2026-12-15T17-14-03Z"
            << QStringList {p + "2026-12-15T17-14-03Z"};
        QTest::newRow("second damage in the same second")
            << QStringList {p + "2026-12-15T17-14-03Z"} << "2026-12-15T17:14:03Z"
            << p + "2026-12-15T17-14-03Z-2"
            << QStringList {p + "2026-12-15T17-14-03Z", p + "2026-12-15T17-14-03Z-2"};
        // The serials compare as numbers: 10 is the highest although Z-10 sorts before Z-9 as
        // text, so the next is 11. The free name without a serial is not used again, as it would
        // look older than the others.
        QTest::newRow("serials count on past a pruned first one")
            << QStringList {p + "2026-12-15T17-14-03Z-9", p + "2026-12-15T17-14-03Z-10"}
            << "2026-12-15T17:14:03Z" << p + "2026-12-15T17-14-03Z-11"
            << QStringList {p + "2026-12-15T17-14-03Z-10", p + "2026-12-15T17-14-03Z-11",
                   p + "2026-12-15T17-14-03Z-9"};
        // Age goes by the time in the name and then by the serial, so the copy of 2025 is the one
        // to go.
        QTest::newRow("the sixth drops the oldest")
            << QStringList {p + "2025-01-01T00-00-00Z", p + "2026-12-14T09-00-00Z",
                   p + "2026-12-15T17-14-03Z", p + "2026-12-15T17-14-03Z-2", p + "2026-12-15T17-14-03Z-10"}
            << "2026-12-15T17:14:04Z" << p + "2026-12-15T17-14-04Z"
            << QStringList {p + "2026-12-14T09-00-00Z", p + "2026-12-15T17-14-03Z",
                   p + "2026-12-15T17-14-03Z-10", p + "2026-12-15T17-14-03Z-2", p + "2026-12-15T17-14-04Z"};
        // All share one second, so the one without a serial counts as the oldest and gives way to
        // number 6.
        QTest::newRow("a newer copy in the same second goes last")
            << QStringList {p + "2026-12-15T17-14-03Z", p + "2026-12-15T17-14-03Z-2",
                   p + "2026-12-15T17-14-03Z-3", p + "2026-12-15T17-14-03Z-4", p + "2026-12-15T17-14-03Z-5"}
            << "2026-12-15T17:14:03Z" << p + "2026-12-15T17-14-03Z-6"
            << QStringList {p + "2026-12-15T17-14-03Z-2", p + "2026-12-15T17-14-03Z-3",
                   p + "2026-12-15T17-14-03Z-4", p + "2026-12-15T17-14-03Z-5", p + "2026-12-15T17-14-03Z-6"};
        // These names lack the full time stamp or its Z, so they are left alone, and the new copy
        // needs no serial.
        QTest::newRow("other files are not copies")
            << QStringList {QStringLiteral("preferences.json.bad"), p + "notes", p + "2026-12-15T17-14-03"}
            << "2026-12-15T17:14:03Z" << p + "2026-12-15T17-14-03Z"
            << QStringList {QStringLiteral("preferences.json.bad"), p + "2026-12-15T17-14-03",
                   p + "2026-12-15T17-14-03Z", p + "notes"};
    }

    // Each damaged file keeps its own copy, so a second damage never takes the first one's likes.
    void damagedCopiesRotate()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, now);
        QFETCH(QString, kept);
        QFETCH(QStringList, after);

        const QByteArray damaged = R"({"image_ratings_map": 5, "slide_duration": [})";
        const QString path = writeFile(damaged);
        const QDir folder = QFileInfo(path).dir();
        for (const QString& name : std::as_const(before))
            QVERIFY(writeFileAt(folder.filePath(name), name.toUtf8()));

        LogCapture log;
        const QDateTime time = QDateTime::fromString(now, Qt::ISODate);
        QVERIFY(time.isValid());
        // The store takes its clock as a function, and a fixed time makes the copy's name
        // predictable.
        JsonPreferencesStore store(path, [time] { return time; });
        QVERIFY2(log.contains(QStringLiteral("Damaged preferences kept as ") + kept),
            qPrintable(log.lines().join(u'\n')));
        QCOMPARE(damagedCopies(path), after);
        QCOMPARE(readAll(folder.filePath(kept)), damaged);
        for (const QString& name : std::as_const(before)) {
            if (after.contains(name))
                QCOMPARE(readAll(folder.filePath(name)), name.toUtf8());
        }
        // The save after it writes the file and leaves the copies alone.
        store.setValue(QStringLiteral("slide_duration"), qint64(7));
        QVERIFY(store.flush());
        QCOMPARE(damagedCopies(path), after);
    }

    void notARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        // Opening a FIFO to read normally waits until somebody opens it to write, and nobody here
        // does.
        QTest::newRow("FIFO") << "fifo";
        // The link leads to a device that never reports an end, so reading it all would not
        // finish.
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

    void savingThroughALink_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("writtenThrough");
        QTest::newRow("regular file") << "file" << true;
        QTest::newRow("regular file, relative link") << "relative" << true;
        // The save must follow the chain to its end; stopping at the first step would put a file
        // in place of the link in between.
        QTest::newRow("link to a link to a regular file") << "chain" << true;
        QTest::newRow("FIFO") << "fifo" << false;
        QTest::newRow("character device") << "device" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("nothing (dangling)") << "dangling" << false;
    }

    // A dotfile manager's link to a regular file is written through and stays a link; a link to anything else
    // is refused as a failed save, and neither the link nor what it leads to is replaced.
    void savingThroughALink()
    {
        QFETCH(QString, target);
        QFETCH(bool, writtenThrough);

        const QString path = m_dir->filePath(QStringLiteral("config/glimmora/preferences.json"));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        const QString dotfiles = m_dir->filePath(QStringLiteral("dotfiles"));
        QVERIFY(QDir().mkpath(dotfiles));
        // node is what the link finally leads to, linkText is what is stored in the link. They
        // differ for the relative link and the chain.
        QString node = dotfiles + QStringLiteral("/preferences.json");
        QString linkText = node;
        const QByteArray old = R"({"slide_duration": 5})";
        if (target == u"file" || target == u"relative" || target == u"chain") {
            QVERIFY(writeFileAt(node, old));
            // Counted from the link's own folder, config/glimmora, so two steps up reach the
            // temporary folder.
            if (target == u"relative")
                linkText = QStringLiteral("../../dotfiles/preferences.json");
            if (target == u"chain") {
                linkText = dotfiles + QStringLiteral("/current");
                QVERIFY(QFile::link(node, linkText));
            }
        } else if (target == u"fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(node).constData(), 0600), 0);
        } else if (target == u"device") {
            // A node of our own where the system lets us make one (as root), else the system's.
            if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, makedev(1, 5)) != 0)
                linkText = node = QStringLiteral("/dev/zero");
        } else if (target == u"folder") {
            QVERIFY(QDir().mkpath(node));
        }
        // symlink() stores the text untouched and does not mind a target that is absent, as the
        // dangling row needs.
        QCOMPARE(::symlink(QFile::encodeName(linkText).constData(), QFile::encodeName(path).constData()), 0);
        struct stat before
        {
        };
        // stat follows links, so this describes the node itself. It fails for the dangling row,
        // and nothing may exist there afterwards either.
        const bool nodeExisted = ::stat(QFile::encodeName(node).constData(), &before) == 0;

        auto store = std::make_shared<JsonPreferencesStore>(path);
        store->setValue(QStringLiteral("slide_duration"), qint64(9));
        // Started only now, so that messages from loading the file stay out and the lines come
        // from the save.
        LogCapture log;
        QCOMPARE(store->flush(), writtenThrough);

        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(readLink(path), linkText); // the link itself is never rewritten
        // No temporary file is left beside the link or the target.
        QCOMPARE(
            QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
            QStringList {QStringLiteral("preferences.json")});
        if (writtenThrough) {
            QVERIFY(log.lines().isEmpty());
            QCOMPARE(JsonPreferencesStore(path).getInt(QStringLiteral("slide_duration")), qint64(9));
            QCOMPARE(JsonPreferencesStore(node).getInt(QStringLiteral("slide_duration")), qint64(9));
            QVERIFY(!QFileInfo(node).isSymLink());
            return;
        }
        QVERIFY2(log.contains(QStringLiteral("Preferences could not be written: a link ")),
            qPrintable(log.lines().join(u'\n')));
        struct stat after
        {
        };
        QCOMPARE(::stat(QFile::encodeName(node).constData(), &after) == 0, nodeExisted);
        if (nodeExisted) {
            QCOMPARE(after.st_ino, before.st_ino); // the very node, not a file put in its place
            QCOMPARE(after.st_mode, before.st_mode);
        }
        // The folder holds the node alone, or nothing for the dangling row; a further entry would
        // be a leftover. With the system's own device there is nothing of ours to count.
        if (node.startsWith(dotfiles))
            QCOMPARE(QDir(dotfiles).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(),
                nodeExisted ? 1 : 0);

        // The save is reported as failed to whoever saved, which shows it as a failed save.
        Platform::instance().setPreferencesStore(store);
        SettingsService settings;
        QVERIFY(!QCoro::waitFor(settings.save()));
        // Platform is shared by the whole process, so the store on this row's folder is swapped
        // for another before that folder is deleted.
        Platform::instance().setPreferencesStore(std::make_shared<MemoryPreferencesStore>());
    }

    // A full disk shows only when the buffered bytes are flushed: the old file must survive it.
    void fullDiskKeepsTheOldFile()
    {
        const QByteArray old = R"({"slide_duration": 5})";
        const QString path = writeFile(old);
        JsonPreferencesStore store(path);
        // Four times the limit set below, which plays the part of the full disk, so the save
        // cannot fit.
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
        // With a mask of 0 the system takes no permission bits away, so private modes must come
        // from the store itself. The mask belongs to the whole process and is put back before the
        // first check, since a failing check returns at once.
        const mode_t previous = ::umask(0);
        const QString path = m_dir->filePath(QStringLiteral("fresh/glimmora/preferences.json"));
        JsonPreferencesStore store(path);
        store.setValue(QStringLiteral("a"), true);
        const bool written = store.flush();
        ::umask(previous);
        QVERIFY(written);
        // Qt reports rights for the owner and again for the current user. The mask drops the
        // owner's bits: 0x6600 becomes 0x0600.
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
        // With a plain file where the folder was, the folder cannot be made again and the path
        // below it cannot exist.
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
        // A large payload keeps each save busy for longer, so the kill is more likely to land
        // within one.
        const QString big(200000, QLatin1Char('x'));
        {
            JsonPreferencesStore store(path);
            store.setValue(QStringLiteral("generation"), qint64(0));
            store.setValue(QStringLiteral("payload"), big);
            QVERIFY(store.flush());
        }
        // A child rewrites the file as fast as it can and is killed at some point in the middle.
        const pid_t child = fork();
        // The child must not leave this loop, or it would go on running the tests as a second
        // process. The parent's SIGKILL ends it, which leaves it no chance to clean up.
        if (child == 0) {
            JsonPreferencesStore store(path);
            for (qint64 generation = 1;; ++generation) {
                store.setValue(QStringLiteral("generation"), generation);
                store.flush();
            }
        }
        // Time for the child to get into its saves. waitpid then makes sure it is gone before the
        // file is read.
        QTest::qWait(150);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        LogCapture log;
        JsonPreferencesStore store(path);
        // A half-written file would be logged as damaged, so silence means that the JSON was
        // whole.
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join(u'\n')));
        // Which generation won does not matter, 0 or a later one, as long as it comes with the
        // full payload.
        QVERIFY(store.getInt(QStringLiteral("generation")).has_value());
        QCOMPARE(store.getString(QStringLiteral("payload")), big);
    }
};

QTEST_GUILESS_MAIN(TestPreferencesStore)
#include "tst_preferencesstore.moc"
