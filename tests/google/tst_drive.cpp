/*
 * Runs the Drive client of a GoogleFixture against the fake server it starts, covering folder
 * listing, the recursive picture search, the download cache and a file upload round trip. The
 * Drive tests seed the fake through f.server, run a coroutine to its end with QCoro::waitFor, and
 * then check both the result and the requests the server recorded. The cache tests call the naming
 * and trimming functions directly on real files. The fixture is replaced before each test, so a
 * test must sign in itself before it expects a Drive request to go out.
 */
#include "catalogue/CloudFileCache.h"
#include "GoogleFixture.h"
#include "services/CacheFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace glimmora;
using namespace glimmora::fake;

namespace {

QStringList names(const QList<DriveFile>& files)
{
    QStringList out;
    for (const DriveFile& f : files)
        out.append(f.name.value_or(QStringLiteral("<none>")));
    return out;
}

// Follows the quoted parent id, hence the leading space: 'root' becomes "'root' in parents and
// mimeType = ...".
const QString kFolderQuery
    = QStringLiteral(" in parents and mimeType = 'application/vnd.google-apps.folder' and trashed = false");

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies a table. init() and cleanup() run around every row, not just around every
// function.
class TestDrive : public QObject
{
    Q_OBJECT

    GoogleFixture f;

private Q_SLOTS:
    void init()
    {
        // The test object lives for the whole run, so only this assignment clears the folders,
        // faults, sign-in and request log a former test left. It has to come before start(), which
        // then works on the new fixture.
        f = GoogleFixture();
        QVERIFY(f.start());
    }

    void cleanup()
    {
        // Checked here so that a test whose own expectations all hold still fails when its traffic
        // had a wire problem.
        const QString problems = f.wireProblems();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void listFoldersPagesThroughEveryFolder()
    {
        QVERIFY(f.signIn());
        // Created from f249 down to f000, so the ascending result cannot be mere creation order.
        // Padding to three digits makes text order equal number order; without it f10 would sort
        // before f9.
        for (int i = 0; i < 250; ++i)
            f.server->addFolder(
                QStringLiteral("root"), QStringLiteral("f%1").arg(249 - i, 3, 10, QLatin1Char('0')));
        // This picture and the trashed folder below must both stay out of the result, which would
        // otherwise hold 251 or 252 entries.
        f.server->addFile(
            QStringLiteral("root"), QStringLiteral("not a folder.jpg"), QStringLiteral("image/jpeg"));
        const QString trashed = f.server->addFolder(QStringLiteral("root"), QStringLiteral("trashed"));
        f.server->setTrashed(trashed, true);

        const auto result = QCoro::waitFor(f.drive->listFolders(QStringLiteral("root")));
        QVERIFY2(result.ok(), qPrintable(result.error().message));
        QCOMPARE(result->size(), 250);
        QCOMPARE(result->first().name, QStringLiteral("f000"));
        QCOMPARE(result->last().name, QStringLiteral("f249"));
        QVERIFY(result->first().id.has_value());

        const auto requests = f.server->requests("GET", QStringLiteral("/drive/v3/files"));
        // 250 folders at 100 a page come as 100, 100 and 50, so three requests; the third answer
        // has no further page token and ends the loop.
        QCOMPARE(requests.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const RecordedRequest& r = requests[i];
            QCOMPARE(r.queryValue(QStringLiteral("q")), QStringLiteral("'root'") + kFolderQuery);
            QCOMPARE(
                r.queryValue(QStringLiteral("fields")), QStringLiteral("nextPageToken, files(id, name)"));
            QCOMPARE(r.queryValue(QStringLiteral("pageSize")), QStringLiteral("100"));
            // The first request has no page token to send. The later ones add it to q, fields and
            // pageSize, which must be repeated unchanged for the token to belong to the same
            // listing.
            QCOMPARE(r.hasQuery(QStringLiteral("pageToken")), i > 0);
            QCOMPARE(r.query.size(), i > 0 ? 4 : 3); // nothing else is sent
        }
    }

    // The order is that of the UTF-16 values: A is 0x41, a is 0x61, b is 0x62 and Á is 0xC1. A
    // locale-aware comparison would put Á next to A and fail here.
    void listFoldersSortsByCodeUnits()
    {
        QVERIFY(f.signIn());
        const QString parent = f.server->addFolder(QStringLiteral("root"), QStringLiteral("p"));
        for (const QString& name :
            {QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("Á")})
            f.server->addFolder(parent, name);
        const auto result = QCoro::waitFor(f.drive->listFolders(parent));
        QVERIFY(result.ok());
        QCOMPARE(names(*result), QStringList({"A", "a", "b", QStringLiteral("Á")}));
    }

    // Folder ids come back from restored or hand-edited settings: they must stay one string literal.
    void folderIdIsEscapedInTheQuery()
    {
        QVERIFY(f.signIn());
        // Unescaped, the quote after "it" would end the literal, and the rest of the id could be
        // read as a condition of its own. The folder under 'x' is the bait: "elsewhere" in the
        // result would mean that part of the id had been run as query.
        const QString odd = QStringLiteral("it's\\odd' or 'x' in parents or '");
        f.server->addFolder(odd, QStringLiteral("inside"));
        f.server->addFolder(QStringLiteral("x"), QStringLiteral("elsewhere"));
        const auto result = QCoro::waitFor(f.drive->listFolders(odd));
        QVERIFY2(result.ok(), qPrintable(result.error().message));
        QCOMPARE(names(*result), QStringList({"inside"}));
        // The input is the four characters a, backslash, quote, b. The backslash is doubled, the
        // quote gets a backslash before it, and single quotes go around the whole, giving
        // 'a\\\'b'.
        QCOMPARE(DriveApi::quote(QStringLiteral("a\\'b")), QStringLiteral("'a\\\\\\'b'"));
    }

    // Without a sign-in both calls return an error value rather than hang or throw. The empty
    // request log at the end shows that the check comes before anything is sent. text() puts
    // "Exception: " in front of the bare message.
    void notSignedInIsAnError()
    {
        const auto folders = QCoro::waitFor(f.drive->listFolders(QStringLiteral("root")));
        QCOMPARE(folders.error().text(), QStringLiteral("Exception: Drive API nincs bejelentkezve!"));
        const auto images
            = QCoro::waitFor(f.drive->findImagesRecursive(QStringLiteral("root"), {}, nullptr, nullptr));
        QCOMPARE(images.error().message, QStringLiteral("Drive API nincs bejelentkezve!"));
        QVERIFY(f.server->requests().isEmpty());
    }

    // Breadth-first, skipping the skip set, pictures only (HEIC too), a file with two parents twice.
    void findImagesWalksTheTree()
    {
        QVERIFY(f.signIn());
        auto& s = *f.server;
        const QString start = s.addFolder(QStringLiteral("root"), QStringLiteral("start"));
        const QString a = s.addFolder(start, QStringLiteral("A"));
        // Passed in the skip set, so the walk leaves out the whole subtree: neither b.jpg in it
        // nor b1.jpg one level further down may appear.
        const QString skipped = s.addFolder(start, QStringLiteral("B"));
        s.addFile(start, QStringLiteral("s1.jpg"), QStringLiteral("image/jpeg"));
        s.addFile(start, QStringLiteral("clip.mp4"), QStringLiteral("video/mp4"));
        s.addFile(start, QStringLiteral("notes"), QStringLiteral("application/vnd.google-apps.document"));
        s.addFile(start, QStringLiteral("link"), QStringLiteral("application/vnd.google-apps.shortcut"));
        s.addFile(start, QStringLiteral("s2.heic"), QStringLiteral("image/heic"));
        s.addFile(start, QStringLiteral("upper.JPG"), QStringLiteral("IMAGE/JPEG")); // case-sensitive type
        const QString gone = s.addFile(start, QStringLiteral("gone.jpg"), QStringLiteral("image/jpeg"));
        s.setTrashed(gone, true);
        const QString a1 = s.addFolder(a, QStringLiteral("A1"));
        // With both A and A1 as parents the file turns up in both listings. The walk does not
        // remove duplicates, so a.png is expected twice and counted twice in the progress.
        const QString twice = s.addFile(a, QStringLiteral("a.png"), QStringLiteral("image/png"));
        s.addParent(twice, a1);
        s.addFile(skipped, QStringLiteral("b.jpg"), QStringLiteral("image/jpeg"));
        const QString deep = s.addFolder(skipped, QStringLiteral("B1"));
        s.addFile(deep, QStringLiteral("b1.jpg"), QStringLiteral("image/jpeg"));

        // Gets the running total after each picture found, not after each page or folder, hence 1,
        // 2, 3, 4 for four pictures over three listings.
        QList<int> progress;
        const auto result = QCoro::waitFor(f.drive->findImagesRecursive(
            start, {skipped}, [] { return false; }, [&progress](int n) { progress.append(n); }));
        QVERIFY2(result.ok(), qPrintable(result.error().message));
        // Breadth-first order: the two pictures of the start folder, then a.png from A, then a.png
        // again from A1.
        QCOMPARE(names(*result), QStringList({"s1.jpg", "s2.heic", "a.png", "a.png"}));
        QCOMPARE(progress, QList<int>({1, 2, 3, 4}));
        QCOMPARE(result->first().size, 0);

        const auto requests = s.requests("GET", QStringLiteral("/drive/v3/files"));
        QCOMPARE(requests.size(), 3); // start, A, A1; never B or B1
        // Unlike the query of listFolders this one has no mimeType condition. One listing per
        // folder brings both the subfolders to queue and the pictures to keep, and the client
        // sorts them out by the mimeType field it asks for.
        QCOMPARE(requests[1].queryValue(QStringLiteral("q")),
            DriveApi::quote(a) + QStringLiteral(" in parents and trashed = false"));
        QCOMPARE(requests[1].queryValue(QStringLiteral("fields")),
            QStringLiteral("nextPageToken, files(id, name, mimeType, size)"));
    }

    void cancelDuringTheThirdPage()
    {
        QVERIFY(f.signIn());
        // The folder will hold 351 entries, one subfolder and 350 pictures, which would take four
        // pages of 100.
        const QString start = f.server->addFolder(QStringLiteral("root"), QStringLiteral("big"));
        f.server->addFolder(start, QStringLiteral("never listed"));
        for (int i = 0; i < 350; ++i)
            f.server->addFile(start, QStringLiteral("p%1.jpg").arg(i), QStringLiteral("image/jpeg"));

        // Both callbacks share this flag by reference. It stays alive long enough because waitFor
        // returns only when the search is over.
        bool cancel = false;
        const auto result = QCoro::waitFor(f.drive->findImagesRecursive(
            start, {}, [&cancel] { return cancel; },
            [&cancel](int n) {
                // The first two pages hold 199 pictures besides the subfolder, so number 250 falls
                // in the middle of the third page. The result still has all 299, so a cancel takes
                // effect between pages, and it gives a partial list rather than an error.
                if (n == 250)
                    cancel = true;
            }));
        QVERIFY(result.ok());
        QCOMPARE(result->size(), 299); // three pages of 100, less the subfolder
        // No fourth page, and the queued subfolder is not listed.
        QCOMPARE(f.server->requests("GET", QStringLiteral("/drive/v3/files")).size(), 3);
    }

    void driveErrorsPassToTheCaller()
    {
        QVERIFY(f.signIn());
        const QString start = f.server->addFolder(QStringLiteral("root"), QStringLiteral("s"));
        const QString sub = f.server->addFolder(start, QStringLiteral("t"));
        f.server->addFile(start, QStringLiteral("x.jpg"), QStringLiteral("image/jpeg"));
        f.server->addFile(sub, QStringLiteral("y.jpg"), QStringLiteral("image/jpeg"));
        // The 1 lets one matching request through: the listing of the start folder succeeds and
        // the one of its subfolder fails. The failure must end the search with an error, although
        // x.jpg had been found by then.
        f.server->addFault("GET", QStringLiteral("^/drive/v3/files$"), Fault {Fault::Kind::Status, 403}, 1);
        const auto result = QCoro::waitFor(f.drive->findImagesRecursive(start, {}, nullptr, nullptr));
        QCOMPARE(result.error().message, QStringLiteral("Drive API error 403: Injected failure"));
    }

    void downloadCache_data()
    {
        // Each row sets a starting state (sign-in, cache file, fault, id) and then gives the cache
        // file, number of requests and log text it must lead to.
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QByteArray>("cached"); // "-" for no cache file
        QTest::addColumn<int>("fault"); // -1: none, else a Fault::Kind
        QTest::addColumn<bool>("withId");
        QTest::addColumn<QByteArray>("expected"); // the cache file's content; "-" for none
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("logged");

        QTest::newRow("downloaded") << true << QByteArray("-") << -1 << true << QByteArray("PIXELS") << 1
                                    << "";
        // A file in the cache is returned without a request, so it needs no sign-in.
        QTest::newRow("cached, signed out")
            << false << QByteArray("OLD") << -1 << true << QByteArray("OLD") << 0 << "";
        // An empty cache file counts as missing: it is fetched again and overwritten, not handed
        // out as a picture.
        QTest::newRow("zero-byte cache replaced")
            << true << QByteArray("") << -1 << true << QByteArray("PIXELS") << 1 << "";
        QTest::newRow("signed out, not cached")
            << false << QByteArray("-") << -1 << true << QByteArray("-") << 0 << "";
        // With no id there is no address to fetch from, so nothing is sent and nothing is logged.
        QTest::newRow("record without id")
            << true << QByteArray("-") << -1 << false << QByteArray("-") << 0 << "";
        // A 404 is final and is sent only once, unlike the passing failures below, which reach
        // four requests.
        QTest::newRow("404") << true << QByteArray("-") << int(Fault::Kind::Status) << true << QByteArray("-")
                             << 1 << "Error downloading Drive image: Drive API error 404: Injected failure";
        // Sent again three times, as every failure in passing.
        QTest::newRow("truncated") << true << QByteArray("-") << int(Fault::Kind::Truncate) << true
                                   << QByteArray("-") << 4 << "Error downloading Drive image: ";
        QTest::newRow("dropped") << true << QByteArray("-") << int(Fault::Kind::Drop) << true
                                 << QByteArray("-") << 4 << "Error downloading Drive image: ";
    }

    void downloadCache()
    {
        QFETCH(bool, signedIn);
        QFETCH(QByteArray, cached);
        QFETCH(int, fault);
        QFETCH(bool, withId);
        QFETCH(QByteArray, expected);
        QFETCH(int, requests);
        QFETCH(QString, logged);

        const QByteArray pixels = QByteArray("PIXELS").repeated(1);
        // The name climbs out of its folder on purpose; the checks below show that the cache file
        // stays inside the cache folder.
        const QString id = f.server->addFile(
            QStringLiteral("root"), QStringLiteral("../x/../pic.jpg"), QStringLiteral("image/jpeg"), pixels);
        DriveFile file {id, QStringLiteral("../x/../pic.jpg"), QStringLiteral("image/jpeg"), pixels.size()};
        if (!withId)
            file.id.reset();
        const QString cacheDir = f.cacheDir(QStringLiteral("glimmora_cache"));
        // The expected path is worked out with the same cacheFileName() that the naming tests
        // cover, so this test fails if fetchImage() puts the file anywhere else.
        const QString cachePath = cacheDir + u'/' + cacheFileName(withId ? id : QString(), *file.name);
        // The leading dot and each slash become an underscore: "../x/../pic.jpg" turns into
        // "_._x_.._pic_", followed by the part that tells pictures apart. Inner dots may stay, as
        // without slashes they no longer lead anywhere.
        QVERIFY(QFileInfo(cachePath).fileName().startsWith(QStringLiteral("_._x_.._pic_")));
        // "-" stands for no file at all, since an empty value already means a cache file of zero
        // bytes.
        if (cached != "-") {
            QVERIFY(QDir().mkpath(cacheDir));
            QVERIFY(writeFile(cachePath, cached));
        }
        if (signedIn)
            QVERIFY(f.signIn());
        // Set after the sign-in and only for paths below files/. It skips no request, and -1 keeps
        // it in force so that the repeated attempts fail as well.
        if (fault >= 0)
            f.server->addFault(
                "GET", QStringLiteral("^/drive/v3/files/"), Fault {Fault::Kind(fault), 404}, 0, -1);

        // Has to exist before the fetch to catch its lines, and starts after the sign-in so that
        // only the fetch is judged.
        LogCapture log;
        const auto result = QCoro::waitFor(f.drive->fetchImage(file)).file;
        if (expected == "-") {
            QVERIFY(!result);
            QVERIFY(cached != "-" || !QFile::exists(cachePath));
        } else {
            QVERIFY(result);
            QCOMPARE(*result, cachePath);
            QCOMPARE(
                QFileInfo(*result).absolutePath(), QFileInfo(cacheDir).absoluteFilePath()); // never outside
            QCOMPARE(readFile(*result), expected);
        }
        const auto media = f.server->requests("GET", QStringLiteral("/drive/v3/files/"));
        // Qt resends a request once when the connection closes early, so a drop may be seen twice.
        QCOMPARE(media.size() > requests, fault == int(Fault::Kind::Drop));
        // Together with the check above this bounds the count: the 404 row allows at most one
        // request and demands at least one, so exactly one.
        QCOMPARE(media.isEmpty(), requests == 0);
        for (const RecordedRequest& r : media) {
            QCOMPARE(r.path, QStringLiteral("/drive/v3/files/") + id);
            QCOMPARE(r.rawQuery, QByteArray("alt=media"));
        }
        // An empty expectation means complete silence, not just that some text is missing. So
        // serving from the cache, being signed out and having no id must not log a line.
        if (logged.isEmpty())
            QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join(u'\n')));
        else
            QVERIFY2(log.contains(logged), qPrintable(log.lines().join(u'\n')));
        // A finished download leaves no temporary file behind, a failed one nothing at all.
        QCOMPARE(QDir(cacheDir).entryList(QDir::Files | QDir::Hidden).size(),
            int(expected != "-" || cached != "-"));
    }

    void cacheNames_data()
    {
        // Each row holds two pictures whose file names must differ, and the readable beginning
        // expected of the first.
        QTest::addColumn<QString>("id1");
        QTest::addColumn<QString>("name1");
        QTest::addColumn<QString>("id2");
        QTest::addColumn<QString>("name2");
        QTest::addColumn<QString>("start"); // how the first name begins

        // Joined with an underscore, both pairs would give a_b_c.jpg. The expected start also
        // shows that the readable name comes before anything made from the id.
        QTest::newRow("id and name split elsewhere") << "a_b"
                                                     << "c.jpg"
                                                     << "a"
                                                     << "b_c.jpg"
                                                     << "c_";
        // Once the slash is replaced, both names read x_y.jpg under the same id, so the difference
        // has to come from the name as it was before the replacement.
        QTest::newRow("separators made safe, still distinct") << "1"
                                                              << "x/y.jpg"
                                                              << "1"
                                                              << "x_y.jpg"
                                                              << "x_y_";
        // á takes two bytes in UTF-8, so the name needs 260 bytes before its extension. At least
        // 80 of them, 160 bytes, must survive the cut.
        QTest::newRow("130 × á, two ids") << "1" << QString(130, u'á') + ".jpg"
                                          << "2" << QString(130, u'á') + ".jpg" << QString(80, u'á');
        // The names differ only in the character before the extension, far beyond the cut, so the
        // distinguishing part must be derived from the full name.
        QTest::newRow("long names cut alike, differing at the end")
            << "1" << QString(300, u'x') + "1.jpg"
            << "1" << QString(300, u'x') + "2.jpg" << QString(150, u'x');
        // Each character takes four bytes in UTF-8 and two code units in a QString, so a cut at an
        // arbitrary position could leave half of one.
        QTest::newRow("four-byte characters never split")
            << "1" << QString::fromUtf8("😀").repeated(100) + ".png"
            << "1" << QString::fromUtf8("😀").repeated(99) << QString::fromUtf8("😀").repeated(40);
        // Id and name run together are the same characters in both pairs, and even a NUL put
        // between them would not help: both would read a, NUL, NUL, b.
        QTest::newRow("NUL moved between id and name") << QString("a") + QChar(0) << "b"
                                                       << "a" << QChar(0) + QString("b") << "b_";
        // Taken as they are, these would mean the parent folder and the folder itself rather than
        // a file.
        QTest::newRow("dot names") << "1"
                                   << ".."
                                   << "1"
                                   << "."
                                   << "_.._";
        // A leading dot hides a file on Unix, so it becomes an underscore.
        QTest::newRow("never hidden") << "1"
                                      << ".hidden.jpg"
                                      << "2"
                                      << ".hidden.jpg"
                                      << "_hidden_";
        // With empty names only the ids can keep the two files apart. The empty start matches
        // anything, so just the general rules are tested.
        QTest::newRow("no name") << "1"
                                 << ""
                                 << "2"
                                 << ""
                                 << "";
        // Either id alone is longer than a file name may be, so it cannot appear in full, yet ids
        // of 400 and 401 characters must still give different names.
        QTest::newRow("long id") << QString(400, u'i') << "p.jpg" << QString(401, u'i') << "p.jpg"
                                 << "p_";
    }

    // At most 255 bytes with the download's temporary suffix, distinct for distinct pictures, recognisable.
    void cacheNames()
    {
        QFETCH(QString, id1);
        QFETCH(QString, name1);
        QFETCH(QString, id2);
        QFETCH(QString, name2);
        QFETCH(QString, start);
        const QString first = cacheFileName(id1, name1);
        const QString second = cacheFileName(id2, name2);
        QVERIFY2(first != second, qPrintable(first));
        for (const QString& name : {first, second}) {
            // Measured in UTF-8 bytes because file systems commonly limit bytes: 130 × á is 130
            // code units but 260 bytes.
            QVERIFY2(name.toUtf8().size() <= kMaxCacheNameBytes, qPrintable(name));
            // The temporary name is longer than the final one, so kMaxCacheNameBytes must leave
            // room for the suffix; otherwise the download could not even be opened.
            QVERIFY(QFileInfo(temporaryCachePath(QStringLiteral("/c/") + name)).fileName().toUtf8().size()
                <= 255);
            QCOMPARE(QString::fromUtf8(name.toUtf8()), name); // no half character
            QVERIFY(!name.contains(u'/') && !name.contains(QChar(0)) && name != u"." && name != u"..");
        }
        QVERIFY2(first.startsWith(start), qPrintable(first));
        QCOMPARE(cacheFileName(id1, name1), first); // the same picture finds its file again
        if (name1.endsWith(QStringLiteral(".jpg")))
            QVERIFY(first.endsWith(QStringLiteral(".jpg")));
    }

    // A Drive name of 130 × "á" is fetched and found again.
    void longNameDownloads()
    {
        // 264 bytes in UTF-8 with the extension, more than the 255 a file name may usually have.
        const QString name = QString(130, u'á') + QStringLiteral(".jpg");
        const QString id
            = f.server->addFile(QStringLiteral("root"), name, QStringLiteral("image/jpeg"), "PIXELS");
        QVERIFY(f.signIn());
        const DriveFile file {id, name, QStringLiteral("image/jpeg"), 6};
        const auto first = QCoro::waitFor(f.drive->fetchImage(file)).file;
        QVERIFY(first);
        QCOMPARE(readFile(*first), QByteArray("PIXELS"));
        // The second fetch must return the same path from the cache, which is why the server sees
        // just one request for both calls.
        QCOMPARE(QCoro::waitFor(f.drive->fetchImage(file)).file, first);
        QCOMPARE(f.server->requests("GET", QStringLiteral("/drive/v3/files/")).size(), 1);
    }

    void cacheFolderAndFilesOwnerOnlyWhateverTheUmask()
    {
        const QString id = f.server->addFile(
            QStringLiteral("root"), QStringLiteral("p.jpg"), QStringLiteral("image/jpeg"), "PIXELS");
        QVERIFY(f.signIn());
        // With a umask of 0 the system takes no permission away, so owner-only access has to come
        // from the code itself. The umask belongs to the whole process and is put back before the
        // first check, because a failing check returns at once and would leave it at 0 for later
        // tests.
        const mode_t previous = ::umask(0);
        const auto cached = QCoro::waitFor(
            f.drive->fetchImage({id, QStringLiteral("p.jpg"), QStringLiteral("image/jpeg"), 6}))
                                .file;
        ::umask(previous);
        QVERIFY(cached);
        // Qt reports the owner's rights twice, as Owner and as User flags. The mask drops the
        // Owner group and keeps User, Group and Other, so a right for anyone else would show.
        QCOMPARE(QFile::permissions(*cached) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);
        QCOMPARE(QFile::permissions(QFileInfo(*cached).path()) & 0x0FFF,
            QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    }

    void cacheTrimming_data()
    {
        // The limit is in bytes and applies to all folders together, not to each one.
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("keep");
        QTest::addColumn<QStringList>("left"); // files a..d are 100 bytes each, a used longest ago
        // e.tmp, a download going on, counts for nothing.
        QTest::newRow("under the limit") << qint64(1000) << "" << QStringList {"a", "b", "c", "d", "e.tmp"};
        // The pictures take 400 bytes. Removing a leaves 300, which is exactly the limit and may
        // stay. If e.tmp counted, b would have to go too.
        QTest::newRow("oldest first, across folders")
            << qint64(300) << "" << QStringList {"b", "c", "d", "e.tmp"};
        // Using a gives it the newest time, so b becomes the oldest and goes instead.
        QTest::newRow("a use makes it young")
            << qint64(300) << "use:a" << QStringList {"a", "c", "d", "e.tmp"};
        // A limit of 0 removes every picture but the protected one, which stays even though it
        // alone is over the limit.
        QTest::newRow("the file just fetched stays") << qint64(0) << "a" << QStringList {"a", "e.tmp"};
    }

    // Least recently used files go first; downloads in progress are never touched.
    void cacheTrimming()
    {
        QFETCH(qint64, limit);
        QFETCH(QString, keep);
        QFETCH(QStringList, left);
        QTemporaryDir dir;
        const QStringList folders {dir.filePath(QStringLiteral("one")), dir.filePath(QStringLiteral("two"))};
        const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
        // The pictures alternate between the two folders, so trimming one folder after the other
        // would not remove them in the right order.
        const QStringList files {"one/a", "two/b", "one/c", "two/d", "one/e.tmp"};
        for (int i = 0; i < files.size(); ++i) {
            QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(files[i])).path()));
            QFile file(dir.filePath(files[i]));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(QByteArray(100, 'x')), 100);
            QVERIFY(file.flush()); // a later flush would set the time again
            // The download is being written; the pictures were last used a day ago.
            const bool download = files[i].endsWith(QStringLiteral(".tmp"));
            // Each picture is one minute younger than the one before: a at the base time, b 60
            // seconds later, c 120 and d 180. The gaps are wide enough for file systems with
            // coarse times.
            QVERIFY(
                file.setFileTime(download ? QDateTime::currentDateTimeUtc() : base.addSecs(qint64(i) * 60),
                    QFileDevice::FileModificationTime));
        }
        QString kept;
        // "use:a" marks the file as used before the trim, whereas a bare "a" leaves its time alone
        // and hands its path to the trim as the one to keep.
        if (keep.startsWith(QStringLiteral("use:")))
            noteCacheFileUsed(dir.filePath(QStringLiteral("one/") + keep.mid(4)));
        else if (!keep.isEmpty())
            kept = dir.filePath(QStringLiteral("one/") + keep);
        trimCacheFolders(folders, limit, kept);
        QStringList remaining;
        for (const QString& folder : folders)
            remaining += QDir(folder).entryList(QDir::Files);
        // The two listings arrive as a, c, e.tmp and then b, d, so they need sorting before the
        // comparison.
        remaining.sort();
        QCOMPARE(remaining, left);
    }

    void leftoverDownloads_data()
    {
        // Ages of 30 and 600 seconds lie on either side of the point where a temporary file counts
        // as stale.
        QTest::addColumn<int>("ageSecs"); // since the temporary file was last written
        QTest::addColumn<bool>("ours"); // a download of this process is writing it
        QTest::addColumn<bool>("atStart"); // swept when the cloud cache starts rather than at a trim
        QTest::addColumn<bool>("removed");
        QTest::newRow("written a moment ago") << 30 << false << false << false;
        QTest::newRow("left by a killed run") << 600 << false << false << true;
        QTest::newRow("left by a killed run, at start") << 600 << false << true << true;
        QTest::newRow("written a moment ago, at start") << 30 << false << true << false;
        // A slow download may not have written for a long time, so a file this process is still
        // writing stays whatever its age.
        QTest::newRow("ours, however old it looks") << 600 << true << false << false;
        QTest::newRow("ours, at start") << 600 << true << true << false;
    }

    // A download killed half-way leaves its temporary file; it goes once stale, and no temporary file,
    // however big, makes the trimming delete real pictures.
    void leftoverDownloads()
    {
        QFETCH(int, ageSecs);
        QFETCH(bool, ours);
        QFETCH(bool, atStart);
        QFETCH(bool, removed);
        QString error;
        // This is the application's own cache folder rather than a temporary one, because neither
        // trimPictureCache() nor CloudFileCache is told a folder here.
        const std::optional<QString> folder = cacheDirectory(QStringLiteral("glimmora_cache"), &error);
        QVERIFY2(folder, qPrintable(error));
        const QDateTime lastUse = QDateTime::currentDateTimeUtc().addDays(-1);
        for (const QString& name :
            {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")}) {
            QFile picture(QDir(*folder).filePath(name));
            QVERIFY(picture.open(QIODevice::WriteOnly));
            QCOMPARE(picture.write(QByteArray(100, 'p')), 100);
            QVERIFY(picture.flush());
            QVERIFY(picture.setFileTime(lastUse, QFileDevice::FileModificationTime));
        }
        const QString target = QDir(*folder).filePath(QStringLiteral("d.jpg"));
        const QString temp = temporaryCachePath(target);
        // Filled only in the "ours" rows and kept until the end of the test, so the download is
        // still open while the sweep runs.
        std::optional<CacheDownload> download;
        QFile leftover(temp);
        if (ours) {
            download.emplace(target, temp, QStringLiteral("Error downloading Drive image"));
            QVERIFY(download->open());
        } else {
            QVERIFY(leftover.open(QIODevice::WriteOnly));
        }
        QIODevice* sink = ours ? download->sink() : &leftover;
        QCOMPARE(sink->write(QByteArray(10000, 't')), 10000);
        // The data must be written out before the time is set, or a later flush would make the
        // file look new again. The casts rely on both kinds of sink being file devices.
        QVERIFY(static_cast<QFileDevice*>(sink)->flush());
        QVERIFY(static_cast<QFileDevice*>(sink)->setFileTime(
            QDateTime::currentDateTimeUtc().addSecs(-ageSecs), QFileDevice::FileModificationTime));
        leftover.close();

        // Exactly the size of the three pictures. If the 10000 bytes of the temporary file
        // counted, all the pictures would be deleted.
        setPictureCacheLimit(300);
        // Creating the cache object is enough to start the sweep; it is destroyed again at the
        // closing brace.
        if (atStart) {
            CloudFileCache cache(f.drive.get(), nullptr);
        } else {
            trimPictureCache(QString());
        }
        // The limit outlives this test, so it is restored before the checks, which return early
        // when they fail.
        setPictureCacheLimit(kDefaultCacheLimitBytes);

        QCOMPARE(!QFileInfo::exists(temp), removed);
        QStringList pictures = QDir(*folder).entryList({QStringLiteral("*.jpg")}, QDir::Files);
        QCOMPARE(pictures, (QStringList {"a.jpg", "b.jpg", "c.jpg"}));
        if (ours) {
            // The sweep must not have disturbed the download: it can still be finished, and the
            // full 10000 bytes end up under the final name.
            QCOMPARE(download->finish(std::nullopt), target);
            QCOMPARE(QFileInfo(target).size(), 10000);
        }
    }

    // The backup's round trip: find by name, create, update in place, read back.
    void backupFileTransfer()
    {
        QVERIFY(f.signIn());
        const auto drive = f.auth->driveApi();
        DriveListQuery find {QStringLiteral("name = 'glimmora_backup.json' and trashed = false")};
        find.spaces = QStringLiteral("drive");
        QVERIFY(QCoro::waitFor(drive->listFiles(find))->files.isEmpty());

        const auto created = QCoro::waitFor(drive->create(
            {{"name", "glimmora_backup.json"}}, "{\n  \"a\": 1\n}", "application/octet-stream"));
        QVERIFY2(created.ok(), qPrintable(created.error().message));
        const auto found = QCoro::waitFor(drive->listFiles(find));
        QCOMPARE(found->files.size(), 1);
        QCOMPARE(found->files.first().id, created->id);

        // The empty metadata object leaves the name alone and only the content changes. The id
        // must stay the same, and the count below shows that no second file of that name was made.
        const auto updated = QCoro::waitFor(
            drive->update(*created->id, Json::object(), "{\"a\": 2}", "application/octet-stream"));
        QVERIFY2(updated.ok(), qPrintable(updated.error().message));
        QCOMPARE(updated->id, created->id);
        QCOMPARE(f.server->driveFilesNamed(QStringLiteral("glimmora_backup.json")).size(), 1);
        QCOMPARE(*QCoro::waitFor(drive->getMedia(*created->id)), QByteArray("{\"a\": 2}"));

        QCOMPARE(f.server->requests("POST", QStringLiteral("/upload/drive/v3/files")).size(), 1);
        QCOMPARE(f.server->requests("PATCH", QStringLiteral("/upload/drive/v3/files/")).size(), 1);
        // The query asks for trashed = false, so a backup in the bin counts as no backup.
        f.server->setTrashed(*created->id, true);
        QVERIFY(QCoro::waitFor(drive->listFiles(find))->files.isEmpty());
    }
};

// Provides an event loop, which waitFor and the network need, without requiring a display. The moc
// file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDrive)
#include "tst_drive.moc"
