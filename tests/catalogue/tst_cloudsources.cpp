/*
 * Reloads the slideshow against the fake Google server and checks which pictures arrive, what they
 * are labelled with, what the status line, message bar and log say, and which requests were sent.
 * A test fills the server and the settings through the fixture, adds faults or delays, and then
 * makes a state and runs its reload. The state is local to the test function, so it is gone before
 * cleanup looks for slides still alive and drops the fixture whose services the state points to.
 */
#include "CloudFixture.h"
#include "models/SlideItem.h"

#include <QTest>

using namespace glimmora;
using namespace glimmora::fake;

// The cloud branches of the reload against the fake Google server.
class TestCloudSources : public QObject
{
    Q_OBJECT

    std::unique_ptr<CloudFixture> f;

private Q_SLOTS:
    void init()
    {
        // A new server, account and settings for each row, so faults and recorded requests don't
        // carry over.
        f = std::make_unique<CloudFixture>();
        QVERIFY(f->startSignedIn());
    }

    void cleanup()
    {
        QVERIFY2(f->wireProblems().isEmpty(), qPrintable(f->wireProblems()));
        // Retried rather than compared once, as slides may be released a little after the state
        // has gone. The fixture is dropped last, when nothing needs its services any more.
        QTRY_COMPARE(SlideItem::liveCount(), 0);
        f.reset();
    }

    void photosGroups_data()
    {
        QTest::addColumn<QString>("fault"); // what the first group's listing gets
        QTest::addColumn<QStringList>("expected");
        // In the order of the settings: Nyár, Tél, Ősz. The disabled Tél stays at 0 in all rows.
        QTest::addColumn<QList<qint64>>("itemCounts");
        QTest::addColumn<QString>("logged");

        QTest::newRow("second disabled: two listings")
            << "" << QStringList {"a1.jpg", "a2.jpg", "c1.jpg"} << QList<qint64> {2, 0, 1} << "";
        QTest::newRow("a failing group is logged, the next still listed")
            << "drop" << QStringList {"c1.jpg"} << QList<qint64> {0, 0, 1}
            << "Hiba a Google Fotók csoport betöltésekor (Nyár): ";
        QTest::newRow("400 on the first page: no pictures, count 0")
            << "400" << QStringList {"c1.jpg"} << QList<qint64> {0, 0, 1} << "";
    }

    // Three groups, the second disabled and the third flagged NSFW. The fault hits the listing of
    // the first, so the rows show that the walk goes on to the third whatever became of the first.
    void photosGroups()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, expected);
        QFETCH(QList<qint64>, itemCounts);
        QFETCH(QString, logged);

        f->settings->setEnableDrive(false);
        f->photosGroup(QStringLiteral("Nyár"), {"a1.jpg", "a2.jpg"});
        f->photosGroup(QStringLiteral("Tél"), {"b1.jpg"}, false);
        const QString third = f->photosGroup(QStringLiteral("Ősz"), {"c1.jpg"}, true, true);
        // The key is "photos:" and the pick's id, here "photos:session-Ősz-c1.jpg". It clears the
        // flag for one picture of a flagged group.
        f->settings->edit([&](SettingsValues& v) {
            v.imageNsfwOverrides.insert_or_assign(
                QStringLiteral("photos:") + third + QStringLiteral("-c1.jpg"), false);
        });
        if (fault == u"drop") {
            // One listing that fails for good: retries aside, which the client's own tests cover.
            f->auth->setRetryPolicy(RetryPolicy {0, kTestRetryBaseMs, 0});
            // The fault is limited, so that the later listing of Ősz is answered and still brings
            // c1.jpg.
            f->server->addFault("GET", QStringLiteral("^/v1/mediaItems$"), Fault {Fault::Kind::Drop}, 0, 2);
        } else if (fault == u"400")
            f->server->addFault("GET", QStringLiteral("^/v1/mediaItems$"), Fault {Fault::Kind::Status, 400});

        // Set up before the reload, so that its messages are caught.
        LogCapture log;
        auto state = f->makeState();
        const auto texts = CloudFixture::recordStatus(*state);
        QVERIFY(reloadAndWait(*state));

        QCOMPARE(CloudFixture::titles(*state), expected);
        QList<qint64> counts;
        for (const GooglePhotosGroup& group : f->settings->photosGroups())
            counts.append(group.itemCount);
        QCOMPARE(counts, itemCounts);
        // The text appears when a group's turn comes, before its result is known, so Nyár has one
        // even in the rows where its listing fails. The disabled Tél has none.
        QVERIFY(texts->contains(QStringLiteral("Google Fotók [Nyár] lekérdezése...")));
        QVERIFY(!texts->contains(QStringLiteral("Google Fotók [Tél] lekérdezése...")));
        QVERIFY(texts->contains(QStringLiteral("Google Fotók [Ősz] lekérdezése...")));
        QVERIFY(!state->messageBar()->visible()); // nothing on screen about a failing group
        // Session ids end with the group's name, which is enough to tell that no listing was sent
        // for Tél.
        for (const RecordedRequest& r : f->server->requests("GET", QStringLiteral("/v1/mediaItems")))
            QVERIFY(!r.queryValue(QStringLiteral("sessionId")).endsWith(u"Tél"));
        if (!logged.isEmpty())
            QCOMPARE(log.count(logged), 1);
        for (const ImageItemPtr& item : state->playback()->allImages()) {
            // The source keeps its own flag apart from the picture's: c1 comes from a flagged
            // source and is yet not NSFW itself.
            const bool autumn = item->sourceName() == u"Ősz";
            QCOMPARE(item->sourceIsNsfw, autumn);
            QVERIFY(!item->isNsfw); // the override of c1 beats its group's flag
            QVERIFY(item->photoItem());
        }
    }

    // Overlapping folders: nested ones that are both selected, and a file reachable from two of
    // them. Each picture must come once, under the folder that found it first.
    void driveFolders()
    {
        // A ⊃ B, both selected; a file with parents in A and in C; a nameless file.
        f->settings->setEnablePhotos(false);
        // The order of selection is the order of the search, so A, B and C are 1/3, 2/3 and 3/3 in
        // the status texts.
        const QString a = f->driveFolder(QStringLiteral("root"), QStringLiteral("A"));
        const QString b = f->driveFolder(a, QStringLiteral("B"), true);
        const QString c = f->driveFolder(QStringLiteral("root"), QStringLiteral("C"));
        f->server->addFile(a, QStringLiteral("a1.jpg"), QStringLiteral("image/jpeg"), CloudFixture::png());
        f->server->addFile(b, QStringLiteral("b1.jpg"), QStringLiteral("image/jpeg"), CloudFixture::png());
        const QString both = f->server->addFile(
            c, QStringLiteral("both.jpg"), QStringLiteral("image/png"), CloudFixture::png());
        // Now found by the searches of both A and C. A is searched first and gets it; C must not
        // add it again.
        f->server->addParent(both, a);
        // Shown under the title "Kép", as a file without a name has none to show. The video after
        // it must not turn up at all.
        f->server->addFile(c, QString(), QStringLiteral("image/png"), CloudFixture::png());
        f->server->addFile(c, QStringLiteral("clip.mp4"), QStringLiteral("video/mp4"));

        auto state = f->makeState();
        const auto texts = CloudFixture::recordStatus(*state);
        QVERIFY(reloadAndWait(*state));

        QCOMPARE(CloudFixture::titles(*state), (QStringList {"Kép", "a1.jpg", "b1.jpg", "both.jpg"}));
        // Titles can serve as keys here because the comparison above has shown the four to be
        // distinct.
        QHash<QString, ImageItemPtr> byTitle;
        for (const ImageItemPtr& item : state->playback()->allImages())
            byTitle.insert(item->title(), item);
        QCOMPARE(byTitle[QStringLiteral("b1.jpg")]->sourceName(), QStringLiteral("B"));
        QVERIFY(byTitle[QStringLiteral("b1.jpg")]->isNsfw);
        QCOMPARE(byTitle[QStringLiteral("both.jpg")]->sourceName(), QStringLiteral("A")); // A comes first
        QCOMPARE(byTitle[QStringLiteral("Kép")]->sourceName(), QStringLiteral("C"));
        // A's search does not enter B.
        int bSearches = 0;
        // A folder search begins its query with the quoted id of the folder, so this counts the
        // searches in B. One is B's own, being selected; a second would mean that A's walk had
        // gone down into it.
        for (const RecordedRequest& r : f->server->requests("GET", QStringLiteral("/drive/v3/files")))
            bSearches += r.queryValue(QStringLiteral("q")).startsWith(QStringLiteral("'%1'").arg(b));
        QCOMPARE(bSearches, 1);
        QVERIFY(texts->contains(QStringLiteral("Google Drive keresés [2/3]: \"B\"...")));
        // The two are a1.jpg and both.jpg, which has A as its second parent.
        QVERIFY(texts->contains(QStringLiteral("Google Drive [1/3]: \"A\" (2 db kép)...")));
        QVERIFY(state->playback()->currentSlide());
    }

    // A cancel keeps what was found so far and starts no further search, neither in a subfolder
    // nor in the next selected folder.
    void cancelDuringTheSecondDriveFolder()
    {
        f->settings->setEnablePhotos(false);
        QVERIFY(f->localFolder(QStringLiteral("here"), {"local.png"}));
        const QString a = f->driveFolder(QStringLiteral("root"), QStringLiteral("A"));
        const QString b = f->driveFolder(QStringLiteral("root"), QStringLiteral("B"));
        const QString c = f->driveFolder(QStringLiteral("root"), QStringLiteral("C"));
        f->server->addFile(a, QStringLiteral("a1.jpg"), QStringLiteral("image/jpeg"), CloudFixture::png());
        const QString sub = f->server->addFolder(b, QStringLiteral("deeper"));
        f->server->addFile(b, QStringLiteral("b1.jpg"), QStringLiteral("image/jpeg"), CloudFixture::png());
        f->server->addFile(sub, QStringLiteral("b2.jpg"), QStringLiteral("image/jpeg"), CloudFixture::png());
        f->server->addFile(c, QStringLiteral("c1.jpg"), QStringLiteral("image/jpeg"), CloudFixture::png());

        auto state = f->makeState();
        // Cancels from inside the status signal, at an exact point of the walk. The text that
        // announces a search starts with "Google Drive keresés" and doesn't match; the one that
        // matches reports pictures found in B. So b1.jpg is in by then, while "deeper" and C have
        // not been searched.
        QObject::connect(state->reload(), &ReloadState::statusMessageChanged, state.get(), [&] {
            if (state->reload()->statusMessage().startsWith(QStringLiteral("Google Drive [2/3]")))
                state->reload()->cancelLoading();
        });
        const auto texts = CloudFixture::recordStatus(*state);
        QVERIFY(reloadAndWait(*state));

        // The local folder is listed while the cloud is searched, so it was done before the cancel.
        QCOMPARE(CloudFixture::titles(*state), (QStringList {"a1.jpg", "b1.jpg", "local.png"}));
        // Neither the subfolder of B nor C may have been asked for, even if its answer was thrown
        // away.
        for (const RecordedRequest& r : f->server->requests("GET", QStringLiteral("/drive/v3/files"))) {
            QVERIFY(!r.queryValue(QStringLiteral("q")).startsWith(QStringLiteral("'%1'").arg(c)));
            QVERIFY(!r.queryValue(QStringLiteral("q")).startsWith(QStringLiteral("'%1'").arg(sub)));
        }
        QVERIFY(!texts->contains(QStringLiteral("Google Drive keresés [3/3]: \"C\"...")));
        // What was loaded before the cancel plays; a cancel doesn't leave an empty screen.
        QVERIFY(state->playback()->currentSlide());
    }

    // Signed out, the cloud sources are skipped silently: no request, no message, and the local
    // folder plays as usual.
    void signedOutRunsNeitherCloudSource()
    {
        QVERIFY(f->localFolder(QStringLiteral("here"), {"local.png"}));
        f->photosGroup(QStringLiteral("Nyár"), {"a1.jpg"});
        f->driveFolder(QStringLiteral("root"), QStringLiteral("A"));
        QVERIFY(QCoro::waitFor(f->auth->signOut()));
        // Signing in and out may send requests of its own. They are dropped here, so the list
        // checked below holds those of the reload.
        f->server->clearRequests();

        auto state = f->makeState();
        QVERIFY(reloadAndWait(*state));
        QCOMPARE(CloudFixture::titles(*state), QStringList {"local.png"});
        QVERIFY(f->server->requests().isEmpty());
        QVERIFY(!state->messageBar()->visible());
    }

    void unreachableDriveKeepsLocalPictures_data()
    {
        QTest::addColumn<bool>("withLocal");
        QTest::newRow("local folder configured: it plays, a red bar tells") << true;
        QTest::newRow("nothing else: the text stays in the status line") << false;
    }

    // A Drive search that fails for good must not take the local pictures with it. Where the error
    // is shown depends on whether something can play: in the message bar over the pictures, or in
    // the status line when there are none.
    void unreachableDriveKeepsLocalPictures()
    {
        QFETCH(bool, withLocal);
        f->settings->setEnablePhotos(false);
        if (withLocal)
            QVERIFY(f->localFolder(QStringLiteral("here"), {"local.png"}));
        f->driveFolder(QStringLiteral("root"), QStringLiteral("A"));
        f->server->addFault(
            "GET", QStringLiteral("^/drive/v3/files$"), Fault {Fault::Kind::Status, 404}, 0, -1);

        LogCapture log;
        auto state = f->makeState();
        QVERIFY(reloadAndWait(*state));
        // The log and the screen carry the same error behind different openings, so it is put
        // together once.
        const QString error = QStringLiteral("Drive API error 404: Injected failure");
        QCOMPARE(log.count(QStringLiteral("Error loading images: ") + error), 1);
        const QString text = QStringLiteral("Hiba történt a képek betöltésekor: ") + error;
        if (withLocal) {
            QCOMPARE(CloudFixture::titles(*state), QStringList {"local.png"});
            QVERIFY(state->playback()->currentSlide());
            QVERIFY(state->messageBar()->visible());
            QCOMPARE(state->messageBar()->text(), text);
            // The red of the bar is the colour of the Nsfw tone; there is no check of a separate
            // error tone here.
            QCOMPARE(state->messageBar()->color(), MessageBarState::colorOf(MessageTone::Nsfw));
        } else {
            QVERIFY(!state->playback()->currentSlide());
            QCOMPARE(state->reload()->statusMessage(), text);
        }
    }

    // The settings change while a reload is waiting for its first answer. The reload finishes with
    // the groups it started with, and writes the counts back to the groups that are still there.
    void groupListChangedDuringAListing()
    {
        f->settings->setEnableDrive(false);
        f->photosGroup(QStringLiteral("Nyár"), {"a1.jpg"});
        f->photosGroup(QStringLiteral("Tél"), {"b1.jpg"});
        f->photosGroup(QStringLiteral("Ősz"), {"c1.jpg"});
        // Holds back the first listing for 300 ms, which leaves time to change the list under the
        // running reload.
        f->server->addFault(
            "GET", QStringLiteral("^/v1/mediaItems$"), Fault {Fault::Kind::Delay, 0, {}, {}, 300});

        auto state = f->makeState();
        // Not reloadAndWait, which would return only when the reload has ended.
        state->reload()->run();
        QTRY_VERIFY(!f->server->requests("GET", QStringLiteral("/v1/mediaItems")).isEmpty());
        // The settings screen removes the third group and adds another while the first listing waits.
        f->settings->edit([&](SettingsValues& v) { v.photosGroups.erase(v.photosGroups.begin() + 2); });
        // Takes the place of the removed Ősz, at index 2. A count written back by position would
        // put the 1 of Ősz here.
        f->photosGroup(QStringLiteral("Tavasz"), {"d1.jpg"});
        QTRY_COMPARE_WITH_TIMEOUT(state->reload()->runningReloads(), 0, 20000);

        // c1.jpg is there though its group has left the settings, and d1.jpg is not: the run works
        // from the groups listed when it began.
        QCOMPARE(CloudFixture::titles(*state), (QStringList {"a1.jpg", "b1.jpg", "c1.jpg"}));
        QCOMPARE(f->settings->photosGroups()[0].itemCount, 1);
        QCOMPARE(f->settings->photosGroups()[1].itemCount, 1);
        QCOMPARE(f->settings->photosGroups()[2].itemCount, 0); // added meanwhile: not walked in this run
        QVERIFY(state->playback()->currentSlide());
    }

    void screenEndsAndAccountSignsOutDuringAListing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("Photos listing") << "^/v1/mediaItems$";
        QTest::newRow("Drive search") << "^/drive/v3/files$";
    }

    // Ends the screen and then the account while a request is open. Nothing is compared at the
    // end: the test passes if the late answers do no harm and cleanup finds no slide left alive.
    void screenEndsAndAccountSignsOutDuringAListing()
    {
        QFETCH(QString, path);
        f->photosGroup(QStringLiteral("Nyár"), {"a1.jpg"});
        const QString a = f->driveFolder(QStringLiteral("root"), QStringLiteral("A"));
        f->server->addFile(a, QStringLiteral("a1.jpg"), QStringLiteral("image/jpeg"), CloudFixture::png());
        f->server->addFault("GET", path, Fault {Fault::Kind::Delay, 0, {}, {}, 300}, 0, -1);

        auto state = f->makeState();
        state->reload()->run();
        // The request has reached the server but its answer is held back, so the state is
        // destroyed in the middle of the listing. The fault takes a pattern, the request list a
        // plain path, hence the translation.
        QTRY_VERIFY(!f->server
                         ->requests("GET",
                             path == u"^/v1/mediaItems$" ? QStringLiteral("/v1/mediaItems")
                                                         : QStringLiteral("/drive/v3/files"))
                         .isEmpty());
        // The state goes first, while the services it points to are still there.
        state.reset();
        QVERIFY(QCoro::waitFor(f->auth->signOut()));
        // Twice the 300 ms delay, so the held answers come in while the event loop runs.
        QTest::qWait(600); // the delayed answers arrive; nothing may touch the ended screen
    }
};

QTEST_MAIN(TestCloudSources)
#include "tst_cloudsources.moc"
