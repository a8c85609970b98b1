/*
 * Drives a SlideShowScreenState against a fake Google server and checks that playback carries on
 * while cloud pictures fail, lag behind or turn out not to be pictures. The first tests feed
 * failures to CloudOutage and header values to retryAfterSeconds directly, with a fixed time. The
 * others create local and Drive pictures in a CloudFixture, reload the slideshow, and then watch
 * the slide changes, the message bar and the requests the server recorded. Settings, policy and
 * server faults go in before the reload, because listing and downloading start there; only the
 * loss of the account is staged afterwards.
 */
#include "catalogue/CloudFixture.h"
#include "models/SlideItem.h"
#include "screens/settings/SettingsScreenState.h"
#include "screens/slideshow/CloudOutage.h"
#include "services/AuthorizedClient.h"

#include <QTest>

using namespace glimmora;
using namespace glimmora::fake;
using namespace std::chrono_literals;

namespace {

// Compared as a whole string with what the bar shows, so a new wording in the program has to be
// made here too.
const QString kCloudText = QStringLiteral(
    "A felhős képek most nem tölthetők be – a helyi képek futnak tovább, később újra próbálkozunk.");
const QString kSignInLostText
    = QStringLiteral("A Google-fiók kapcsolata megszakadt, jelentkezz be újra a beállításokban.");

// Every message bar shown, in order.
std::shared_ptr<QStringList> recordMessages(SlideShowScreenState& state)
{
    // Shared between the caller and the connected lambda, so the list stays valid for whichever of
    // them lives longer.
    auto texts = std::make_shared<QStringList>();
    // The changed signal also comes when the bar hides, hence the check of visible(). A text equal
    // to the last one recorded is not added again: bars A, A, B, A give the list A, B, A.
    QObject::connect(state.messageBar(), &MessageBarState::changed, &state, [&state, texts] {
        if (state.messageBar()->visible()
            && (texts->isEmpty() || texts->back() != state.messageBar()->text()))
            texts->append(state.messageBar()->text());
    });
    return texts;
}

// How many times a local picture became the one on screen.
std::shared_ptr<int> countLocalSlides(SlideShowScreenState& state)
{
    auto count = std::make_shared<int>(0);
    // The current slide can be null when the signal comes, so it is tested before its item is
    // read. A picture already on screen at the time of the call is not counted, only later
    // changes.
    QObject::connect(state.playback(), &PlaybackState::currentSlideChanged, &state, [&state, count] {
        if (state.playback()->currentSlide() && state.playback()->currentSlide()->item->isLocal())
            ++*count;
    });
    return count;
}

} // namespace

// Playback over cloud pictures that fail, arrive late or are not pictures, against the fake Google server.
class TestCloudPlayback : public QObject
{
    Q_OBJECT

    std::unique_ptr<CloudFixture> f;

    // Counts downloads by reading the server's request log. The alt=media test keeps out other
    // requests under the same path, and an empty fileId counts the downloads of all files
    // together.
    [[nodiscard]] int mediaRequests(const QString& fileId = {}) const
    {
        int count = 0;
        for (const RecordedRequest& request : f->server->requests()) {
            if (request.path.startsWith(QStringLiteral("/drive/v3/files/"))
                && request.queryValue("alt") == u"media"
                && (fileId.isEmpty() || request.path.endsWith(fileId)))
                ++count;
        }
        return count;
    }

    // A Drive folder "Felhő" of `count` pictures, switched on.
    QStringList driveFiles(int count, const QByteArray& content = CloudFixture::png())
    {
        // Names run from d0.png upwards and the ids come back in the same order, so ids.front()
        // belongs to d0.png. The content may be something other than a picture while the declared
        // type stays image/png.
        const QString folder = f->driveFolder(QStringLiteral("root"), QStringLiteral("Felhő"));
        QStringList ids;
        for (int i = 0; i < count; ++i)
            ids.append(f->server->addFile(
                folder, QStringLiteral("d%1.png").arg(i), QStringLiteral("image/png"), content));
        f->settings->setEnableDrive(true);
        return ids;
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test calls this before each test function and again before each data row, so faults
        // and revoked tokens do not leak from one row into the next.
        f = std::make_unique<CloudFixture>();
        QVERIFY(f->startSignedIn());
        f->settings->setEnablePhotos(false);
    }

    void cleanup()
    {
        // The state a test held is already destroyed here. The retry lets the event loop release
        // what is still pending, and a slide alive after the timeout fails the test as a leak. The
        // fixture goes only afterwards.
        QTRY_COMPARE(SlideItem::liveCount(), 0);
        f.reset();
    }

    void outage_data()
    {
        QTest::addColumn<QList<int>>("failures"); // FetchFailure values, in order; -1 is a success
        QTest::addColumn<std::optional<int>>("retryAfter");
        QTest::addColumn<qint64>("pausedForSecs"); // -1: not paused
        QTest::addColumn<int>("told"); // how many noteFailure calls asked to tell the user

        const int unreachable = int(FetchFailure::Unreachable);
        const int timedOut = int(FetchFailure::TimedOut);
        // One short of the three failures in a row that start a pause. The next row shows that
        // timeouts and unreachable servers add to the same count.
        QTest::newRow("two failures: still trying")
            << QList<int> {unreachable, timedOut} << std::optional<int>() << qint64(-1) << 0;
        QTest::newRow("three in a row: paused, told once")
            << QList<int> {unreachable, unreachable, timedOut} << std::optional<int>() << qint64(30) << 1;
        // Three failures in total, but at most two in a row, so no pause starts.
        QTest::newRow("a success between: the count starts again") << QList<int> {unreachable, unreachable,
            -1, unreachable} << std::optional<int>() << qint64(-1) << 0;
        QTest::newRow("missing files are no outage") << QList<int> {int(FetchFailure::NotFound),
            int(FetchFailure::NotFound), int(FetchFailure::NotFound)}
                                                     << std::optional<int>() << qint64(-1) << 0;
        // A single 429 is enough, without waiting for three. The longer of the server's time and
        // the normal first pause wins: 300 seconds here, and 30 in the next row, where the server
        // asks for only 2.
        QTest::newRow("429 pauses at once, for its Retry-After")
            << QList<int> {int(FetchFailure::RateLimited)} << std::optional<int>(300) << qint64(300) << 1;
        QTest::newRow("429 with a short Retry-After: the pause is not shorter")
            << QList<int> {int(FetchFailure::RateLimited)} << std::optional<int>(2) << qint64(30) << 1;
        // The third failure pauses for 30 seconds, the fourth for 60 and the fifth for 120. Only
        // the third asks to tell the user.
        QTest::newRow("each failed retry doubles the pause, not told again")
            << QList<int> {unreachable, unreachable, unreachable, unreachable, unreachable}
            << std::optional<int>() << qint64(120) << 1;
        // From the third failure on the pauses are 30, 60, 120 and 240 seconds; the seventh would
        // give 480 and is held to 300, as are the eighth and ninth.
        QTest::newRow("the pause stops growing at five minutes") << QList<int> {unreachable, unreachable,
            unreachable, unreachable, unreachable, unreachable, unreachable, unreachable, unreachable}
                                                                 << std::optional<int>() << qint64(300) << 1;
        // The success clears the pause length as well as the told state: the second 429 pauses for
        // 30 seconds again, not 60, and asks to tell the user a second time.
        QTest::newRow("told again after the cloud came back")
            << QList<int> {int(FetchFailure::RateLimited), -1, int(FetchFailure::RateLimited)}
            << std::optional<int>() << qint64(30) << 2;
    }

    void outage()
    {
        QFETCH(QList<int>, failures);
        QFETCH(std::optional<int>, retryAfter);
        QFETCH(qint64, pausedForSecs);
        QFETCH(int, told);
        CloudOutage outage;
        // One instant serves every call, so the pause can be compared to the exact second, however
        // slowly the test runs.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        int tells = 0;
        for (const int failure : failures) {
            if (failure < 0)
                outage.noteSuccess();
            else if (outage.noteFailure(FetchFailure(failure), retryAfter, now))
                ++tells;
        }
        QCOMPARE(tells, told);
        QCOMPARE(outage.isPaused(now), pausedForSecs >= 0);
        if (pausedForSecs >= 0)
            QCOMPARE(now.secsTo(outage.pausedUntil()), pausedForSecs);
    }

    void retryAfterValues_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<std::optional<int>>("secs");
        QTest::newRow("seconds") << QByteArray("120") << std::optional<int>(120);
        QTest::newRow("padded") << QByteArray(" 7 ") << std::optional<int>(7);
        QTest::newRow("an HTTP date a minute on")
            << QByteArray("Tue, 15 Dec 2026 12:01:00 GMT") << std::optional<int>(60);
        // An hour in the past would be -3600 seconds; it comes out as 0, retry now. The plain
        // number -5 below is different: it is no valid value and gives no result at all.
        QTest::newRow("a date gone by")
            << QByteArray("Tue, 15 Dec 2026 11:00:00 GMT") << std::optional<int>(0);
        QTest::newRow("absent") << QByteArray() << std::optional<int>();
        QTest::newRow("negative") << QByteArray("-5") << std::optional<int>();
        QTest::newRow("nonsense") << QByteArray("soon") << std::optional<int>();
        // 31536000 seconds are 365 days, and the result is cut to one day, 86400, so that a server
        // cannot switch the cloud off for the rest of a long run.
        QTest::newRow("a year: held to a day") << QByteArray("31536000") << std::optional<int>(86400);
    }

    void retryAfterValues()
    {
        QFETCH(QByteArray, value);
        QFETCH(std::optional<int>, secs);
        // Noon UTC on the day used in the date rows, which makes 12:01:00 exactly 60 seconds away.
        const QDateTime now(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
        QCOMPARE(retryAfterSeconds(value, now), secs);
    }

    // Twelve Drive pictures whose downloads fail and three local ones: the slideshow keeps going with the
    // local pictures and says once why the cloud ones are missing.
    void downloadFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("dropped connections") << "drop" << kCloudText;
        // This row installs no server fault. The listing needs a working account, so the tokens
        // are revoked only after the reload.
        QTest::newRow("account revoked (401, refresh refused)") << "revoked" << kSignInLostText;
        QTest::newRow("429 with Retry-After") << "429" << kCloudText;
        QTest::newRow("answers far too slow") << "delay" << kCloudText;
        QTest::newRow("folder deleted (404)")
            << "404" << QStringLiteral("A Drive mappa nem érhető el: Felhő");
    }

    void downloadFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QVERIFY(f->localFolder(QStringLiteral("helyi"), {"l1.png", "l2.png", "l3.png"}));
        const QStringList ids = driveFiles(12);
        f->settings->setSlideDuration(1);
        f->settings->setFadeDuration(50);
        // Needs an id after the last slash, so it matches single files and not the listing at
        // /drive/v3/files. The listings therefore succeed and only the downloads fail.
        const QString media = QStringLiteral("^/drive/v3/files/[^/]+$");
        if (fault == u"drop")
            f->server->addFault("GET", media, Fault {Fault::Kind::Drop}, 0, -1);
        else if (fault == u"429")
            f->server->addFault("GET", media,
                Fault {Fault::Kind::Status, 429, {}, "application/json; charset=UTF-8", 0, {},
                    {{"Retry-After", "600"}}},
                0, -1);
        else if (fault == u"delay")
            f->server->addFault("GET", media, Fault {Fault::Kind::Delay, 0, {}, {}, 3000}, 0, -1);
        else if (fault == u"404")
            f->server->addFault("GET", media, Fault {Fault::Kind::Status, 404}, 0, -1);

        auto state = f->makeState();
        // Has to be set before the reload, as the first downloads can already fail during it.
        state->setCloudPolicy(CloudOutage::Policy {3, 60s, 10min, 300ms});
        // Connected before the reload too, so a bar shown while pictures are still loading is
        // recorded.
        const auto messages = recordMessages(*state);
        state->reload()->run();
        QTRY_COMPARE_WITH_TIMEOUT(state->reload()->runningReloads(), 0, 30000);
        // Twelve Drive and three local pictures: all were listed, so whatever goes wrong later
        // comes from the downloads.
        QCOMPARE(state->playback()->allImages().size(), size_t(15));
        if (fault == u"revoked") {
            // Google drops the account once the listing is done: the next download's refresh is refused.
            f->server->revokeAccessTokens();
            f->server->revokeRefreshTokens();
        }
        const auto localSlides = countLocalSlides(*state);
        // Six turns from three local files mean that at least one of them has come round again
        // while the Drive pictures were passed over.
        QTRY_VERIFY_WITH_TIMEOUT(*localSlides >= 6, 60000);
        QCOMPARE(*messages, QStringList {message});
        // The server asked for 600 seconds. Even if the two waits above used up their full 30 and
        // 60 seconds, 510 would remain, so the check does not depend on the speed of the machine.
        if (fault == u"429")
            QVERIFY(QDateTime::currentDateTimeUtc().secsTo(state->cloudPausedUntil()) > 500);
        if (fault == u"revoked")
            QVERIFY(!f->auth->isSignedIn());
        if (fault == u"404") {
            // A picture that is gone is asked for once in the run.
            for (const QString& id : ids)
                QVERIFY(mediaRequests(id) <= 1);
            // Missing files start no pause, as the outage rows show, so other Drive pictures may
            // still be asked for and the check for a steady request count does not apply.
            return;
        }
        // Left alone while paused or signed out: playback goes on without asking the cloud again.
        const int asked = mediaRequests();
        // Three more local turns give playback time to reach Drive pictures again; a retry during
        // the pause would raise the request count.
        QTRY_VERIFY_WITH_TIMEOUT(*localSlides >= 9, 60000);
        QCOMPARE(mediaRequests(), asked);
        QCOMPARE(*messages, QStringList {message});
    }

    // A picture that never comes down gives up its turn; nothing is left unscheduled.
    void onlyCloudPicturesAndAllFail()
    {
        driveFiles(4);
        f->settings->setSlideDuration(1);
        f->settings->setFadeDuration(50);
        f->server->addFault(
            "GET", QStringLiteral("^/drive/v3/files/[^/]+$"), Fault {Fault::Kind::Drop}, 0, 5);
        auto state = f->makeState();
        // One-second times, against a minute and ten minutes in downloadFailures, let the retry
        // come well inside the 30-second wait below.
        state->setCloudPolicy(CloudOutage::Policy {3, 1s, 1s, 300ms});
        state->reload()->run();
        // The cloud comes back after its pause and playback starts by itself.
        QTRY_VERIFY_WITH_TIMEOUT(state->playback()->currentSlide(), 30000);
        // There are no local pictures in this test, so a slide on screen can only come from a
        // download that worked in the end.
        QVERIFY(!state->playback()->currentSlide()->item->isLocal());
    }

    void localPicturesPlayBeforeSlowListingsEnd()
    {
        QVERIFY(f->localFolder(QStringLiteral("helyi"), {"l1.png", "l2.png"}));
        driveFiles(3);
        f->photosGroup(QStringLiteral("Nyár"), {"p1.jpg"});
        f->settings->setEnablePhotos(true);
        // The pattern ends right after "files", so only the listing is slowed by a second and a
        // half, not the downloads. The Photos listing below is delayed in the same way.
        f->server->addFault(
            "GET", QStringLiteral("^/drive/v3/files$"), Fault {Fault::Kind::Delay, 0, {}, {}, 1500}, 0, -1);
        f->server->addFault(
            "GET", QStringLiteral("^/v1/mediaItems$"), Fault {Fault::Kind::Delay, 0, {}, {}, 1500}, 0, -1);
        auto state = f->makeState();
        state->reload()->run();
        QTRY_VERIFY_WITH_TIMEOUT(state->playback()->currentSlide(), 20000);
        QVERIFY(state->playback()->currentSlide()->item->isLocal());
        QCOMPARE(state->reload()->runningReloads(), 1); // the cloud listings are still under way
        QVERIFY(!state->reload()->isLoading());
        // Kept to compare identity, not title: the late cloud pictures must join the playlist
        // without replacing or reloading the slide on screen.
        const SlideItem* first = state->playback()->currentSlide();

        QTRY_COMPARE_WITH_TIMEOUT(state->reload()->runningReloads(), 0, 30000);
        QCOMPARE(CloudFixture::titles(*state),
            (QStringList {"d0.png", "d1.png", "d2.png", "l1.png", "l2.png", "p1.jpg"}));
        // Three from Drive, two local and one from Photos, each in the playlist once.
        QCOMPARE(state->playback()->playlistLength(), 6);
        QCOMPARE(state->playback()->currentSlide(), first); // the picture on screen stays
    }

    void nextCloudPicturesAreFetchedAhead()
    {
        driveFiles(5);
        auto state = f->makeState();
        QVERIFY(reloadAndWait(*state));
        QVERIFY(state->playback()->currentSlide());
        // The one on screen and the two after it.
        QTRY_COMPARE(mediaRequests(), 3);
        // The retry above passes as soon as the count reaches three. This wait would let a fourth
        // download show itself before the count is checked again.
        QTest::qWait(200);
        QCOMPARE(mediaRequests(), 3);
    }

    void undecodablePictureIsFetchedOnce()
    {
        QVERIFY(f->localFolder(QStringLiteral("helyi"), {"l1.png"}));
        // Listed as d0.png with the type image/png, so nothing before the decoding can tell that
        // it is a web page.
        const QStringList ids = driveFiles(1, "<!doctype html><title>Not a picture</title>");
        f->settings->setSlideDuration(1);
        f->settings->setFadeDuration(50);
        auto state = f->makeState();
        QVERIFY(reloadAndWait(*state));
        const auto localSlides = countLocalSlides(*state);
        // With only two pictures in the show, four local turns give the broken one chances to be
        // asked for again.
        QTRY_VERIFY_WITH_TIMEOUT(*localSlides >= 4, 30000);
        QCOMPARE(mediaRequests(ids.front()), 1);
    }

    // Google drops the account while the settings page is open over the slideshow: the page shows the
    // account signed out at once, and the slideshow's bar comes once the page has closed.
    void signInLostWhileSettingsAreOpen()
    {
        QVERIFY(f->localFolder(QStringLiteral("helyi"), {"l1.png", "l2.png"}));
        driveFiles(6);
        f->settings->setSlideDuration(1);
        f->settings->setFadeDuration(50);
        auto state = f->makeState();
        const auto messages = recordMessages(*state);
        QVERIFY(reloadAndWait(*state));

        // Set up by hand as a QML engine would do it: properties first, then componentComplete.
        // They are set by name, so after a rename setProperty would quietly create a dynamic
        // property and the page would lack that service.
        SettingsScreenState page;
        page.setProperty("settingsService", QVariant::fromValue(f->settings.get()));
        page.setProperty("authService", QVariant::fromValue(f->auth.get()));
        page.setProperty("driveService", QVariant::fromValue(f->drive.get()));
        page.setProperty("photosService", QVariant::fromValue(f->photos.get()));
        page.componentComplete();
        state->openSettings();
        QVERIFY(page.isSignedIn());

        // Both kinds of token have to go. With only the access tokens dropped, a refresh could
        // bring back a new one and the account would stay signed in.
        f->server->revokeAccessTokens();
        f->server->revokeRefreshTokens();
        QTRY_VERIFY_WITH_TIMEOUT(!page.isSignedIn(), 30000);
        QVERIFY(!f->auth->isSignedIn());
        QVERIFY(messages->isEmpty()); // not under the page, where nobody sees it

        // The bar held back under the page is shown inside this call, which is why the next check
        // does not wait.
        state->settingsClosed();
        QCOMPARE(*messages, QStringList {kSignInLostText});
        QCOMPARE(state->messageBar()->color(), MessageBarState::colorOf(MessageTone::Failure));
        const auto localSlides = countLocalSlides(*state);
        // The loss is told once: three more local slides pass without a second bar.
        QTRY_VERIFY_WITH_TIMEOUT(*localSlides >= 3, 30000);
        QCOMPARE(*messages, QStringList {kSignInLostText});
    }
};

// Supplies main(). The .moc file has to be included after it because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_MAIN(TestCloudPlayback)
#include "tst_cloudplayback.moc"
