/*
 * Checks how local folders become the pictures of a slideshow, using real files, links and
 * directories below a temporary folder. Some tests hand a job straight to the folder listing and
 * inspect its result; the others go through the fixture, from settings to screen state to reload
 * to playback. There the order matters: files and settings come first, then a listing begun ahead
 * if the test wants one, then the state, its signal handlers and the reload. A reload works
 * asynchronously, so results are read once the count of running reloads is back to zero, or
 * recorded by handlers on the way.
 */
#include "catalogue/LocalFolderScan.h"
#include "catalogue/LocalFolderSource.h"
#include "platform/DebugLog.h"
#include "screens/slideshow/SlidePreparer.h"
#include "SlideshowFixture.h"

#include <fcntl.h>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <sys/stat.h>
#include <unistd.h>

using namespace glimmora;
using namespace glimmora::test;

class TestLocalReload : public QObject
{
    Q_OBJECT

    // "relative path|source name|nsfw flag" of every gathered item, sorted.
    static QStringList gathered(const SlideShowScreenState& state, const SlideshowFixture& fx)
    {
        // Plain strings let a test compare path, source and flag in one go, and a failure prints
        // the entry that differs.
        QStringList out;
        const QString root = fx.dir.path() + QLatin1Char('/');
        for (const ImageItemPtr& item : state.playback()->allImages()) {
            QString file = item->localFile().value_or(QString());
            // Cuts by length, slash included, so with the root "/tmp/x/" the file "/tmp/x/p/a.jpg"
            // becomes "p/a.jpg". An item without a local file stays an empty string.
            file.remove(0, root.size());
            out.append(QStringLiteral("%1|%2|%3").arg(file, item->sourceName()).arg(int(item->isNsfw)));
        }
        // Sorting takes the listing order out of the comparison. It goes by character code, so
        // expected lists need "." before capitals and capitals before small letters.
        out.sort();
        return out;
    }

    // The title of the first slide that comes on screen, once one has.
    static std::shared_ptr<QString> recordFirstShown(SlideShowScreenState& state)
    {
        // Shared between the caller and the handler, because the handler outlives this function.
        // It stays empty until a slide shows, and this must be called before the reload runs or
        // the first change is missed.
        auto first = std::make_shared<QString>();
        PlaybackState* playback = state.playback();
        // The playback is also the context object, so the connection ends with it and the captured
        // pointer is not used afterwards.
        connect(playback, &PlaybackState::currentSlideChanged, playback, [first, playback] {
            if (first->isEmpty() && playback->currentSlide())
                *first = playback->currentSlide()->item->title();
        });
        return first;
    }

private Q_SLOTS:
    void pathHelpers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("normalised");
        QTest::addColumn<QString>("sourceName");
        QTest::newRow("plain") << "/home/u/p"
                               << "/home/u/p/"
                               << "p";
        QTest::newRow("trailing slash") << "/home/u/p/"
                                        << "/home/u/p/"
                                        << "p";
        // Only a missing final slash is added; doubled ones inside or at the end stay. The source
        // name is the last part that is not empty.
        QTest::newRow("doubled slashes") << "/home//p//"
                                         << "/home//p//"
                                         << "p";
        // The root has no such part, so its name falls back to the slash itself.
        QTest::newRow("root") << "/"
                              << "/"
                              << "/";
    }

    void pathHelpers()
    {
        QFETCH(QString, path);
        QFETCH(QString, normalised);
        QFETCH(QString, sourceName);
        QCOMPARE(normalisedFolderPath(path), normalised);
        QCOMPARE(localSourceName(path), sourceName);
    }

    void gathersFolders_data()
    {
        QTest::addColumn<QStringList>("tree"); // picture files; "txt:" a text file; "link:name>target"
        QTest::addColumn<QStringList>("folders"); // relative; "!" marks NSFW
        QTest::addColumn<QStringList>("expected");

        // A picture belongs to the innermost configured folder: b.jpg and deep/c.png take name and
        // flag from "private" and are not listed a second time under "p".
        QTest::newRow("folder with a configured NSFW folder inside")
            << QStringList {"p/a.jpg", "p/private/b.jpg", "p/private/deep/c.png"}
            << QStringList {"p", "!p/private"}
            << QStringList {"p/a.jpg|p|0", "p/private/b.jpg|private|1", "p/private/deep/c.png|private|1"};
        // A bare prefix test would take "p2/b.jpg" for a file inside "p"; the comparison has to
        // include the slash.
        QTest::newRow("p2 is not inside p") << QStringList {"p/a.jpg", "p2/b.jpg"} << QStringList {"p", "!p2"}
                                            << QStringList {"p/a.jpg|p|0", "p2/b.jpg|p2|1"};
        // The last extension decides, so "e.jpg.txt" is out, as are gif and heic.
        QTest::newRow("extensions, case-insensitive, hidden files included")
            << QStringList {"f/IMG_01.JPG", "f/a.Jpeg", "f/b.WEBP", "f/g.png", "f/.hidden/h.png", "f/c.gif",
                   "f/d.heic", "f/e.jpg.txt", "txt:f/notes.txt"}
            << QStringList {"f"}
            << QStringList {
                   "f/.hidden/h.png|f|0", "f/IMG_01.JPG|f|0", "f/a.Jpeg|f|0", "f/b.WEBP|f|0", "f/g.png|f|0"};
        QTest::newRow("same folder twice: the first entry wins")
            << QStringList {"f/a.jpg"} << QStringList {"f", "!f"} << QStringList {"f/a.jpg|f|0"};
        QTest::newRow("missing folder skipped silently")
            << QStringList {"f/a.jpg"} << QStringList {"missing", "f"} << QStringList {"f/a.jpg|f|0"};
        // Link targets are relative to the folder holding the link: "loop" in f/sub points back to
        // f, "other" to g. Linked files are not merged, so a.jpg and alias.jpg are two items, and
        // c.jpg is reported below the link's own name.
        QTest::newRow("links: loop not followed, dangling ignored, link to a file taken")
            << QStringList {"f/a.jpg", "f/sub/b.jpg", "link:f/sub/loop>..", "link:f/dangling.jpg>nowhere.jpg",
                   "link:f/alias.jpg>a.jpg", "g/c.jpg", "link:f/other>../g"}
            << QStringList {"f"}
            << QStringList {"f/a.jpg|f|0", "f/alias.jpg|f|0", "f/other/c.jpg|f|0", "f/sub/b.jpg|f|0"};
        // The listing goes by name alone and does not look at the content.
        QTest::newRow("zero-byte and text files with a picture name are gathered")
            << QStringList {"txt:f/empty.jpg", "txt:f/text.png"} << QStringList {"f"}
            << QStringList {"f/empty.jpg|f|0", "f/text.png|f|0"};
    }

    void gathersFolders()
    {
        QFETCH(QStringList, tree);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, expected);

        SlideshowFixture fx;
        for (const QString& entry : tree) {
            if (entry.startsWith(QLatin1String("txt:"))) {
                // The name picks the content: one containing "empty" gets zero bytes, the others
                // four bytes of text.
                const QString name = entry.mid(4);
                QVERIFY(fx.textFile(name, name.contains(QLatin1String("empty")) ? QByteArray() : "text"));
            } else if (entry.startsWith(QLatin1String("link:"))) {
                const QStringList parts = entry.mid(5).split(QLatin1Char('>'));
                // symlink() does not create parent directories, so they have to exist first.
                QDir().mkpath(QFileInfo(fx.path(parts[0])).absolutePath());
                // The target is passed on as written and need not exist, which is what makes the
                // dangling link possible.
                QVERIFY(
                    ::symlink(parts[1].toLocal8Bit().constData(), fx.path(parts[0]).toLocal8Bit().constData())
                    == 0);
            } else {
                QVERIFY(fx.picture(entry));
            }
        }
        // Entries go in as the row lists them, since the row with the same folder twice depends on
        // which comes first.
        for (const QString& folder : folders)
            fx.addFolder(folder.startsWith(QLatin1Char('!')) ? folder.mid(1) : folder,
                folder.startsWith(QLatin1Char('!')));

        // Set up before the state so that it is already listening when the reload runs.
        LogCapture log;
        auto state = fx.makeState();
        QVERIFY(reloadAndWait(*state));
        QCOMPARE(gathered(*state, fx), expected);
        QVERIFY(!state->reload()->isLoading());
        QVERIFY(!log.contains(QStringLiteral("Error loading images")));
        // Playback starts with a real picture.
        QVERIFY(state->playback()->currentSlide());
        // A slide is expected in every row, even the one whose files hold no picture data.
        QCOMPARE(state->playback()->currentIndex(), 0);
    }

    // Folders each holding two links to the next: every directory is listed once, so one picture stays one
    // item instead of doubling at each level.
    void linkFanOutIsListedOnce()
    {
        // With two links per level there are 2^16 = 65536 paths to the single picture, so a
        // listing that followed each of them would be noticed by its item count.
        constexpr int kLevels = 16;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto level = [&](int i) { return dir.filePath(QStringLiteral("levels/d%1").arg(i)); };
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("f"))));
        for (int i = 1; i <= kLevels; ++i)
            QVERIFY(QDir().mkpath(level(i)));
        // An empty file will do, as the listing goes by the name.
        QFile picture(level(kLevels) + QStringLiteral("/p.jpg"));
        QVERIFY(picture.open(QIODevice::WriteOnly));
        picture.close();
        // f links to d1, d1 to d2 and so on up to d16, the only folder that holds the picture.
        for (int i = 0; i < kLevels; ++i) {
            const QString from = i == 0 ? dir.filePath(QStringLiteral("f")) : level(i);
            for (const char* name : {"x", "y"})
                QVERIFY(QFile::link(level(i + 1), from + u'/' + QLatin1String(name)));
        }

        // The link limit keeps its default, which has to let a chain of 16 links through.
        LocalFolderJob job;
        job.path = dir.filePath(QStringLiteral("f"));
        job.sourceName = QStringLiteral("f");
        const LocalFolderResult result = listLocalFolder(job, nullptr);
        QVERIFY(!result.error);
        QCOMPARE(result.items.size(), size_t(1));
        // Of the two equal routes at each level the one by "x" is kept, so the path is "/x"
        // sixteen times and then the file name.
        QCOMPARE(result.items.front()->localFile(),
            std::optional<QString>(
                job.path + QStringLiteral("/x").repeated(kLevels) + QStringLiteral("/p.jpg")));
    }

    // Links in a real tree, listed straight: a directory reached by its own path and by a link keeps its own
    // path whatever the listing order, loops stop, chains lead on, and links past the limit are counted.
    void linksPreferRealPaths_data()
    {
        QTest::addColumn<QStringList>("tree"); // in creation order; "name>target" makes a link
        QTest::addColumn<int>("linkLimit");
        QTest::addColumn<QStringList>("expected"); // below the temporary folder
        QTest::addColumn<int>("leftOut");

        // This row and the next differ only in creation order, which may change the order in which
        // the directory is read. Neither order may make the alias win.
        QTest::newRow("alias made before its folder")
            << QStringList {"f/alias>real", "f/real/x.jpg"} << kMaxFollowedLinks
            << QStringList {"f/real/x.jpg"} << 0;
        QTest::newRow("alias made after its folder")
            << QStringList {"f/real/x.jpg", "f/alias>real"} << kMaxFollowedLinks
            << QStringList {"f/real/x.jpg"} << 0;
        // "f/a" reaches the folder one level higher than its real path does, so a walk that keeps
        // the first path it meets, level by level, would wrongly report f/a/x.jpg.
        QTest::newRow("alias above the folder's depth")
            << QStringList {"f/a>deep/er", "f/deep/er/x.jpg", "f/z>deep"} << kMaxFollowedLinks
            << QStringList {"f/deep/er/x.jpg"} << 0;
        // With a limit of 1, "self" and "up" both lead back to f and must not use it up; the one
        // link allowed is left for "o", and none is counted as left out.
        QTest::newRow("loops onto their own path count no link")
            << QStringList {"f/x.jpg", "f/self>.", "f/s/up>..", "f/o>../g", "g/y.jpg"} << 1
            << QStringList {"f/o/y.jpg", "f/x.jpg"} << 0;
        // l1 points at l2, itself a link to h. The picture is named after the link inside f, not
        // after the stops on the way.
        QTest::newRow("chain of links out of the folder")
            << QStringList {"f/l1>../g/l2", "g/l2>../h", "h/z.jpg"} << kMaxFollowedLinks
            << QStringList {"f/l1/z.jpg"} << 0;
        // Links found below a followed link are followed too, and the reported path strings the
        // link names together.
        QTest::newRow("link inside a followed link")
            << QStringList {"f/l>../g", "g/m>../h", "h/z.jpg", "g/y.jpg"} << kMaxFollowedLinks
            << QStringList {"f/l/m/z.jpg", "f/l/y.jpg"} << 0;
        // "b" is made first, yet "a" is kept: between links the path order decides, not the
        // creation order.
        QTest::newRow("two links to one folder: the first by path")
            << QStringList {"f/b>../g", "f/a>../g", "g/y.jpg"} << kMaxFollowedLinks
            << QStringList {"f/a/y.jpg"} << 0;
        // The limit is spent in path order as well: "a" and "b" use up the two, and "c", though
        // made first, is the one counted as left out.
        QTest::newRow("limit reached")
            << QStringList {"f/c>../g3", "f/a>../g1", "f/b>../g2", "g1/1.jpg", "g2/2.jpg", "g3/3.jpg"} << 2
            << QStringList {"f/a/1.jpg", "f/b/2.jpg"} << 1;
    }

    void linksPreferRealPaths()
    {
        QFETCH(QStringList, tree);
        QFETCH(int, linkLimit);
        QFETCH(QStringList, expected);
        QFETCH(int, leftOut);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString& entry : tree) {
            // One part means an empty file, two mean a link from the first name to the second.
            const QStringList parts = entry.split(u'>');
            const QString path = dir.filePath(parts[0]);
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            if (parts.size() == 2) {
                QVERIFY(
                    ::symlink(QFile::encodeName(parts[1]).constData(), QFile::encodeName(path).constData())
                    == 0);
            } else {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }

        LocalFolderJob job;
        job.path = dir.filePath(QStringLiteral("f"));
        job.sourceName = QStringLiteral("f");
        // Has to be set before the listing, as the job carries all its inputs.
        job.linkLimit = linkLimit;
        const LocalFolderResult result = listLocalFolder(job, nullptr);
        QVERIFY(!result.error);
        QStringList files;
        // relativeFilePath works on the text of the path and does not resolve links, so the route
        // the listing chose stays visible.
        for (const ImageItemPtr& item : result.items)
            files.append(QDir(dir.path()).relativeFilePath(item->localFile().value_or(QString())));
        files.sort();
        QCOMPARE(files, expected);
        QCOMPARE(result.linksLeftOut, leftOut);
    }

    // Each picture is a folder row and a name: path, title and key read back the bytes on disk, an override
    // finds its picture, and a name (or a folder name) that is not UTF-8 is skipped as before.
    void oddNamesReadBackThroughTheFolderTable()
    {
        QTemporaryDir dir;
        // Kept as bytes, because names that are not UTF-8 may not survive a trip through QString
        // and have to reach the system calls unchanged.
        const QByteArray root = QFile::encodeName(dir.filePath(QStringLiteral("f")));
        // The empty entry makes the root itself, and parents stand before their children because
        // mkdir creates one level at a time. In these literals a hex escape runs on through
        // following hex digits, so the character after it must not be one.
        const QList<QByteArray> folders {"", "/ok dir \xf0\x9f\x8c\x85", "/dir\xfe", "/dir\xfe/sub"};
        for (const QByteArray& folder : folders)
            QVERIFY(::mkdir((root + folder).constData(), 0700) == 0);
        // Valid UTF-8 with awkward characters: an emoji, a colon, a hash, a line break and an
        // accented capital.
        const QList<QByteArray> good {"/a.jpg", "/ok dir \xf0\x9f\x8c\x85/x:y #1\n.jpg", "/\xc3\x89.PNG"};
        // A bad byte in a folder name rules out whatever lies below it, so "sub/e.jpg" is skipped
        // although its own name is plain.
        const QList<QByteArray> bad {
            "/bad\xff.jpg", "/dir\xfe/c.jpg", "/dir\xfe/d.png", "/dir\xfe/sub/e.jpg"};
        for (const QByteArray& file : good + bad) {
            const int fd = ::open((root + file).constData(), O_CREAT | O_WRONLY, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
        }

        LocalFolderJob job;
        job.path = QFile::decodeName(root);
        job.sourceName = QStringLiteral("f");
        const QString odd = QFile::decodeName(root + good[1]);
        // The key is "local:" plus the full path, so the override only works if the listing puts
        // the path together again exactly.
        job.overrides.insert(QStringLiteral("local:") + odd, true);
        const LocalFolderResult result = listLocalFolder(job, nullptr);
        QVERIFY(!result.error);

        QStringList files;
        for (const ImageItemPtr& item : result.items) {
            const QString file = item->localFile().value_or(QString());
            // Goes back to the disk: the decoded path must still lead to a real file.
            QVERIFY2(QFile::exists(file), qPrintable(file));
            QCOMPARE(QFile::encodeName(file).startsWith(root), true);
            QCOMPARE(item->title(), file.mid(file.lastIndexOf(QLatin1Char('/')) + 1));
            QCOMPARE(item->uniqueKey(), QStringLiteral("local:") + file);
            QCOMPARE(item->sourceName(), QStringLiteral("f"));
            // The job itself sets no flag, so the one item with an override is the only one
            // marked.
            QCOMPARE(item->isNsfw, file == odd);
            files.append(file);
        }
        QStringList expected;
        for (const QByteArray& file : good)
            expected.append(QFile::decodeName(root + file));
        QStringList skipped;
        // The skipped names are full decoded paths. Both sides go through decodeName, so the bad
        // bytes turn into the same characters in each list.
        for (const QByteArray& file : bad)
            skipped.append(QFile::decodeName(root + file));
        files.sort();
        expected.sort();
        // Sorted copies on both sides, since the order of skipped names is not part of what is
        // tested.
        QStringList skippedNames = result.skippedNames;
        skippedNames.sort();
        skipped.sort();
        QCOMPARE(files, expected);
        QCOMPARE(skippedNames, skipped);
    }

    void overrideDecidesTheFlag()
    {
        SlideshowFixture fx;
        QVERIFY(fx.picture(QStringLiteral("f/a.jpg")));
        QVERIFY(fx.picture(QStringLiteral("f/b.jpg")));
        fx.addFolder(QStringLiteral("f"), true);
        // The folder is marked NSFW and the override says false for a.jpg: the override wins
        // there, and b.jpg keeps the folder's flag.
        fx.settings->edit([&](SettingsValues& v) {
            v.imageNsfwOverrides.insert_or_assign(
                QStringLiteral("local:") + fx.path(QStringLiteral("f/a.jpg")), false);
        });
        auto state = fx.makeState();
        QVERIFY(reloadAndWait(*state));
        QCOMPARE(gathered(*state, fx), (QStringList {"f/a.jpg|f|0", "f/b.jpg|f|1"}));
    }

    void emptyResultTexts_data()
    {
        QTest::addColumn<bool>("enableLocal");
        QTest::addColumn<bool>("safeMode");
        QTest::addColumn<bool>("banAll");
        QTest::addColumn<QString>("text");
        // There are two texts, and safe mode alone picks between them, whether nothing was listed
        // at all or everything listed was held back.
        QTest::newRow("nothing enabled")
            << false << false << false << "Nem található kép a megadott forrásban.";
        QTest::newRow("nothing enabled, safe mode")
            << false << true << false << "Nincs megjeleníthető Safe kép a beállított forrásokban.";
        QTest::newRow("all NSFW in safe mode")
            << true << true << false << "Nincs megjeleníthető Safe kép a beállított forrásokban.";
        // Safe mode is off here, so the NSFW picture could be shown; the ban on it is what empties
        // the playlist.
        QTest::newRow("all banned") << true << false << true << "Nem található kép a megadott forrásban.";
    }

    void emptyResultTexts()
    {
        QFETCH(bool, enableLocal);
        QFETCH(bool, safeMode);
        QFETCH(bool, banAll);
        QFETCH(QString, text);
        SlideshowFixture fx;
        QVERIFY(fx.picture(QStringLiteral("f/a.jpg")));
        // Marked NSFW so that safe mode has nothing left to show.
        fx.addFolder(QStringLiteral("f"), true);
        fx.settings->setEnableLocal(enableLocal);
        fx.settings->setSafeModeOnly(safeMode);
        // Bans go by the same "local:" key as the overrides.
        if (banAll)
            fx.settings->curation().banImage(
                QStringLiteral("local:") + fx.path(QStringLiteral("f/a.jpg")), QStringLiteral("a.jpg"));
        auto state = fx.makeState();
        QVERIFY(reloadAndWait(*state));
        QCOMPARE(state->reload()->statusMessage(), text);
        QVERIFY(!state->playback()->currentSlide());
        QCOMPARE(state->playback()->playlistLength(), 0);
    }

    void progressTextAndCancelKeepWhatWasFound()
    {
        SlideshowFixture fx;
        // The first folder has no picture to play before the listing ends.
        QVERIFY(QDir().mkpath(fx.path(QStringLiteral("f1"))));
        for (const QString& f :
            {QStringLiteral("f2/b.jpg"), QStringLiteral("f3/c.jpg"), QStringLiteral("f4/d.jpg")})
            QVERIFY(fx.picture(f));
        for (const char* folder : {"f1", "f2", "f3", "f4"})
            fx.addFolder(QLatin1String(folder));
        auto state = fx.makeState();
        // Must match the status line to the letter, or the handler below never cancels and the
        // test fails at its "cancelled" check.
        const QString scanning
            = QStringLiteral("Helyi mappa beolvasása: \"%1\"...").arg(fx.path(QStringLiteral("f3")));
        bool cancelled = false;
        // Cancelled the moment the third folder's text is up: its listing stops at once, the pictures found
        // before stay.
        connect(state->reload(), &ReloadState::statusMessageChanged, this, [&] {
            if (cancelled || state->reload()->statusMessage() != scanning)
                return;
            QVERIFY(state->reload()->isLoading());
            // Set before cancelling, because cancelLoading changes the status text and so calls
            // this handler again while it is still running.
            cancelled = true;
            state->reload()->cancelLoading();
            // Loading ends within the call itself, although the reload may still be winding down,
            // which is why the test goes on to wait for the running count.
            QVERIFY(!state->reload()->isLoading());
            QCOMPARE(state->reload()->statusMessage(), QStringLiteral("A keresés megszakítva."));
        });
        state->reload()->run();
        QTRY_COMPARE(state->reload()->runningReloads(), 0);
        QVERIFY(cancelled);
        // f1 is empty, f3 was cut off and f4 never reached, which leaves the picture from f2.
        QCOMPARE(gathered(*state, fx), QStringList {"f2/b.jpg|f2|0"});
        QVERIFY(state->playback()->currentSlide());
        // Checked again at the end: the reload finishing after the cancel must not overwrite the
        // text.
        QCOMPARE(state->reload()->statusMessage(), QStringLiteral("A keresés megszakítva."));
    }

    // The first folder's first pictures go on screen while the rest is listed, with no loading in between;
    // once the gathering ends the playlist is the whole one, and the picture on screen stays.
    void firstPicturesPlayWhileTheRestIsListed()
    {
        SlideshowFixture fx;
        for (const QString& f : {QStringLiteral("f/d1/a.jpg"), QStringLiteral("f/d2/b.jpg"),
                 QStringLiteral("f/d3/c.jpg"), QStringLiteral("g/d.jpg")})
            QVERIFY(fx.picture(f));
        fx.addFolder(QStringLiteral("f"));
        fx.addFolder(QStringLiteral("g"));
        // As at start-up: the listing began before the screen, so its first pictures are in when the reload
        // takes it over.
        fx.earlyListings->start(*fx.settings);
        QThreadPool::globalInstance()->waitForDone();
        auto state = fx.makeState();
        QSignalSpy built(state->reload(), &ReloadState::playlistBuilt);
        // -1 means that loading has not ended yet; the handler fills these values the first time
        // it does and ignores later changes.
        int playlistWhenShown = -1;
        bool builtWhenShown = true;
        QString early;
        connect(state->reload(), &ReloadState::isLoadingChanged, this, [&] {
            if (state->reload()->isLoading() || playlistWhenShown >= 0)
                return;
            playlistWhenShown = state->playback()->playlistLength();
            builtWhenShown = !built.isEmpty();
            // Recorded rather than fixed to a name, as the test does not assume which directory's
            // picture comes first.
            early = state->playback()->playlist().front()->title();
        });
        const auto firstShown = recordFirstShown(*state);
        state->reload()->run();
        QTRY_VERIFY(!firstShown->isEmpty());
        QTRY_COMPARE(state->reload()->runningReloads(), 0);

        QCOMPARE(playlistWhenShown, 1); // one directory's picture: the listing had not ended
        QVERIFY(!builtWhenShown);
        QCOMPARE(*firstShown, early);
        // The early start does not count as a built playlist: the signal comes once, for the whole
        // gathering.
        QCOMPARE(built.count(), 1);
        QCOMPARE(state->playback()->playlistLength(), 4);
        QCOMPARE(gathered(*state, fx).size(), 4);
    }

    // The picture decoded ahead at start-up plays first, whichever of the first pictures it is; one that
    // may not be shown is passed over, and none is held once the reload has ended.
    void thePictureDecodedAheadPlaysFirst()
    {
        // Each picture takes a turn at being the one decoded ahead, so a pass cannot come from
        // listing order or luck. The loop runs one round more than there are names.
        const QStringList names {"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
        for (qsizetype pick = 0; pick <= names.size(); ++pick) {
            SlideshowFixture fx;
            for (const QString& name : names)
                QVERIFY(fx.picture(QStringLiteral("f/") + name));
            fx.addFolder(QStringLiteral("f"));
            fx.earlyListings->start(*fx.settings);
            QThreadPool::globalInstance()->waitForDone();
            // The last round picks a banned picture.
            const bool banned = pick == names.size();
            // The extra round has no name of its own and uses the first one again.
            const QString name = names[banned ? 0 : pick];
            const ImageItemPtr ahead = localItem(fx.path(QStringLiteral("f/") + name));
            // Banned after the early listing has finished, so the picture may well be among those
            // listed and has to be held back later on.
            if (banned)
                fx.settings->curation().banImage(ahead->uniqueKey(), name);
            SlidePreparer::prepareAhead(ahead, *ahead->localFile(), false);
            auto state = fx.makeState();
            const auto firstShown = recordFirstShown(*state);
            state->reload()->run();
            QTRY_VERIFY(!firstShown->isEmpty());
            QTRY_COMPARE(state->reload()->runningReloads(), 0);
            if (banned)
                QVERIFY(*firstShown != name);
            else
                QCOMPARE(*firstShown, name);
            // The state is still alive here, so it is the reload that must let go of the picture,
            // not the state's destruction. One left behind would also reach into the next round.
            QVERIFY(!SlidePreparer::aheadItem());
        }
    }

    // A folder path of a thousand characters: the status line keeps its start and its end and cuts the
    // middle.
    void longPathsAreElidedInTheMiddle()
    {
        SlideshowFixture fx;
        QString relative;
        // Five names of 200 letters with their slashes give 1005 characters. One single long name
        // would not do, as common file systems stop at 255 bytes per name.
        for (int i = 0; i < 5; ++i)
            relative += QString(200, QChar(u'a' + i)) + u'/';
        relative += QStringLiteral("vége");
        QVERIFY(fx.picture(relative + QStringLiteral("/a.jpg")));
        fx.addFolder(relative);
        auto state = fx.makeState();
        QStringList texts;
        // Connected before the reload and collecting every text, since the one looked for is soon
        // replaced by others.
        connect(state->reload(), &ReloadState::statusMessageChanged, this,
            [&] { texts.append(state->reload()->statusMessage()); });
        QVERIFY(reloadAndWait(*state));
        const QString full = QStringLiteral("Helyi mappa beolvasása: \"%1\"...").arg(fx.path(relative));
        QVERIFY(full.size() > 1000);
        const QString expected = ReloadState::elideMiddle(full);
        QVERIFY(texts.contains(expected));
        // The cut uses the full allowance here, as there is no emoji at the cut to shorten it.
        QCOMPARE(expected.size(), ReloadState::kStatusMaxChars);
        QVERIFY(expected.startsWith(QStringLiteral("Helyi mappa beolvasása: \"")));
        QVERIFY(expected.endsWith(QStringLiteral("vége\"...")));
        QVERIFY(expected.contains(u'…'));
        for (const QString& text : std::as_const(texts))
            QVERIFY(text.size() <= ReloadState::kStatusMaxChars);
    }

    void elideMiddle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short enough") << "abcdef" << 6 << "abcdef";
        // One place goes to the ellipsis and the other four are split evenly, two in front and two
        // behind.
        QTest::newRow("cut in the middle") << "abcdefghij" << 5 << "ab…ij";
        // Lengths count UTF-16 units, where an emoji takes two. Of the 6 allowed, 2 go to the
        // front and 3 to the end; the front would split the first emoji, so it shrinks to "a" and
        // the result is 5 long.
        QTest::newRow("an emoji is never halved") << QStringLiteral("a😀bcd😀e") << 6 << QStringLiteral("a…😀e");
    }

    void elideMiddle()
    {
        QFETCH(QString, text);
        QFETCH(int, maxChars);
        QFETCH(QString, expected);
        QCOMPARE(ReloadState::elideMiddle(text, maxChars), expected);
    }

    // A listing begun at start-up serves the first reload when that would list the very same; once settings
    // that change the listing differ, the reload lists afresh.
    void earlyListingServesOnlyTheSameJob_data()
    {
        QTest::addColumn<bool>("changeOverride");
        QTest::addColumn<QStringList>("expected");
        // The outdated result is the proof: b.jpg is missing only if the early listing was really
        // used.
        QTest::newRow("same job: taken over, a later file is not seen")
            << false << QStringList {"f/a.jpg|f|0"};
        QTest::newRow("override changed: listed afresh")
            << true << QStringList {"f/a.jpg|f|1", "f/b.jpg|f|0"};
    }

    void earlyListingServesOnlyTheSameJob()
    {
        QFETCH(bool, changeOverride);
        QFETCH(QStringList, expected);
        SlideshowFixture fx;
        QVERIFY(fx.picture(QStringLiteral("f/a.jpg")));
        fx.addFolder(QStringLiteral("f"));
        fx.earlyListings->start(*fx.settings);
        // The listing must be over before b.jpg is written, or it might pick that file up and blur
        // the two cases.
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(fx.picture(QStringLiteral("f/b.jpg")));
        if (changeOverride)
            fx.settings->edit([&](SettingsValues& v) {
                // Turns on the flag of a file already listed, which makes the early job differ
                // from the one the reload needs.
                v.imageNsfwOverrides.insert_or_assign(
                    QStringLiteral("local:") + fx.path(QStringLiteral("f/a.jpg")), true);
            });

        auto state = fx.makeState();
        QVERIFY(reloadAndWait(*state));
        QCOMPARE(gathered(*state, fx), expected);
        // Taken or dropped: the next reload lists afresh.
        QVERIFY(reloadAndWait(*state));
        QCOMPARE(gathered(*state, fx).size(), 2);
    }

    void supersededReloadWritesNothing()
    {
        SlideshowFixture fx;
        // Fifty folders with one picture each, so any part of the old listing that slipped through
        // would show in the result.
        for (int i = 0; i < 50; ++i)
            QVERIFY(fx.picture(QStringLiteral("old/%1/a.jpg").arg(i)));
        QVERIFY(fx.picture(QStringLiteral("new/b.jpg")));
        fx.addFolder(QStringLiteral("old"));
        auto state = fx.makeState();
        QSignalSpy built(state->reload(), &ReloadState::playlistBuilt);

        const QString scanningOld
            = QStringLiteral("Helyi mappa beolvasása: \"%1\"...").arg(fx.path(QStringLiteral("old")));
        bool restarted = false;
        // The second reload starts while the first is about to list its folder.
        connect(state->reload(), &ReloadState::statusMessageChanged, this, [&] {
            if (restarted || state->reload()->statusMessage() != scanningOld)
                return;
            // Set before run(), which can change the status text and enter this handler again.
            restarted = true;
            // The new folder is marked NSFW, hence the 1 in the expected entry.
            fx.settings->setLocalFolders({LocalFolderInfo {fx.path(QStringLiteral("new")), true}});
            state->reload()->run();
        });
        state->reload()->run();
        // Waits for both reloads, so a late write by the first one would already have happened
        // when the checks run.
        QTRY_COMPARE(state->reload()->runningReloads(), 0);

        // One signal for two runs: the superseded reload must not announce a playlist.
        QCOMPARE(built.count(), 1);
        QCOMPARE(gathered(*state, fx), QStringList {"new/b.jpg|new|1"});
        QVERIFY(state->playback()->currentSlide());
        QCOMPARE(state->playback()->currentSlide()->item->title(), QStringLiteral("b.jpg"));
    }

    // Qt Test calls this after each test and each data row. A slide still alive fails the case
    // that leaked it, and the retry leaves time for releases that come through the event loop.
    void cleanup() { QTRY_COMPARE(SlideItem::liveCount(), 0); }
};

QTEST_MAIN(TestLocalReload)
#include "tst_localreload.moc"
