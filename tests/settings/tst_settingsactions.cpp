/*
 * Runs the settings page's state object with no page around it: the services come from a fixture
 * with a fake Google server and an in-test store, and the test calls the handlers that the buttons
 * would start. Before each test init() builds a new fixture and seeds one Drive folder and one
 * photo group. The test then prepares sign-in, faults or launchers and calls open(), which hands
 * the state raw pointers into the fixture. Handlers that return a task are run to their end with
 * QCoro::waitFor, after which the tests compare the message bar, the list models, the settings and
 * the store.
 */
#include "google/GoogleFixture.h"
#include "screens/settings/SettingsScreenState.h"
#include "services/DriveBackupService.h"
#include "services/SettingsService.h"
#include "TestLaunchers.h"

#include <QSignalSpy>
#include <QTest>

using namespace glimmora;
using namespace glimmora::fake;

// The page's account, backup and restore actions against the fake Google server, through the state alone.
class TestSettingsActions : public QObject
{
    Q_OBJECT

    SettingsFixture f;
    // Built by open() and not by init(), so that a test can first sign in, seed lists or swap a
    // service. It keeps working on objects that belong to f, so it has to go before f is replaced.
    std::unique_ptr<SettingsScreenState> state;

    // Does by hand what the QML engine does for an object declared in QML: the properties are set
    // first, then componentComplete() is called. The services must therefore be in their final
    // form before this call; replacing f.auth later would leave the state with a dangling pointer.
    void open()
    {
        state = std::make_unique<SettingsScreenState>();
        state->setProperty("settingsService", QVariant::fromValue(f.settings.get()));
        state->setProperty("authService", QVariant::fromValue(f.auth.get()));
        state->setProperty("driveService", QVariant::fromValue(f.drive.get()));
        state->componentComplete();
    }

private Q_SLOTS:
    void init()
    {
        // The old fixture is destroyed by this assignment. That is allowed here because cleanup()
        // has already dropped the state that pointed into it.
        f = SettingsFixture();
        QVERIFY(f.startWithSettings());
        // The seeding goes through the settings service and so has to follow startWithSettings(),
        // which is checked first.
        f.settings->edit([&](SettingsValues& v) {
            v.selectedFolders.push_back({QStringLiteral("d1"), QStringLiteral("Fotók"), false});
        });
        f.settings->edit([&](SettingsValues& v) {
            v.photosGroups.emplace_back(
                QStringLiteral("g1"), false, QStringLiteral("Nyár"), QStringLiteral("g1"), 3);
        });
        // Gives the sign-out test a session id to see cleared; without it the check for an absent
        // id would pass for nothing.
        f.settings->setPhotosSessionId(QStringLiteral("g1"));
    }

    void cleanup()
    {
        // The state goes first because it points into f. The wire check comes after it and fails a
        // test whose own body passed, if the fixture collected any problem from the traffic.
        state.reset();
        QVERIFY2(f.wireProblems().isEmpty(), qPrintable(f.wireProblems()));
    }

    void signOutEmptiesBothListsAtOnce()
    {
        // Signing in before open() makes the page start in the signed-in state, with both seeded
        // lists filled.
        QVERIFY(f.signIn());
        open();
        QVERIFY(state->isSignedIn());
        QCOMPARE(state->photosGroups()->count(), 1);
        // The first 12 characters are the count, the words and the bullet with its spaces; the 3
        // is the group's seeded item count. What follows them is left out of the comparison.
        QCOMPARE(state->photosGroups()->rows()[0].detail.left(12), QStringLiteral("3 db fotó • "));
        QCOMPARE(state->driveFolders()->rows()[0].tooltip,
            QStringLiteral("Kattints a Safe / NSFW váltáshoz (Jelenleg: Safe)"));
        // waitFor spins the event loop until the task ends, so the checks below see the finished
        // sign-out and need no polling.
        QCoro::waitFor(state->_handleSignOut());
        QVERIFY(!state->isSignedIn());
        QVERIFY(f.settings->selectedFolders().empty() && f.settings->photosGroups().empty()
            && !f.settings->photosSessionId());
        // Signing out removes what was chosen from the account, but the switches of the two
        // sources keep their positions.
        QVERIFY(f.settings->enableDrive() && f.settings->enablePhotos());
        QVERIFY(state->photosGroups()->count() == 0 && state->driveFolders()->count() == 0);
        QCOMPARE(f.store->flushCount, 0); // kept only by the next store
    }

    void backupUsesTheStoreAndReports()
    {
        QVERIFY(f.signIn());
        open();
        state->moveSlideDuration(20); // not stored yet, so not in the backup
        QSignalSpy flags(state.get(), &SettingsScreenState::flagsChanged);
        // A QCoro task runs at once up to its first suspension, so the busy flag can be checked
        // between the call and the wait. The task can't be copied, hence the move into waitFor.
        auto task = state->_handleDriveBackup();
        QVERIFY(state->isBackingUp());
        QCoro::waitFor(std::move(task));
        QVERIFY(!state->isBackingUp());
        QCOMPARE(state->messageBar()->text(),
            QStringLiteral("Sikeres mentés a Google Drive-ra (glimmora_backup.json)!"));
        QCOMPARE(state->messageBar()->color(), QColor(0x2E7D32));
        const auto files = f.server->driveFilesNamed(DriveBackupService::fileName);
        QCOMPARE(files.size(), 1);
        // The page's copy says 20 by now while the settings still hold 12, so a 12 in the file
        // shows that the backup reads the settings and not the copy.
        QVERIFY(files[0].content.contains("\"slideDuration\": 12,"));

        // In the Drive API a new file is uploaded with POST and an existing one is changed with
        // PATCH. Trashing the first backup makes the second run create a new file, which brings it
        // to the request that this fault covers.
        f.server->addFault("POST", QStringLiteral("^/upload/"), Fault {}, 0, -1);
        f.server->setTrashed(files[0].id, true);
        QCoro::waitFor(state->_handleDriveBackup());
        QCOMPARE(state->messageBar()->text(),
            QStringLiteral("Nem sikerült a mentés a Drive-ra. Jelentkezz be újra a Google fiókba!"));
        QCOMPARE(state->messageBar()->color(), QColor(0xC62828));
    }

    void restoreRefreshesTheCopyOrLeavesIt()
    {
        QVERIFY(f.signIn());
        open();
        // The id is kept because the same file is trashed further down to make the next restore
        // fail. The values differ from the defaults, so each one that shows up on the page must
        // have come from here.
        const QString id = f.server->addFile(QStringLiteral("root"), DriveBackupService::fileName,
            QStringLiteral("application/json"),
            R"({"slideDuration": 30, "fadeDuration": 750, "maxZoom": 1.6, "showClock": false,
                                                 "adaptivePerformance": false, "localFolders": [{"path": "/b/", "isNsfw": true}],
                                                 "bannedImages": {"local:/b/x.jpg": "x.jpg"}})");
        QCoro::waitFor(state->_handleDriveRestore());
        QCOMPARE(state->messageBar()->text(), QStringLiteral("Sikeres visszatöltés a Google Drive-ról!"));
        QCOMPARE(state->slideDurationText(), QStringLiteral("30 másodperc"));
        // 750 ms is 0.75 s; the text has one decimal and the tie rounds up, which gives 0.8.
        QCOMPARE(state->fadeDurationText(), QStringLiteral("0.8 másodperc"));
        QCOMPARE(state->maxZoomText(), QStringLiteral("1.60x"));
        QVERIFY(!state->draft()->showClock() && !state->draft()->adaptivePerformance());
        QCOMPARE(state->localFolders()->count(), 1);
        QCOMPARE(state->bans()->count(), 1);
        // The whole restore, with its lists and values, reaches the disk in a single flush.
        QCOMPARE(f.store->flushCount, 1);

        // A failed restore leaves every control as it was.
        f.server->setTrashed(id, true);
        QCoro::waitFor(state->_handleDriveRestore());
        QCOMPARE(state->messageBar()->text(),
            QStringLiteral("Nem található \"glimmora_backup.json\" a Drive-on vagy hiba történt."));
        QCOMPARE(state->messageBar()->color(), QColor(0xC62828));
        QCOMPARE(state->slideDurationText(), QStringLiteral("30 másodperc"));

        // A restore that cannot be saved (a full disk) changes nothing, on the page or in the settings.
        f.server->addFile(QStringLiteral("root"), DriveBackupService::fileName,
            QStringLiteral("application/json"),
            R"({"slideDuration": 45, "bannedImages": {}, "imageRatings": {"local:/c.jpg": 6}})");
        // The file itself is found and readable this time, so the flush is what fails. Its 45
        // seconds and empty ban map differ from the 30 seconds and one ban restored before, so
        // unchanged values prove that nothing was taken over.
        f.store->failFlush = true;
        QCoro::waitFor(state->_handleDriveRestore());
        QCOMPARE(state->messageBar()->color(), QColor(0xC62828));
        QCOMPARE(state->slideDurationText(), QStringLiteral("30 másodperc"));
        QCOMPARE(state->bans()->count(), 1);
        QCOMPARE(f.settings->slideDuration(), 30);
        QVERIFY(f.settings->curation().imageRatings().empty());
        // Must be lifted before the page closes, because closing stores again and the last check
        // reads the store.
        f.store->failFlush = false;

        // Closing keeps the restored values.
        QSignalSpy changed(f.settings.get(), &SettingsService::editsStored);
        state->pageClosed();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(*f.store->getInt(QStringLiteral("slide_duration")), qint64(30));
    }

    // A list changes row by row: a row that stays keeps its place (and its delegate, and with it the keyboard
    // focus) while its values change; a removed row goes alone, wherever it stands.
    void listsChangeRowByRow()
    {
        // With g1 from init() the groups stand as g1, g2, g3 in rows 0, 1 and 2; the row numbers
        // below rely on this order.
        f.settings->edit([&](SettingsValues& v) {
            v.photosGroups.emplace_back(
                QStringLiteral("g2"), false, QStringLiteral("Tél"), QStringLiteral("g2"), 1);
            v.photosGroups.emplace_back(
                QStringLiteral("g3"), false, QStringLiteral("Ősz"), QStringLiteral("g3"), 2);
        });
        f.settings->curation().banImage(QStringLiteral("local:/a.jpg"), QStringLiteral("a.jpg"));
        f.settings->curation().banImage(QStringLiteral("local:/b.jpg"), QStringLiteral("b.jpg"));
        open();
        SettingsListModel* groups = state->photosGroups();
        QCOMPARE(groups->count(), 3);
        // Removal, insertion, reset and change are watched apart, since a model that rebuilt
        // itself would end with the same rows but show up here as a reset or as extra insertions.
        QSignalSpy removed(groups, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(groups, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(groups, &QAbstractItemModel::modelReset);
        QSignalSpy changed(groups, &QAbstractItemModel::dataChanged);
        QSignalSpy counted(groups, &SettingsListModel::countChanged);

        state->togglePhotosGroupNsfw(1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].value<QModelIndex>().row(), 1);
        QVERIFY(groups->data(groups->index(1), SettingsListModel::IsNsfwRole).toBool());
        state->setPhotosGroupEnabled(2, false);
        QCOMPARE(changed.size(), 2);
        QVERIFY(!groups->data(groups->index(2), SettingsListModel::IsEnabledRole).toBool());
        state->setPhotosGroupEnabled(2, false); // unchanged: neither stored nor announced
        QCOMPARE(changed.size(), 2);
        QVERIFY(removed.isEmpty() && inserted.isEmpty() && counted.isEmpty());

        state->removePhotosGroup(1);
        QCOMPARE(removed.size(), 1);
        // Arguments 1 and 2 of rowsRemoved are the first and last row; both being 1 means that g2
        // went alone. g3 then moves from row 2 to row 1, which the label check below confirms.
        QCOMPARE(removed[0][1].toInt(), 1);
        QCOMPARE(removed[0][2].toInt(), 1);
        QCOMPARE(counted.size(), 1);
        QCOMPARE(
            groups->data(groups->index(1), SettingsListModel::LabelRole).toString(), QStringLiteral("Ősz"));
        QVERIFY(inserted.isEmpty() && reset.isEmpty());

        SettingsListModel* bans = state->bans();
        QSignalSpy unbanned(bans, &QAbstractItemModel::rowsRemoved);
        // Copied before the removal, because the second ban becomes row 0 afterwards. Reading the
        // label from the model also keeps the test free of any assumption about the order of the
        // bans.
        const QString kept = bans->rows()[1].label;
        state->unbanImage(bans->rows()[0].key);
        QCOMPARE(unbanned.size(), 1);
        QCOMPARE(unbanned[0][1].toInt(), 0);
        QCOMPARE(bans->count(), 1);
        QCOMPARE(bans->rows()[0].label, kept);
    }

    void failedSignInShowsRedForEightSeconds()
    {
        // Has to be in place before the sign-in starts, as the launcher is what the sign-in hands
        // its address to. Here it takes the browser's part, and the server answers with a refusal.
        Platform::instance().setUrlLauncher(std::make_shared<HttpFollowingLauncher>());
        f.server->setDenyConsent(true);
        open();
        auto task = state->_handleSignIn();
        QVERIFY(state->isSigningIn());
        QCoro::waitFor(std::move(task));
        QVERIFY(!state->isSigningIn() && !state->isSignedIn());
        QCOMPARE(state->messageBar()->text(), QStringLiteral("Nem sikerült a bejelentkezés."));
        QCOMPARE(state->messageBar()->color(), QColor(0xC62828));
        // The bar must outlast kMessageMs by at least 300 ms, which tells this message from one
        // shown for that time, and must then disappear within another 5 seconds.
        QTest::qWait(SettingsScreenState::kMessageMs + 300);
        QVERIFY(state->messageBar()->visible());
        QTRY_VERIFY_WITH_TIMEOUT(!state->messageBar()->visible(), 5000);
    }

    void signInWithoutClientOrCancelled_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::newRow("no OAuth client")
            << "no client"
            << "Hiányzik a telepítési fájl, ezért nincs beállítva Google-kliens a "
               "bejelentkezéshez. Helye: /etc/xdg/glimmora/installation.ini vagy "
               "~/.config/glimmora/installation.ini";
        QTest::newRow("cancelled while the browser is out") << "cancel" << QString();
        QTest::newRow("no redirect within the time limit") << "timeout"
                                                           << "Nem sikerült a bejelentkezés.";
    }

    // Without a client the button explains where the installation file goes and opens no browser; a waiting
    // sign-in ends with "Megszakítás" or after its time limit.
    void signInWithoutClientOrCancelled()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, message);
        // It records the launch and follows nothing, so no redirect comes back and the sign-in
        // stays waiting until it is cancelled or runs out of time.
        auto browser = std::make_shared<RecordingLauncher>();
        Platform::instance().setUrlLauncher(browser);
        // The replacement service and the short limit must both be set before open(), which passes
        // the service's pointer on and lets the state read it.
        if (scenario == u"no client")
            f.auth = std::make_unique<GoogleAuthService>(OAuthClientConfig {}, f.server->installation());
        if (scenario == u"timeout")
            f.auth->setSignInTimeout(300);
        open();
        // This entry returns no task to wait for, so the test polls isSigningIn() instead.
        state->signIn();
        if (scenario != u"no client") {
            QVERIFY(state->isSigningIn());
            // Waiting for the launch makes sure that the cancel below hits a sign-in whose browser
            // is already out.
            QTRY_COMPARE(browser->launched.size(), 1);
        }
        if (scenario == u"cancel")
            state->cancelSignIn();
        QTRY_VERIFY(!state->isSigningIn());
        QVERIFY(!state->isSignedIn());
        QCOMPARE(state->messageBar()->visible(), !message.isEmpty());
        if (!message.isEmpty()) {
            QCOMPARE(state->messageBar()->text(), message);
            QCOMPARE(state->messageBar()->color(), QColor(0xC62828));
        }
        QCOMPARE(browser->launched.size(), scenario == u"no client" ? 0 : 1);
        // With no redirect there is no code to exchange, so no scenario gets as far as a request
        // to the server.
        QVERIFY(f.server->requests().isEmpty());
        // The launcher sits in the Platform singleton and would outlive this test, so it is taken
        // out again.
        Platform::instance().setUrlLauncher(nullptr);
    }
};

// The test class is declared in this .cpp, so the generated .moc has to be included after it;
// without it the Q_OBJECT members would have no definition.
QTEST_MAIN(TestSettingsActions)
#include "tst_settingsactions.moc"
