/*
 * Runs two sync services against one fake Drive and checks what each machine's settings and the
 * shared document hold afterwards. A test changes ratings, bans or sources through the settings,
 * waits for a sync, then compares the values in memory, the preferences store and the file on the
 * server. Both machines start signed in with sync switched on, and both write to the same server,
 * so the order of the syncs decides who sees what. Some tests step in between two requests through
 * a hook on the server, or make its Drive paths fail for a while.
 */
#include "google/GoogleFixture.h"
#include "services/DriveSyncService.h"

#include <QSignalSpy>
#include <QTest>

using namespace glimmora;
using namespace glimmora::fake;

namespace {

// One machine: its own preferences, settings, account session and sync, all against the same fake Drive.
// Members go in reverse order, the sync first.
struct Machine
{
    std::shared_ptr<MemoryPreferencesStore> store = std::make_shared<MemoryPreferencesStore>();
    std::unique_ptr<SettingsService> settings = std::make_unique<SettingsService>();
    std::unique_ptr<GoogleAuthService> auth;
    // Built from dereferenced pointers to the settings, the session and the store, so it must not
    // outlive them.
    std::unique_ptr<DriveSyncService> sync;

    // Signs in without a browser: the credentials carry tokens the fake server has just issued,
    // and an expiry 3600 seconds ahead keeps the access token current for the length of a test.
    // Also used to sign in again after a sign-out.
    bool signIn(FakeGoogleServer& server)
    {
        const QString access = server.issueAccessToken();
        const QString expiry = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
        const Json credentials = {{"type", "Bearer"}, {"data", toStd(access)}, {"expiry", toStd(expiry)},
            {"refreshToken", toStd(server.issueRefreshToken())}};
        return QCoro::waitFor(auth->signInWithCredentialsJson(dumpCompact(credentials)));
    }

    // On a failed sign-in this returns false and leaves sync null, so the result has to be checked
    // before syncNow is called.
    bool start(FakeGoogleServer& server)
    {
        const InstallationConfig config = server.installation();
        auth = std::make_unique<GoogleAuthService>(
            OAuthClientConfig {config.clientId, config.clientSecret}, config);
        auth->setRetryPolicy(RetryPolicy {3, kTestRetryBaseMs, 30'000});
        if (!signIn(server))
            return false;
        // syncNow gives false while this switch is off, so it has to be on before a test syncs.
        settings->setAutoSyncDrive(true);
        sync = std::make_unique<DriveSyncService>(*settings, *auth, *store);
        return true;
    }

    // waitFor runs an event loop until the coroutine ends, so network answers, timers and server
    // hooks are still handled while a test waits here.
    bool syncNow() { return QCoro::waitFor(sync->syncNow()); }
    CurationStore& curation() { return settings->curation(); }
    // The preferences as the next start reads them.
    SettingsValues stored() const { return readSettings(*store); }
};

// Sorted, so that a comparison does not depend on the order in which a merge put the entries in.
QStringList keys(const auto& map)
{
    QStringList list;
    for (const auto& [k, v] : map)
        list << k;
    list.sort();
    return list;
}

} // namespace

// Two machines sharing likes, bans, overrides and cloud sources through one document on the fake Drive.
class TestDriveSync : public QObject
{
    Q_OBJECT

    GoogleFixture f;
    std::unique_ptr<Machine> ma, mb;

    // Looks the document up by name, so a second copy made by the other machine would show as a
    // count of 2.
    [[nodiscard]] QList<FakeDriveFile> syncFiles() const
    {
        return f.server->driveFilesNamed(DriveSyncService::fileName);
    }
    [[nodiscard]] qsizetype uploads() const
    {
        return f.server->requests(QByteArray(), QStringLiteral("/upload/drive/v3/files")).size();
    }
    // No file, several files or text that does not parse all give an empty document, so a
    // comparison with expected keys fails and nothing is read past the end of the list.
    [[nodiscard]] SyncDocument remote() const
    {
        const auto files = syncFiles();
        if (files.size() != 1)
            return {};
        return syncDocumentFromText(files[0].content).value_or(SyncDocument {});
    }

private Q_SLOTS:
    // The server has to run before the machines start, because they take their client
    // configuration and tokens from it.
    void init()
    {
        f = GoogleFixture();
        QVERIFY(f.start());
        ma = std::make_unique<Machine>();
        mb = std::make_unique<Machine>();
        QVERIFY(ma->start(*f.server));
        QVERIFY(mb->start(*f.server));
    }

    void cleanup()
    {
        ma.reset();
        mb.reset();
        if (f.server)
            QVERIFY2(f.wireProblems().isEmpty(), qPrintable(f.wireProblems()));
    }

    void twoMachinesConverge()
    {
        Machine& a = *ma;
        Machine& b = *mb;
        a.curation().setRating(QStringLiteral("drive:1"), 1);
        a.curation().banImage(QStringLiteral("drive:2"), QStringLiteral("két.jpg"));
        a.settings->setLocalFolders({{QStringLiteral("/a-only/"), false}});
        b.curation().setRating(QStringLiteral("drive:3"), 2);
        b.curation().toggleItemNsfw(QStringLiteral("photos:p"), false);
        b.settings->setSelectedFolders({{QStringLiteral("d1"), QStringLiteral("Fotók"), true}});
        b.settings->setLocalFolders({{QStringLiteral("/b-only/"), false}});
        QSignalSpy synced(a.settings.get(), &SettingsService::sharedPartsSynced);

        QVERIFY(a.syncNow());
        QCOMPARE(syncFiles().size(), 1);
        QCOMPARE(syncFiles()[0].parents, QStringList {QStringLiteral("root")});
        QVERIFY(b.syncNow());
        // The first sync of a ran before b had written anything, so only this one can bring b's
        // entries over.
        QVERIFY(a.syncNow());
        QCOMPARE(syncFiles().size(), 1);

        for (Machine* m : {&a, &b}) {
            const SettingsValues& v = m->settings->values();
            QCOMPARE(keys(v.imageRatings), QStringList({"drive:1", "drive:3"}));
            QCOMPARE(v.bannedImages.at(QStringLiteral("drive:2")), QStringLiteral("két.jpg"));
            QCOMPARE(keys(v.imageNsfwOverrides), QStringList {"photos:p"});
            QCOMPARE(v.selectedFolders.size(), 1u);
            // Saved: the next start on either machine has it.
            QCOMPARE(keys(m->stored().imageRatings), QStringList({"drive:1", "drive:3"}));
        }
        // Local folders stay with their machine.
        QCOMPARE(a.settings->localFolders()[0].path, QStringLiteral("/a-only/"));
        QCOMPARE(b.settings->localFolders()[0].path, QStringLiteral("/b-only/"));
        // Two syncs of a, one signal: the first only created the document, the second brought in
        // b's entries.
        QCOMPARE(synced.size(), 1);
        QCOMPARE(synced[0][0].toBool(), true); // a Drive folder arrived

        // An unlike is a change: the other machine's copy does not bring the like back.
        b.curation().setRating(QStringLiteral("drive:1"), 0);
        b.curation().unbanImage(QStringLiteral("drive:2"));
        QVERIFY(b.syncNow());
        // Taken after b's upload, so the comparison below counts only what a sends.
        const qsizetype before = uploads();
        QVERIFY(a.syncNow());
        QCOMPARE(keys(a.settings->values().imageRatings), QStringList {"drive:3"});
        QVERIFY(a.settings->values().bannedImages.empty());
        QCOMPARE(uploads(), before); // nothing new from a: Drive already holds the merge
    }

    void burstOfLikesGivesOneUpload()
    {
        Machine& a = *ma;
        // Long enough that the burst, however slowly the machine runs it, falls inside one wait.
        a.sync->setTimings(SyncTimings {500, 60'000, 600'000, 600'000});
        a.sync->start();
        QSignalSpy finished(a.sync.get(), &DriveSyncService::syncFinished);
        for (int i = 0; i < 50; ++i) {
            a.curation().setRating(QStringLiteral("local:/p%1.jpg").arg(i), 1);
            // Lets the service react to each rating separately, so a single upload can only come
            // from its waiting and not from fifty changes seen at once.
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20'000);
        QCOMPARE(finished[0][0].toBool(), true);
        QCOMPARE(uploads(), 1);
        QCOMPARE(remote().parts.imageRatings.size(), 50u);
    }

    void changesMadeDuringASyncAreKept()
    {
        Machine& a = *ma;
        Machine& b = *mb;
        a.curation().setRating(QStringLiteral("drive:1"), 1);
        QVERIFY(a.syncNow());
        b.curation().setRating(QStringLiteral("drive:2"), 1);
        QVERIFY(b.syncNow());
        a.curation().setRating(QStringLiteral("drive:3"), 1);
        // The viewer presses L while a's merge is on its way up.
        f.server->setBeforeAnswer([&a](const RecordedRequest& r) {
            // Only the upload over the existing file is a PATCH, so the reads at the start of the
            // sync do not set off the rating.
            if (r.method == "PATCH")
                a.curation().setRating(QStringLiteral("drive:9"), 2);
        });
        // Drive holds 1 and 2 and a holds 1 and 3, so 1, 2 and 3 go up. drive:9 comes after that
        // merge was made: a must end with four keys, in memory and in its store, while the
        // document has three.
        QVERIFY(a.syncNow());
        f.server->setBeforeAnswer({});
        const QStringList all {"drive:1", "drive:2", "drive:3", "drive:9"};
        QCOMPARE(keys(a.settings->values().imageRatings), all);
        QCOMPARE(keys(a.stored().imageRatings), all);
        QCOMPARE(keys(remote().parts.imageRatings), QStringList({"drive:1", "drive:2", "drive:3"}));
        // It goes up with the next sync.
        QVERIFY(a.syncNow());
        QCOMPARE(keys(remote().parts.imageRatings), all);
    }

    void conflictOnUploadMergesAgain()
    {
        Machine& a = *ma;
        Machine& b = *mb;
        QVERIFY(a.syncNow());
        const QString id = syncFiles()[0].id;
        a.curation().setRating(QStringLiteral("drive:a"), 1);
        b.curation().setRating(QStringLiteral("drive:b"), 2);
        // Lets b write once only. A write at each version request would make the repeated merge
        // meet a conflict again.
        bool written = false;
        // b writes between a's read and a's write, when a asks for the version.
        f.server->setBeforeAnswer([&](const RecordedRequest& r) {
            if (!written && r.method == "GET" && r.queryValue(QStringLiteral("fields")) == u"version") {
                written = true;
                // b's document is placed on the server directly, without a request, under b's
                // machine id and the current time. The hook runs before the answer, so a is told
                // the version that b's write produced.
                SyncDocument other {sharedPartsOf(b.settings->values()),
                    SyncStamp {QDateTime::currentMSecsSinceEpoch(), b.sync->machineId()}};
                f.server->setFileContent(id, syncDocumentText(other));
            }
        });
        LogCapture log;
        QVERIFY(a.syncNow());
        f.server->setBeforeAnswer({});
        QVERIFY(log.contains(QStringLiteral("merging again")));
        QCOMPARE(keys(remote().parts.imageRatings), QStringList({"drive:a", "drive:b"}));
        QCOMPARE(keys(a.settings->values().imageRatings), QStringList({"drive:a", "drive:b"}));
        // b's write sent no request, so this one PATCH is a's and carries the second merge. The
        // first merge never went up.
        QCOMPARE(f.server->requests("PATCH", QStringLiteral("/upload/")).size(), 1);
    }

    void offlineChangesAreMergedAfterReconnecting()
    {
        Machine& a = *ma;
        Machine& b = *mb;
        QVERIFY(a.syncNow());
        b.curation().setRating(QStringLiteral("drive:b"), 1);
        QVERIFY(b.syncNow());

        Fault outage;
        outage.kind = Fault::Kind::Drop;
        // The pattern covers both /drive/ and /upload/drive/, so neither reading nor writing the
        // document works until the faults are cleared.
        f.server->addFault(QByteArray(), QStringLiteral("^/(upload/)?drive/"), outage, 0, -1);
        a.curation().setRating(QStringLiteral("drive:a"), 2);
        LogCapture log;
        QVERIFY(!a.syncNow());
        QVERIFY(!a.syncNow());
        QCOMPARE(log.count(QStringLiteral("Sync with Drive failed")), 1); // once, not at every retry
        QCOMPARE(keys(a.settings->values().imageRatings), QStringList {"drive:a"});

        f.server->clearFaults();
        QVERIFY(a.syncNow());
        QCOMPARE(keys(a.settings->values().imageRatings), QStringList({"drive:a", "drive:b"}));
        QCOMPARE(keys(remote().parts.imageRatings), QStringList({"drive:a", "drive:b"}));
    }

    void unusableDocumentIsNeitherAppliedNorOverwritten_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("damaged") << QByteArray("{\"format\":\"glimmora-sync-1\",\"imageRatings\":{\"x\"");
        QTest::newRow("foreign") << QByteArray("{\"imageRatings\": {}, \"notes\": \"someone else's\"}");
        // Starts from a real empty document, so that the one rating is all that is wrong with it.
        // If the writer spaced its JSON differently, replace would find nothing and the row would
        // hold a usable document.
        QTest::newRow("wrong value type")
            << syncDocumentText(SyncDocument {})
                   .replace("\"imageRatings\":{}", "\"imageRatings\":{\"drive:z\":true}");
    }

    // a has a rating of its own to send, so a sync that took the bad file for an empty one would
    // write over it. The file must keep its exact bytes and a its rating.
    void unusableDocumentIsNeitherAppliedNorOverwritten()
    {
        Machine& a = *ma;
        QFETCH(QByteArray, content);
        f.server->addFile(
            QStringLiteral("root"), DriveSyncService::fileName, QStringLiteral("application/json"), content);
        a.curation().setRating(QStringLiteral("drive:mine"), 1);
        LogCapture log;
        QVERIFY(!a.syncNow());
        QVERIFY(log.contains(QStringLiteral("unusable")));
        QCOMPARE(keys(a.settings->values().imageRatings), QStringList {"drive:mine"});
        QCOMPARE(uploads(), 0);
        QCOMPARE(syncFiles()[0].content, content);
    }

    void signingOutHereLeavesTheOtherMachinesSources()
    {
        Machine& a = *ma;
        Machine& b = *mb;
        a.settings->setSelectedFolders({{QStringLiteral("d1"), QStringLiteral("Fotók"), false}});
        QVERIFY(a.syncNow());
        QVERIFY(b.syncNow());
        a.sync->start();
        // As the settings page signs out: the account's sources go from this machine.
        QVERIFY(QCoro::waitFor(a.auth->signOut()));
        a.settings->setSelectedFolders({});
        // Created after the sign-out, so it counts only the sync that the new sign-in starts. That
        // sync finds d1 on Drive and an empty list here, and must bring d1 back instead of passing
        // the removal on to b.
        QSignalSpy finished(a.sync.get(), &DriveSyncService::syncFinished);
        QVERIFY(a.signIn(*f.server)); // signing in starts a sync by itself
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(b.syncNow());
        QCOMPARE(b.settings->selectedFolders().size(), 1u);
        QCOMPARE(a.settings->selectedFolders().size(), 1u);
    }

    void nothingIsSentWhileSwitchedOffOrSignedOut()
    {
        Machine& a = *ma;
        a.settings->setAutoSyncDrive(false);
        // With no wait, a sync started by the rating or by the switch would already run in the
        // processEvents call below.
        a.sync->setTimings(SyncTimings {0, 0, 600'000, 600'000});
        a.sync->start();
        a.curation().setRating(QStringLiteral("drive:1"), 1);
        QVERIFY(!a.syncNow());
        QVERIFY(QCoro::waitFor(a.auth->signOut()));
        a.settings->setAutoSyncDrive(true);
        QVERIFY(!a.syncNow());
        QCoreApplication::processEvents();
        // No request of any kind is allowed, so the sign-in during init and the sign-out here must
        // also do without the network.
        QVERIFY(f.server->requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDriveSync)
#include "tst_drivesync.moc"
