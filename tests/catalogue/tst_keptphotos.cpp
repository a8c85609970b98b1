/*
 * Checks the copies of picked photos that are kept on disk, from their first download to their
 * deletion, and the renewal of picture addresses that Google lets expire. PhotoKeeper downloads
 * the picks of a session into a folder with a manifest, a reload falls back to that folder when
 * the session can't be listed, and CloudFileCache fetches single pictures and lists the session
 * again when an address is too old or refused. Many tests pin the number of requests, so they
 * clear the recorded ones just before the step they measure. Files go below the fixture's own
 * folder, and init connects keeper, settings and stored preferences as a program start would.
 */
#include "catalogue/CloudFileCache.h"
#include "catalogue/KeptPhotos.h"
#include "CloudFixture.h"
#include "models/SlideItem.h"
#include "platform/JsonPreferencesStore.h"
#include "screens/settings/SettingsScreenState.h"
#include "services/CacheFiles.h"

#include <QSignalSpy>
#include <QTest>
#include <sys/stat.h>

using namespace glimmora;
using namespace glimmora::fake;

// Picks that outlive their Picker session, and Picker addresses that expire.
class TestKeptPhotos : public QObject
{
    Q_OBJECT

    std::unique_ptr<CloudFixture> f;

    // True as well when nothing is being kept, so the keeping must have been started before the
    // call. False after 20 seconds.
    static bool waitKept(PhotoKeeper* keeper, const QString& sessionId)
    {
        return QTest::qWaitFor([&] { return !keeper->isKeeping(sessionId); }, 20000);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<CloudFixture>();
        QVERIFY(f->startSignedIn());
        f->settings->setEnableDrive(false);
        // No pause between the keeper's downloads and tries, which would only lengthen the tests.
        f->keeper->setPauseMs(0);
        startKeptPhotos(*f->keeper, f->settings.get(), *f->store); // as the program's start does
    }

    void cleanup()
    {
        QVERIFY2(f->wireProblems().isEmpty(), qPrintable(f->wireProblems()));
        QTRY_COMPARE(SlideItem::liveCount(), 0);
        f.reset();
    }

    void expiredSessionPlaysItsKeptPicks_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::newRow("session gone") << false;
        QTest::newRow("session gone and no network") << true;
    }

    // Two runs of the slideshow: the first lists the session and has its picks kept, the second
    // finds the session gone and must play the same pictures from the kept folder.
    void expiredSessionPlaysItsKeptPicks()
    {
        QFETCH(bool, offline);
        const QString sessionId = f->photosGroup(QStringLiteral("Nyár"), {"a1.jpg", "a2.jpg"});
        {
            // The state of the first run ends with this block, so the second run can't draw on
            // anything it held in memory.
            auto state = f->makeState();
            QVERIFY(reloadAndWait(*state));
            QVERIFY(waitKept(f->keeper.get(), sessionId));
        }
        const QString folder = keptPhotosFolder(sessionId);
        QVERIFY(folder.startsWith(f->dir->filePath(QStringLiteral("documents/glimmora/photos/"))));
        QCOMPARE(readKeptManifest(sessionId)->size(), 2);
        // The capture time stays with the pick, for the date line once the session is gone.
        QCOMPARE(readKeptManifest(sessionId)->front().createTime,
            std::optional(QStringLiteral("2024-05-01T08:09:10Z")));
        // The name on disk comes from the pick's id and its file name together.
        QVERIFY(
            QFile::exists(folder + u'/' + cacheFileName(QStringLiteral("session-Nyár-a1.jpg"), "a1.jpg")));

        f->server->expireSession(sessionId);
        // Offline, requests don't even get an error answer. The result must be the same as with a
        // session that is gone.
        if (offline)
            f->server->addFault({}, QStringLiteral("^/"), Fault {Fault::Kind::Drop}, 0, -1);
        // Set back to 0, so that the 2 expected below can only have been written by the second
        // run, from the kept picks.
        f->settings->edit([&](SettingsValues& v) { v.photosGroups[0].itemCount = 0; });
        f->server->clearRequests();
        auto state = f->makeState();
        QVERIFY(reloadAndWait(*state));
        QCOMPARE(CloudFixture::titles(*state), (QStringList {"a1.jpg", "a2.jpg"}));
        QCOMPARE(f->settings->photosGroups()[0].itemCount, 2);
        QVERIFY(state->playback()->currentSlide());
        QVERIFY(state->playback()->currentSlide()->file.startsWith(folder));
        QVERIFY(f->server->requests("GET", QStringLiteral("/media/")).isEmpty()); // read from the kept folder
        QCOMPARE(readKeptManifest(sessionId)->size(), 2); // a failed listing never overwrites the picks
    }

    // Addresses that are too old by the clock are renewed with one listing for the whole session,
    // not one for each picture, and before any download is tried with them.
    void oldBaseUrlIsRenewedOnce()
    {
        const QString sessionId = f->photosGroup(QStringLiteral("Nyár"), {"a1.jpg", "a2.jpg"});
        f->server->setExpiringBaseUrls(true);
        const Result<PickedListing> listing = QCoro::waitFor(f->photos->listPickedSession(sessionId));
        QVERIFY(listing && listing->isComplete());
        f->server->expireBaseUrls(); // Google's hour is over
        f->server->clearRequests();

        CloudFileCache cache(f->drive.get(), f->photos.get());
        const QDateTime listedAt = QDateTime::currentDateTimeUtc();
        cache.notePhotoListing(sessionId, listing->items, listedAt);
        // The cache takes the time from this clock, so the test needs no waiting. At 56 minutes it
        // lists again; the second cache below, at 54 minutes, doesn't do so by the clock. The
        // limit lies between the two.
        cache.setClock([listedAt] { return listedAt.addSecs(qint64(56) * 60); });
        for (const PhotoMediaItem& pick : listing->items) {
            auto item = std::make_shared<ImageItem>(pick, QString());
            const std::optional<QString> file = QCoro::waitFor(cache.cloudFile(item));
            QVERIFY(file);
            QCOMPARE(readFile(*file), CloudFixture::png(Qt::darkMagenta));
        }
        // The one listing served both picks. Two picture requests for two pictures also mean that
        // no stale address was tried first.
        QCOMPARE(f->server->requests("GET", QStringLiteral("/v1/mediaItems")).size(), 1);
        QCOMPARE(f->server->requests("GET", QStringLiteral("/media/")).size(), 2);

        // 54 minutes: no listing by the clock; Google's refusal of the stale address brings one, which has
        // no fresh address for a pick the session does not hold.
        PhotoMediaItem stale = listing->items.front();
        // An id the session doesn't know: there is no file for it yet, and a new listing can't
        // bring an address for it either. The stale address is copied from the first pick.
        stale.id = QStringLiteral("uncached"); // not kept nor cached yet
        CloudFileCache young(f->drive.get(), f->photos.get());
        young.notePhotoListing(sessionId, {stale}, listedAt);
        young.setClock([listedAt] { return listedAt.addSecs(qint64(54) * 60); });
        auto item = std::make_shared<ImageItem>(stale, QString());
        QVERIFY(!QCoro::waitFor(young.cloudFile(item)));
        // The requests were not cleared in between: one listing from the first cache and one from
        // this.
        QCOMPARE(f->server->requests("GET", QStringLiteral("/v1/mediaItems")).size(), 2);
    }

    // The picture requests add up as follows: renewed is one refusal and one success, gone is the
    // refusal alone, since no fresh address follows, and refused is two refusals, after which the
    // cache gives up.
    void refusedAddressIsRenewedOnce_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("photoRequests");
        QTest::newRow("renewed by a new listing") << "renewed" << true << 2;
        QTest::newRow("session gone meanwhile") << "gone" << false << 1;
        QTest::newRow("fresh address refused too") << "refused" << false << 2;
    }

    // Google may end an address before its hour (403): the session is listed again once and the picture
    // fetched with its fresh address.
    void refusedAddressIsRenewedOnce()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, shown);
        QFETCH(int, photoRequests);
        const QString sessionId = f->photosGroup(QStringLiteral("Nyár"), {"a1.jpg", "a2.jpg"});
        f->server->setExpiringBaseUrls(true);
        const Result<PickedListing> listing = QCoro::waitFor(f->photos->listPickedSession(sessionId));
        QVERIFY(listing && listing->isComplete());
        // The server refuses the listed addresses from here on, while the cache still takes them
        // for young.
        f->server->expireBaseUrls(); // early, by Google's own clock
        if (scenario == u"gone")
            f->server->expireSession(sessionId);
        if (scenario == u"refused")
            f->server->addFault("GET", QStringLiteral("^/media/"), Fault {Fault::Kind::Status, 403}, 0, -1);
        f->server->clearRequests();

        CloudFileCache cache(f->drive.get(), f->photos.get());
        const QDateTime listedAt = QDateTime::currentDateTimeUtc();
        cache.notePhotoListing(sessionId, listing->items, listedAt);
        // Ten minutes is well below the age at which the cache lists again by itself, so the
        // listing counted below comes from the refusal.
        cache.setClock([listedAt] { return listedAt.addSecs(qint64(10) * 60); });
        const std::optional<QString> file
            = QCoro::waitFor(cache.cloudFile(std::make_shared<ImageItem>(listing->items.front(), QString())));
        QCOMPARE(file.has_value(), shown);
        if (file)
            QCOMPARE(readFile(*file), CloudFixture::png(Qt::darkMagenta));
        // One listing in all three rows: a failed one is not repeated, and a second refusal
        // doesn't bring another.
        QCOMPARE(f->server->requests("GET", QStringLiteral("/v1/mediaItems")).size(), 1);
        QCOMPARE(f->server->requests("GET", QStringLiteral("/media/")).size(), photoRequests);
    }

    // The sums: expired is 1 + 1 + 1 + 1 = 4; passing is 1 + 4 + 1 + 1 = 7; broken is 1 + 1 + 3 ×
    // 4 = 14. A change to the client's attempts or the keeper's tries changes the last two.
    void keeperTriesFailedPicksAgainLater_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("listings");
        QTest::addColumn<int>("photoRequests");
        // a1 refused, a2 after one new listing, a3, then a1 again.
        QTest::newRow("addresses refused: one new listing") << "expired" << 3 << 1 << 4;
        // a1, a2 sent four times by the client, a3, then a2 once more.
        QTest::newRow("one pick fails past the client's retries once") << "passing" << 3 << 0 << 7;
        // a1, a3, and a2 three times by the keeper, four times each by the client.
        QTest::newRow("one pick fails for good") << "broken" << 2 << 0 << 14;
    }

    // A pick that could not be kept is tried again after the group's others, not counted as kept and left.
    void keeperTriesFailedPicksAgainLater()
    {
        QFETCH(QString, scenario);
        QFETCH(int, kept);
        QFETCH(int, listings);
        QFETCH(int, photoRequests);
        const QString sessionId = f->photosGroup(QStringLiteral("Nyár"), {"a1.jpg", "a2.jpg", "a3.jpg"});
        f->server->setExpiringBaseUrls(true);
        const Result<PickedListing> listing = QCoro::waitFor(f->photos->listPickedSession(sessionId));
        QVERIFY(listing && listing->isComplete());
        // Written by hand because keepPicks is called directly, with a listing the test has made
        // itself.
        QVERIFY(writeKeptManifest(sessionId, listing->items));
        if (scenario == u"expired")
            f->server->expireBaseUrls();
        // The client sends each download four times at most; the keeper tries a pick three times.
        const QString a2 = QStringLiteral("^/media/.*a2\\.jpg");
        // Four failures use up one download with its resends. The keeper sees a single failed try,
        // and its next one gets through.
        if (scenario == u"passing")
            f->server->addFault("GET", a2, Fault {Fault::Kind::Status, 503}, 0, 4);
        if (scenario == u"broken")
            f->server->addFault("GET", a2, Fault {Fault::Kind::Status, 503}, 0, -1);
        // Drops the listing made above, so that only listings by the keeper are counted.
        f->server->clearRequests();

        PhotoKeeper* keeper = f->keeper.get();
        // Connected before the keeping starts, so the signal can't be missed. Its second and third
        // arguments are the picks kept and the picks in the group.
        QSignalSpy done(keeper, &PhotoKeeper::groupKept);
        keeper->keepPicks(sessionId, listing->items, QDateTime::currentDateTimeUtc());
        QVERIFY(waitKept(keeper, sessionId));
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.first().at(1).toInt(), kept);
        QCOMPARE(done.first().at(2).toInt(), 3);
        QCOMPARE(f->server->requests("GET", QStringLiteral("/v1/mediaItems")).size(), listings);
        QCOMPARE(f->server->requests("GET", QStringLiteral("/media/")).size(), photoRequests);
        // The one pick without a file is a2.jpg in the broken row; a failing pick doesn't cost the
        // others theirs.
        for (const PhotoMediaItem& pick : listing->items)
            QCOMPARE(keptPhotoFile(sessionId, pick).has_value(),
                scenario != u"broken" || pick.filename != u"a2.jpg");
    }

    // A slide wanting the picture the keeper is bringing waits for it instead of downloading it again.
    void slideWaitsForThePickBeingKept()
    {
        const QString sessionId = f->photosGroup(QStringLiteral("Nyár"), {"a1.jpg"});
        const Result<PickedListing> listing = QCoro::waitFor(f->photos->listPickedSession(sessionId));
        QVERIFY(listing && listing->isComplete());
        QVERIFY(writeKeptManifest(sessionId, listing->items));
        // The answers come late enough for the slide to ask while the keeper's download is still
        // under way.
        f->server->setLatency(300);
        f->server->clearRequests();
        f->keeper->keepPicks(sessionId, listing->items, QDateTime::currentDateTimeUtc());
        QTRY_COMPARE(f->server->requests("GET", QStringLiteral("/media/")).size(), 1); // answer held back

        // Given the keeper as well, unlike the caches in the tests above, so it can learn that the
        // pick is on its way.
        CloudFileCache cache(f->drive.get(), f->photos.get(), f->keeper.get());
        cache.notePhotoListing(sessionId, listing->items, QDateTime::currentDateTimeUtc());
        const std::optional<QString> file
            = QCoro::waitFor(cache.cloudFile(std::make_shared<ImageItem>(listing->items.front(), QString())));
        // The slide gets the kept file itself, not a second copy in the cache. The next check is
        // needed too, as two empty optionals would compare equal.
        QCOMPARE(file, keptPhotoFile(sessionId, listing->items.front()));
        QVERIFY(file);
        QVERIFY(waitKept(f->keeper.get(), sessionId));
        QCOMPARE(f->server->requests("GET", QStringLiteral("/media/")).size(), 1);
    }

    // Two groups are queued and the folder of the second is deleted during its turn. The first
    // must be complete, and the second must end early without its folder coming back.
    void keeperKeepsANewGroupAndStopsWhenRemoved()
    {
        const QString kept = f->photosGroup(QStringLiteral("Nyár"), {"a1.jpg", "a2.jpg", "a3.jpg"});
        const QString removed = f->photosGroup(QStringLiteral("Tél"), {"b1.jpg", "b2.jpg", "b3.jpg"});
        PhotoKeeper* keeper = f->keeper.get();
        QSignalSpy progress(keeper, &PhotoKeeper::progressChanged);
        QSignalSpy done(keeper, &PhotoKeeper::groupKept);
        f->server->setLatency(200);
        keeper->keepGroup(kept);
        keeper->keepGroup(removed);
        // A group counts as being kept from the moment it is queued, before its own turn.
        QVERIFY(keeper->isKeeping(removed));
        // The folder shows that the second group's turn has begun; removing it earlier would test
        // nothing.
        QTRY_VERIFY(QFileInfo::exists(keptPhotosFolder(removed)));
        QVERIFY(removeKeptPhotos(removed));
        QVERIFY(waitKept(keeper, removed));
        QVERIFY(waitKept(keeper, kept));

        // The removed group is reported as well, so a listener sees the end of both. The groups
        // are worked through in the order they were queued.
        QCOMPARE(done.count(), 2);
        QCOMPARE(done.at(0).at(0).toString(), kept);
        QCOMPARE(done.at(0).at(1).toInt(), 3);
        QCOMPARE(done.at(0).at(2).toInt(), 3);
        QVERIFY(!QFileInfo::exists(keptPhotosFolder(removed)));
        QCOMPARE(progress.last().at(0).toString(), removed);
        // Progress runs up to the full count, 3 of 3, for the group that was left alone.
        QVERIFY(progress.contains(QVariantList {kept, 3, 3}));
        int removedFetched = 0;
        for (const RecordedRequest& r : f->server->requests("GET", QStringLiteral("/media/")))
            removedFetched += r.path.contains(removed);
        // Downloads begun before the removal may be among the requests, so the test asks for fewer
        // than three and not for none.
        QVERIFY(removedFetched < 3); // keeping stopped with the folder
    }

    void keptPicksGoWithTheirGroup_data()
    {
        QTest::addColumn<QString>("phase"); // what is on its way for the group when it goes
        QTest::addColumn<QString>("action");
        // Three phases by three actions, nine rows, as each way of losing a group must hold at
        // each point of the work.
        for (const char* phase : {"slideshow listing", "keeper listing", "keeper download"}) {
            for (const char* action : {"removed", "signed out", "left out by a restore"})
                QTest::addRow("%s, %s", action, phase)
                    << QString::fromLatin1(phase) << QString::fromLatin1(action);
        }
    }

    // A group that goes while its listing or a pick is on the way has nothing written for it afterwards, and
    // what was written goes; the other group's picks stay unless the account goes.
    void keptPicksGoWithTheirGroup()
    {
        // Holds back one request of the group, takes the group away meanwhile, lets the answer
        // arrive and then looks at what is on disk.
        QFETCH(QString, phase);
        QFETCH(QString, action);
        // Made first, so it has index 0 in the settings. The removal and the restore below rely on
        // that, and so does the delay, which must hit this group's request.
        const QString gone = f->photosGroup(QStringLiteral("Tél"), {"b1.jpg", "b2.jpg"});
        const QString stays = f->photosGroup(QStringLiteral("Nyár"), {"a1.jpg", "a2.jpg"});
        PhotoKeeper* keeper = f->keeper.get();
        // Kept completely before the delay is set up, so none of its requests can use the delay
        // up.
        keeper->keepGroup(stays);
        QVERIFY(waitKept(keeper, stays));
        QVERIFY(keptPhotoFile(stays, readKeptManifest(stays)->front()));

        // The first request of the phase, which is the gone group's (listed first), is held back.
        const QString path
            = phase == u"keeper download" ? QStringLiteral("/media/") : QStringLiteral("/v1/mediaItems");
        Fault late;
        late.kind = Fault::Kind::Delay;
        // Long enough for the action to be finished while the answer is still held back.
        late.delayMs = 600;
        f->server->addFault({}, u'^' + path, late);
        f->server->clearRequests();
        std::unique_ptr<SlideShowScreenState> slideshow;
        if (phase == u"slideshow listing") {
            slideshow = f->makeState();
            slideshow->reload()->run();
        } else {
            keeper->keepGroup(gone);
        }
        QTRY_VERIFY(!f->server->requests("GET", path).isEmpty());
        // The manifest is written before the pictures are fetched, so here the action has
        // something on disk to delete.
        if (phase == u"keeper download")
            QVERIFY(QFileInfo::exists(keptPhotosFolder(gone) + QStringLiteral("/manifest.json")));

        // The first two actions go through the settings page, as a user's would; the restore
        // replaces the list in the settings directly. The keeper has to notice each of them.
        if (action == u"removed") {
            SettingsScreenState page;
            page.setProperty("settingsService", QVariant::fromValue(f->settings.get()));
            page.removePhotosGroup(0);
        } else if (action == u"signed out") {
            SettingsScreenState page;
            page.setProperty("settingsService", QVariant::fromValue(f->settings.get()));
            // Signing out needs the account and the Photos client too, which the removal of a
            // single group does without.
            page.setProperty("authService", QVariant::fromValue(f->auth.get()));
            page.setProperty("photosService", QVariant::fromValue(f->photos.get()));
            QCoro::waitFor(page._handleSignOut());
        } else {
            // a restored list without it
            f->settings->edit([&](SettingsValues& v) { v.photosGroups.erase(v.photosGroups.begin()); });
        }

        // The reload is let run to its end, as it could otherwise still write a manifest after the
        // checks below.
        if (slideshow)
            QVERIFY(QTest::qWaitFor([&] { return slideshow->reload()->runningReloads() == 0; }, 20000));
        QVERIFY(waitKept(keeper, gone));
        // The slideshow's reload can start a keeping for this group too, so it is waited for as
        // well.
        QVERIFY(waitKept(keeper, stays));
        QVERIFY(!QFileInfo::exists(keptPhotosFolder(gone)));
        int goneFetched = 0;
        for (const RecordedRequest& r : f->server->requests("GET", QStringLiteral("/media/")))
            goneFetched
                += r.path.contains(QStringLiteral("b1.jpg")) || r.path.contains(QStringLiteral("b2.jpg"));
        // The keeper fetches nothing after the one on its way (a slide may still come through the cache).
        if (!slideshow)
            QCOMPARE(goneFetched, phase == u"keeper download" ? 1 : 0);
        const bool accountGone = action == u"signed out";
        // Signing out clears the kept photos of the whole account, and the folder above them must
        // then be empty. The other two actions leave this group's two picks in place.
        QCOMPARE(QFileInfo::exists(keptPhotosFolder(stays)), !accountGone);
        if (accountGone)
            QCOMPARE(QDir(QFileInfo(keptPhotosFolder(stays)).path())
                         .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                QStringList {});
        else
            QCOMPARE(readKeptManifest(stays)->size(), 2);
    }

    void unlistedKeptFoldersGoAtStart_data()
    {
        QTest::addColumn<bool>("preferencesReadInFull");
        QTest::newRow("preferences read in full") << true;
        QTest::newRow("preferences damaged: nothing is deleted") << false;
    }

    // A kept folder left by a group that is gone (removed by an older version, or by a run that was killed)
    // goes at the next start; when the stored groups could not all be read, none is taken for gone.
    void unlistedKeptFoldersGoAtStart()
    {
        // Sets up one listed folder, one orphan and a link, then runs the start again. With
        // damaged preferences the missing groups may just be unread, so deleting by the list would
        // cost the user's pictures.
        QFETCH(bool, preferencesReadInFull);
        const QString listed = f->photosGroup(QStringLiteral("Nyár"), {"a1.jpg"});
        PhotoMediaItem pick {QStringLiteral("o1"), QStringLiteral("o1.jpg")};
        QVERIFY(writeKeptManifest(listed, {pick}));
        QVERIFY(writeKeptManifest(QStringLiteral("orphan"), {pick}));
        QVERIFY(writeFile(
            keptPhotosFolder(QStringLiteral("orphan")) + QStringLiteral("/o1.jpg"), CloudFixture::png()));
        // A link in the photos folder goes as a link; what it leads to is not ours.
        const QString outside = f->dir->filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(writeFile(outside + QStringLiteral("/keep.jpg"), CloudFixture::png()));
        // The folder that holds the kept folders of the single sessions; the start looks through
        // it for entries without a group.
        const QString photos = QFileInfo(keptPhotosFolder(listed)).path();
        QVERIFY(QFile::link(outside, photos + QStringLiteral("/link")));

        std::shared_ptr<PreferencesStore> store = f->store;
        if (!preferencesReadInFull) {
            const QString file = f->dir->filePath(QStringLiteral("preferences.json"));
            // The JSON breaks off inside the group list, so this store can't be read in full.
            QVERIFY(writeFile(file, R"({"photos_groups_list": [)"));
            store = std::make_shared<JsonPreferencesStore>(file);
        }
        LogCapture log;
        // init has called this once already, when there was nothing to clear. This second call
        // stands for the next start of the program.
        startKeptPhotos(*f->keeper, f->settings.get(), *store);

        QVERIFY(QFileInfo::exists(keptPhotosFolder(listed) + QStringLiteral("/manifest.json")));
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/keep.jpg")));
        QCOMPARE(QFileInfo::exists(keptPhotosFolder(QStringLiteral("orphan"))), !preferencesReadInFull);
        // Asks about the link itself, not its target. That the target survives is checked two
        // lines above.
        QCOMPARE(QFileInfo(photos + QStringLiteral("/link")).isSymLink(), !preferencesReadInFull);
        if (preferencesReadInFull)
            QVERIFY(
                log.contains(QStringLiteral("Deleted the kept photos of a group no longer listed: orphan")));
        else
            QVERIFY(log.contains(QStringLiteral("Kept photos of unlisted groups are left")));
    }

    // The modes have to be set by the code that creates the files and folders. With a umask of 0
    // nothing is taken away from them, so a folder made with default modes would show up as open
    // to others.
    void keptFoldersAndFilesAreOwnerOnlyWhateverTheUmask()
    {
        const QString group = f->photosGroup(QStringLiteral("Nyár"), {"a1.jpg", "a2.jpg"});
        PhotoKeeper* keeper = f->keeper.get();
        const mode_t previous = ::umask(0);
        keeper->keepGroup(group);
        // Stored and checked later, because a failing QVERIFY returns at once and would leave the
        // whole process with the changed umask.
        const bool kept = waitKept(keeper, group);
        ::umask(previous);
        QVERIFY(kept);
        const QString folder = keptPhotosFolder(group);
        const auto folderMode = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
        // Qt reports the file owner's rights and the current user's in separate bits. The mask
        // drops the owner's, leaving those of user, group and others, so an extra right for group
        // or others fails the comparison.
        QCOMPARE(QFile::permissions(folder) & 0x0FFF, folderMode);
        // The folder above is created along the way and must be closed to others too.
        QCOMPARE(QFile::permissions(QFileInfo(folder).path()) & 0x0FFF, folderMode);
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
        QCOMPARE(files.size(), 3); // the manifest and two pictures
        for (const QFileInfo& file : files)
            QCOMPARE(
                QFile::permissions(file.filePath()) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);
    }

    void damagedManifestIsNoManifest_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{{{");
        QTest::newRow("items not a list") << QByteArray("{\"items\":5}");
        QTest::newRow("a directory in its place") << QByteArray();
        // Opening a FIFO for reading waits until somebody writes to it, so a reader that opened
        // whatever has the name would hang here.
        QTest::newRow("a FIFO in its place") << QByteArray("<fifo>");
    }

    void damagedManifestIsNoManifest()
    {
        QFETCH(QByteArray, content);
        // The slashes of the id become underscores, so "s/../x" is one folder name, "s_.._x", and
        // can't lead out of the photos folder.
        const QString folder = keptPhotosFolder(QStringLiteral("s/../x"));
        QVERIFY(folder.endsWith(QStringLiteral("/photos/s_.._x")));
        QVERIFY(QDir().mkpath(folder));
        // The row's content also selects the setup: a directory, a FIFO or a plain file under the
        // manifest's name.
        if (content.isEmpty())
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/manifest.json")));
        else if (content == "<fifo>")
            QCOMPARE(
                ::mkfifo(QFile::encodeName(folder + QStringLiteral("/manifest.json")).constData(), 0600), 0);
        else
            QVERIFY(writeFile(folder + QStringLiteral("/manifest.json"), content));
        LogCapture log;
        // All four cases count as having no manifest, and each leaves one line in the log rather
        // than failing the caller.
        QVERIFY(!readKeptManifest(QStringLiteral("s/../x")));
        QCOMPARE(log.lines().size(), 1);
        // Removal doesn't depend on a readable manifest: the folder goes with whatever lies in it,
        // the directory and the FIFO included.
        QVERIFY(removeKeptPhotos(QStringLiteral("s/../x")));
        QVERIFY(!QFileInfo::exists(folder));
    }
};

QTEST_MAIN(TestKeptPhotos)
#include "tst_keptphotos.moc"
