/*
 * Runs SettingsService's Drive backup and restore against a fake Drive server and checks the
 * requests, the document's exact text, the log and what is left in memory and in the store. init()
 * gives each test a new fixture filled with the same non-default baseline, and the tests sign in
 * themselves, since one case needs to stay signed out. Restore tests compare the full settings
 * document before and after, leaving out the time of saving. Success means one flush and the
 * expected changes; failure means false and no change at all.
 */
#include "google/GoogleFixture.h"
#include "services/DriveBackupService.h"
#include "services/SettingsService.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace glimmora;
using namespace glimmora::fake;

namespace {

// A configuration that differs from the defaults everywhere a restore could touch it.
void fillBaseline(SettingsService& s)
{
    // The 7, 1000 and 1.5 here are the figures the backup test looks for at the head of the
    // document, and the 7 is also what the store must keep when a restore cannot be saved.
    s.setSlideDuration(7);
    s.setFadeDuration(1000);
    s.setMaxZoom(1.5);
    s.setShowClock(false);
    s.setPhotosSessionId(QStringLiteral("legacy-session"));
    s.edit([&](SettingsValues& v) {
        v.photosGroups.emplace_back(
            QStringLiteral("g1"), true, QStringLiteral("Nyaralás"), QStringLiteral("g1"), 4);
    });
    s.edit([&](SettingsValues& v) {
        v.selectedFolders.push_back({QStringLiteral("d1"), QStringLiteral("Fotók"), false});
    });
    s.setLocalFolders({{QStringLiteral("/képek/a/"), true}});
    s.curation().setRating(QStringLiteral("local:/a.jpg"), 2);
    s.curation().banImage(QStringLiteral("drive:x"), QStringLiteral("x.jpg"));
    s.curation().toggleItemNsfw(QStringLiteral("photos:p"), false);
}

// The time of saving differs from one call to the next, so two documents can be compared only
// without it. Works on its own copy.
Json withoutSavedAt(Json j)
{
    j.erase("savedAt");
    return j;
}

} // namespace

// The configuration document through the fake Drive: what is written, what a restore accepts, and that a
// refused document changes nothing.
class TestDriveBackup : public QObject
{
    Q_OBJECT

    SettingsFixture f;

    // The last file of that name on the server, or a null string when there is none.
    QString backupText()
    {
        const auto files = f.server->driveFilesNamed(DriveBackupService::fileName);
        return files.isEmpty() ? QString() : QString::fromUtf8(files.last().content);
    }

private Q_SLOTS:
    void init()
    {
        // Replaces server, store and settings together, so no files, faults or recorded requests
        // carry over from the previous test.
        f = SettingsFixture();
        QVERIFY(f.startWithSettings());
        fillBaseline(*f.settings);
    }

    void cleanup()
    {
        // Guarded because cleanup() also runs when init() failed, and there may then be no server
        // to ask.
        if (f.server)
            QVERIFY2(f.wireProblems().isEmpty(), qPrintable(f.wireProblems()));
    }

    void firstBackupCreatesAndTheNextUpdatesTheSameFile()
    {
        QVERIFY(f.signIn());
        LogCapture log;
        // waitFor() turns the event loop until the coroutine ends, which lets the fake server
        // answer in the meantime.
        QVERIFY(QCoro::waitFor(f.settings->backupToDrive(*f.auth)));
        QCOMPARE(log.lines(), QStringList {QStringLiteral("Created new Drive backup: glimmora_backup.json")});
        const auto created = f.server->driveFilesNamed(DriveBackupService::fileName);
        QCOMPARE(created.size(), 1);
        QCOMPARE(created[0].parents, QStringList {QStringLiteral("root")});

        const QString text = backupText();
        // Checks the text and not the parsed values, because the indentation, the member order and
        // the form of the numbers are part of the format.
        QVERIFY2(text.startsWith(QStringLiteral(
                     "{\n  \"slideDuration\": 7,\n  \"fadeDuration\": 1000,\n  \"maxZoom\": 1.5,\n")),
            qPrintable(text));
        const Json doc = parseJson(text.toUtf8());
        QStringList keys;
        for (const auto& [key, value] : doc.items())
            keys.append(toQ(key));
        // Joining the keys checks their order as well as their presence, so a new, missing or
        // moved member fails here.
        QCOMPARE(keys.join(u','),
            QStringLiteral(
                "slideDuration,fadeDuration,maxZoom,showClock,showFileName,safeModeOnly,favoritesOnly,"
                "enablePhotos,photosIsNsfw,photosSessionId,photosGroups,enableDrive,selectedFolders,"
                "enableLocal,localFolders,imageRatings,bannedImages,imageNsfwOverrides,"
                "adaptivePerformance,showDateTaken,quietHoursStart,quietHoursEnd,wholePortraits,savedAt"));
        // Local time without a zone suffix, with three or six digits after the seconds.
        static const QRegularExpression localIso(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?$"));
        QVERIFY2(
            localIso.match(toQ(doc["savedAt"].get<std::string>())).hasMatch(), doc["savedAt"].dump().c_str());
        QVERIFY(text.contains(QStringLiteral("\"localFolders\": [\n    {\n      \"path\": \"/képek/a/\",")));
        // This setting is left out of the backup, so a restore elsewhere cannot switch it.
        QVERIFY(!doc.contains("autoSyncDrive"));

        f.settings->setMaxZoom(2.0);
        // Clears the id set in the baseline, so that the second backup has to write an empty
        // value.
        f.settings->edit([&](SettingsValues& v) { v.photosSessionId.reset(); });
        log.clear();
        QVERIFY(QCoro::waitFor(f.settings->backupToDrive(*f.auth)));
        // Naming the id of the first file proves that the second backup found it and did not
        // create another.
        QCOMPARE(log.lines(), QStringList {QStringLiteral("Updated Drive backup: ") + created[0].id});
        QCOMPARE(f.server->driveFilesNamed(DriveBackupService::fileName).size(), 1);
        // A whole zoom keeps its ".0", so it stays a fraction in the document.
        QVERIFY(backupText().contains(QStringLiteral("\"maxZoom\": 2.0,")));
        // A cleared id is written as null and not left out, because a restore treats a missing
        // member as "keep what is there".
        QVERIFY(backupText().contains(QStringLiteral("\"photosSessionId\": null,")));

        // Exactly the find, create and update the file needs.
        const auto lists = f.server->requests("GET", QStringLiteral("/drive/v3/files"));
        // One search for each of the two backups.
        QCOMPARE(lists.size(), 2);
        for (const RecordedRequest& r : lists) {
            QCOMPARE(r.queryValue(QStringLiteral("q")),
                QStringLiteral("name = 'glimmora_backup.json' and trashed = false"));
            QCOMPARE(r.queryValue(QStringLiteral("spaces")), QStringLiteral("drive"));
            // The search relies on the service's defaults; sending any of these would change the
            // request on the wire.
            for (const char* absent : {"fields", "pageSize", "orderBy", "pageToken"})
                QVERIFY2(!r.hasQuery(QLatin1String(absent)), absent);
        }
        const auto posts = f.server->requests("POST", QStringLiteral("/upload/drive/v3/files"));
        QCOMPARE(posts.size(), 1);
        QVERIFY(posts[0].body.contains("{\"name\":\"glimmora_backup.json\"}"));
        QVERIFY(posts[0].body.contains("Content-Type: application/octet-stream\r\n"));
        const auto patches
            = f.server->requests("PATCH", QStringLiteral("/upload/drive/v3/files/") + created[0].id);
        QCOMPARE(patches.size(), 1);
        // The update sends empty metadata, so the file's name and folder stay as they are and only
        // its content is replaced.
        QVERIFY(patches[0].body.contains("charset=UTF-8\r\n\r\n{}\r\n"));
    }

    // Each row gives a document, whether it is accepted, the members that then differ from the
    // baseline, and the start of the expected log line. A refused row with no log text stands for
    // the usual "Restore failed: ", which restore() fills in.
    void restore_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("restored");
        // Members of the full document that differ from the baseline afterwards.
        QTest::addColumn<QByteArray>("changes");
        QTest::addColumn<QString>("logged");

        QTest::newRow("whole number accepted") << QByteArray(R"({"slideDuration": 12})") << true
                                               << QByteArray(R"({"slideDuration": 12})") << QString();
        // Whole-number settings want a JSON integer; 12.0 is refused although its value is whole.
        QTest::newRow("12.0 refused")
            << QByteArray(R"({"slideDuration": 12.0})") << false << QByteArray("{}") << QString();
        // An exponent makes it a fraction for the parser too, even though 1e3 equals the 1000
        // already set.
        QTest::newRow("exponent refused")
            << QByteArray(R"({"fadeDuration": 1e3})") << false << QByteArray("{}") << QString();
        // The other way round is allowed: an integer is taken for the zoom and written back as
        // 2.0.
        QTest::newRow("only the zoom")
            << QByteArray(R"({"maxZoom": 2})") << true << QByteArray(R"({"maxZoom": 2.0})") << QString();
        // Null means something for the session id alone of these two: it clears the id, while
        // showClock keeps its value of false.
        QTest::newRow("null session id clears it")
            << QByteArray(R"({"photosSessionId": null, "showClock": null})") << true
            << QByteArray(R"({"photosSessionId": null})") << QString();
        // Unknown members are ignored, and so is the savedAt text, which need not be a date.
        QTest::newRow("missing session id keeps it")
            << QByteArray(R"({"savedAt": "x", "unknown": [1]})") << true << QByteArray("{}") << QString();
        // Lists and maps are not merged with the old entries, so empty ones clear them. A folder
        // without isNsfw gets false, and a banned image's number 5 is turned into the text "5".
        QTest::newRow("lists and maps replaced whole")
            << QByteArray(
                   R"({"localFolders": [{"path": "/b/"}], "selectedFolders": [], "bannedImages": {"k": 5},
                              "imageRatings": {}, "enableLocal": false})")
            << true
            << QByteArray(R"({"localFolders": [{"path": "/b/", "isNsfw": false}], "selectedFolders": [],
                              "bannedImages": {"k": "5"}, "imageRatings": {}, "enableLocal": false})")
            << QString();
        // The members merged before "localFolders" must not change either.
        QTest::newRow("folder without path changes nothing") << QByteArray(
            R"({"slideDuration": 20, "showClock": true, "photosSessionId": null, "photosGroups": [],
                              "localFolders": [{"isNsfw": true}]})")
                                                             << false << QByteArray("{}") << QString();
        QTest::newRow("relative folder path")
            << QByteArray(R"({"localFolders": [{"path": "../../../../etc/"}]})") << false << QByteArray("{}")
            << QString();
        // The raw string leaves the escape to the JSON parser, so the path really contains a NUL
        // once it is parsed.
        QTest::newRow("folder path with NUL") << QByteArray(R"({"localFolders": [{"path": "/a/\u0000/b/"}]})")
                                              << false << QByteArray("{}") << QString();
        // The good entry "a" does not save the map: one wrong value refuses the whole document.
        QTest::newRow("rating of the wrong type") << QByteArray(R"({"imageRatings": {"a": 1, "b": "2"}})")
                                                  << false << QByteArray("{}") << QString();
        QTest::newRow("not an object") << QByteArray("[1, 2]") << false << QByteArray("{}") << QString();
        QTest::newRow("not JSON") << QByteArray("{\"slideDuration\": 5,") << false << QByteArray("{}")
                                  << QString();
        // Fails earlier than the other refused rows, while the file is still being fetched, hence
        // the different log text.
        QTest::newRow("not UTF-8") << QByteArray("{\"x\": \"\xff\xfe\"}") << false << QByteArray("{}")
                                   << QStringLiteral("Failed to download backup from Drive: ");
    }

    void restore()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, restored);
        QFETCH(QByteArray, changes);
        QFETCH(QString, logged);
        QVERIFY(f.signIn());
        // Read after signing in, so flushes made by the sign-in are not counted against the
        // restore.
        const int flushesBefore = f.store->flushCount;
        f.server->addFile(QStringLiteral("root"), DriveBackupService::fileName,
            QStringLiteral("application/json"), content);
        // The expected document is the current one with the row's changes laid over it. Members
        // the row does not name must therefore come out exactly as they were.
        Json expected = withoutSavedAt(f.settings->toFullJson());
        const Json changed = parseJson(changes);
        for (const auto& [key, value] : changed.items())
            expected[key] = value;

        LogCapture log;
        QCOMPARE(QCoro::waitFor(f.settings->restoreFromDrive(*f.auth)), restored);
        QCOMPARE(toQ(withoutSavedAt(f.settings->toFullJson()).dump()), toQ(expected.dump()));
        // A restore that fails writes nothing; one that succeeds writes everything.
        QCOMPARE(f.store->flushCount - flushesBefore, restored ? 1 : 0);
        // The store must hold the same duration as the live settings, whether or not the row
        // changed it.
        if (restored)
            QCOMPARE(*f.store->getInt(QStringLiteral("slide_duration")), qint64(f.settings->slideDuration()));
        // The capture started after the sign-in, so one line is all a refused restore may log, and
        // an accepted one logs nothing.
        if (logged.isEmpty() && !restored)
            logged = QStringLiteral("Restore failed: ");
        if (logged.isEmpty())
            QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join(u'\n')));
        else
            QVERIFY2(log.lines().size() == 1 && log.lines().at(0).startsWith(logged),
                qPrintable(log.lines().join(u'\n')));
    }

    // With the disk full, a restore must leave the live settings and the store's values as they were, so a
    // later save cannot mix the old timings with restored likes.
    void restoreThatCannotBeSavedChangesNothing()
    {
        QVERIFY(f.signIn());
        f.server->addFile(QStringLiteral("root"), DriveBackupService::fileName,
            QStringLiteral("application/json"),
            R"({"slideDuration": 30, "imageRatings": {"local:/new.jpg": 6}, "localFolders": [{"path": "/r/"}]})");
        // Puts the baseline into the store first; without it there would be no old duration or
        // ratings to read back below.
        QVERIFY(f.settings->saveTo(*f.store));
        const Json before = withoutSavedAt(f.settings->toFullJson());
        QSignalSpy slideChanged(f.settings.get(), &SettingsService::slideDurationChanged);
        QSignalSpy curationChanged(&f.settings->curation(), &CurationStore::changed);
        // From here on writes to the store fail at the flush, after the document itself has been
        // read and accepted.
        f.store->failFlush = true;
        QVERIFY(!QCoro::waitFor(f.settings->restoreFromDrive(*f.auth)));
        QCOMPARE(toQ(withoutSavedAt(f.settings->toFullJson()).dump()), toQ(before.dump()));
        // The live settings are not enough: the values in the store must be back as well, or the
        // next successful flush would write the refused ones.
        QCOMPARE(*f.store->getInt(QStringLiteral("slide_duration")), qint64(7));
        QVERIFY(
            !f.store->getString(QStringLiteral("image_ratings_map"))->contains(QStringLiteral("new.jpg")));
        // Listeners must not hear of values that were never kept.
        QCOMPARE(slideChanged.size() + curationChanged.size(), 0);

        // The next ordinary save still writes what is live.
        f.store->failFlush = false;
        // The same document succeeds once the store can be flushed, which shows that the failure
        // left nothing behind that blocks it.
        QVERIFY(QCoro::waitFor(f.settings->restoreFromDrive(*f.auth)));
        QCOMPARE(f.settings->slideDuration(), 30);
        QCOMPARE(slideChanged.size(), 1);
        // One signal for the whole restored curation.
        QCOMPARE(curationChanged.size(), 1);
        QCOMPARE(*f.store->getInt(QStringLiteral("slide_duration")), qint64(30));
    }

    void trashedBackupIsNotFound()
    {
        QVERIFY(f.signIn());
        QVERIFY(QCoro::waitFor(f.settings->backupToDrive(*f.auth)));
        const QString first = f.server->driveFilesNamed(DriveBackupService::fileName)[0].id;
        f.server->setTrashed(first, true);
        LogCapture log;
        QVERIFY(!QCoro::waitFor(f.settings->restoreFromDrive(*f.auth)));
        // Having no backup to restore gives false but is not an error, so nothing is logged.
        QVERIFY(log.lines().isEmpty());
        QVERIFY(QCoro::waitFor(f.settings->backupToDrive(*f.auth)));
        QCOMPARE(log.lines(), QStringList {QStringLiteral("Created new Drive backup: glimmora_backup.json")});
        // The trashed file still counts on the server; the new backup stands beside it and does
        // not bring it back.
        QCOMPARE(f.server->driveFilesNamed(DriveBackupService::fileName).size(), 2);
    }

    void failuresAreFalseAndLoggedOnce_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("uploadLog");
        QTest::addColumn<QString>("downloadLog");
        // Being signed out is an ordinary state: both calls return false without a log line.
        QTest::newRow("signed out") << false << QByteArray() << QString() << QString() << QString();
        // The pattern ends at "files", so it hits the search and neither call gets as far as the
        // file itself.
        QTest::newRow("find fails") << true << QByteArray("GET") << QStringLiteral("^/drive/v3/files$")
                                    << QStringLiteral("Failed to upload backup to Drive: Drive API error 500")
                                    << QStringLiteral(
                                           "Failed to download backup from Drive: Drive API error 500");
        // The trailing slash spares the search and hits the requests that name a file, so the
        // backup fails while writing and the restore while reading. The empty method lets one
        // fault cover both.
        QTest::newRow("write and read fail")
            << true << QByteArray() << QStringLiteral("^/(upload/)?drive/v3/files/")
            << QStringLiteral("Failed to upload backup to Drive: Drive API error 500")
            << QStringLiteral("Failed to download backup from Drive: Drive API error 500");
    }

    void failuresAreFalseAndLoggedOnce()
    {
        QFETCH(bool, signedIn);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, uploadLog);
        QFETCH(QString, downloadLog);
        if (signedIn)
            QVERIFY(f.signIn());
        // The file is there beforehand, so the backup takes the path of an update and the restore
        // has something to find.
        const QString id = f.server->addFile(QStringLiteral("root"), DriveBackupService::fileName,
            QStringLiteral("application/json"), R"({"slideDuration": 30})");
        // The signed-out row has no path and needs no fault.
        if (!path.isEmpty())
            f.server->addFault(method, path, Fault {}, 0, -1);
        // A lasting failure, once: the retries in passing are the client's own tests.
        f.auth->setRetryPolicy(RetryPolicy {0, kTestRetryBaseMs, 0});
        const Json before = withoutSavedAt(f.settings->toFullJson());

        LogCapture log;
        QVERIFY(!QCoro::waitFor(f.settings->backupToDrive(*f.auth)));
        QCOMPARE(log.lines().size(), uploadLog.isEmpty() ? 0 : 1);
        if (!uploadLog.isEmpty())
            QVERIFY2(log.lines().at(0).startsWith(uploadLog), qPrintable(log.lines().at(0)));
        // Cleared so that the restore's line is counted apart from the backup's.
        log.clear();
        QVERIFY(!QCoro::waitFor(f.settings->restoreFromDrive(*f.auth)));
        QCOMPARE(log.lines().size(), downloadLog.isEmpty() ? 0 : 1);
        if (!downloadLog.isEmpty())
            QVERIFY2(log.lines().at(0).startsWith(downloadLog), qPrintable(log.lines().at(0)));
        QCOMPARE(toQ(withoutSavedAt(f.settings->toFullJson()).dump()), toQ(before.dump()));
        // A failed upload must leave the earlier backup as it was, since it may be the only copy.
        QCOMPARE(f.server->driveFile(id)->content, QByteArray(R"({"slideDuration": 30})"));
        // Without a sign-in nothing may even be sent to the server.
        if (!signedIn)
            QVERIFY(f.server->requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDriveBackup)
#include "tst_drivebackup.moc"
