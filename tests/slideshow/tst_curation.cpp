/*
 * Checks what liking, banning, NSFW marks, safe mode and favourites only do to a slideshow that is
 * already playing. The tests start from playing(), which writes small pictures, reloads and
 * returns a state with a slide on screen, or set up an empty show themselves. They act through
 * CurationState, the keyboard or the settings service, then compare the stored records, the
 * playlist length, the message bar and the slide shown. Playlist and records are checked at once,
 * while a change of picture is waited for, because it goes through a transition.
 */
#include "SlideshowFixture.h"

#include <optional>
#include <QKeySequence>
#include <QSignalSpy>
#include <QTest>

using namespace glimmora;
using namespace glimmora::test;

// Each curation action on a playing slideshow over real pictures: the store, the saved preferences, the
// message bar and what playback does next.
class TestCuration : public QObject
{
    Q_OBJECT

    std::unique_ptr<SlideshowFixture> fx;

    // Returns null if a file cannot be written, the reload does not finish or no slide comes up;
    // callers check with QVERIFY(state) before they go on. The files are PNG data under .jpg
    // names, as the fixture's default format is PNG.
    std::unique_ptr<SlideShowScreenState> playing(int pictures, bool safeMode = false)
    {
        for (int i = 0; i < pictures; ++i)
            if (!fx->picture(QStringLiteral("f/%1.jpg").arg(i)))
                return nullptr;
        fx->addFolder(QStringLiteral("f"));
        fx->settings->setSafeModeOnly(safeMode);
        fx->settings->setSlideDuration(60); // nothing moves on by itself during a test
        auto state = fx->makeState();
        if (!reloadAndWait(*state) || !state->playback()->currentSlide())
            return nullptr;
        return state;
    }

    // Reads the current slide without a null check. Conditions that are retried during a
    // transition therefore test currentSlide() first and call this after the &&.
    static QString keyOf(const SlideShowScreenState& state)
    {
        return state.playback()->currentSlide()->item->uniqueKey();
    }

    // Looks at the bar at this moment and does not wait, so it has to follow the action before the
    // bar hides itself. A failed check here marks the test as failed but returns only from this
    // helper; the calling test runs on.
    void expectMessage(
        const SlideShowScreenState& state, const QString& emoji, const QString& text, MessageTone tone)
    {
        QVERIFY(state.messageBar()->visible());
        QCOMPARE(state.messageBar()->emoji(), emoji);
        QCOMPARE(state.messageBar()->text(), text);
        QCOMPARE(state.messageBar()->color(), MessageBarState::colorOf(tone));
    }

private Q_SLOTS:
    void init() { fx = std::make_unique<SlideshowFixture>(); }
    void cleanup()
    {
        // Waits for slides still being released after the test's state is gone; any left after the
        // timeout fail the test. The fixture must go last, as the state works on a raw pointer to
        // its settings.
        QTRY_COMPARE(SlideItem::liveCount(), 0);
        fx.reset();
    }

    void likeTwiceThenStrongLike()
    {
        auto state = playing(5);
        QVERIFY(state);
        SlideItem* shown = state->playback()->currentSlide();
        const QString key = keyOf(*state);
        // Read after the set-up, whose own settings changes may have been saved, so that only the
        // flush made by the rating is counted.
        const int flushes = fx->store->flushCount;

        state->curation()->rateCurrentSlide(1);
        QCOMPARE(fx->settings->curation().getRating(key), 1);
        QCOMPARE(state->curation()->currentRating(), 1);
        // A liked picture stands in the playlist three times: 4 others + 3 = 7.
        QCOMPARE(state->playback()->playlistLength(), 7);
        QCOMPARE(fx->store->flushCount, flushes + 1);
        expectMessage(*state, "👍", "👍 Tetszik! (3x gyakrabban fog megjelenni)", MessageTone::Like);

        // Giving the rating a picture already has takes it back to 0, and its two extra places in
        // the playlist go with it.
        state->curation()->rateCurrentSlide(1);
        QCOMPARE(fx->settings->curation().getRating(key), 0);
        QCOMPARE(state->playback()->playlistLength(), 5);
        expectMessage(*state, "⚪", "Semlegesre állítva", MessageTone::Neutral);

        // The strong like replaces the like and does not add to it: 4 others + 6 = 10 entries, not
        // 13.
        state->curation()->rateCurrentSlide(1);
        state->curation()->rateCurrentSlide(2);
        QCOMPARE(fx->settings->curation().getRating(key), 2);
        QCOMPARE(state->playback()->playlistLength(), 10);
        expectMessage(*state, "❤️", "❤️ Szuper tetszik! (6x gyakrabban fog megjelenni)",
            MessageTone::StrongLike);
        QCOMPARE(state->playback()->currentSlide(), shown); // the picture stays in every case
        // The bar goes away by itself; nothing in the test closes it.
        QTRY_VERIFY(!state->messageBar()->visible());
    }

    void failedSaveStillCompletes_data()
    {
        // The action is the key to press, and %1 in a confirmation stands for the title of the
        // picture, filled in by the test.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("safeMode");
        QTest::addColumn<QString>("confirmation");
        QTest::newRow("like") << "L" << false << "👍 Tetszik! (3x gyakrabban fog megjelenni)";
        QTest::newRow("strong like") << "K" << false
                                     << "❤️ Szuper tetszik! (6x gyakrabban fog megjelenni)";
        QTest::newRow("ban: moves on")
            << "B" << false << "\"%1\" kitiltva a diavetítésből! (A Beállításokban feloldható)";
        QTest::newRow("NSFW mark in safe mode: replaced")
            << "N" << true << "\"%1\" NSFW-ként megjelölve! (Safe módban többé nem jelenik meg)";
        QTest::newRow("safe mode on: the fade stops")
            << "P" << false << "Safe Mode AKTÍV: Csak biztonságos tartalom!";
        QTest::newRow("favourites only, nothing liked")
            << "F" << false << "CSAK KEDVENCEK MÓD AKTÍV (Csak a 👍 vagy ❤️ képek futnak)";
    }

    // A full disk or a read-only folder: the action completes exactly as with a working save (the change is
    // the user's intent for this run), its confirmation is shown, and the bar says in red that it was not
    // kept.
    void failedSaveStillCompletes()
    {
        QFETCH(QString, action);
        QFETCH(bool, safeMode);
        QFETCH(QString, confirmation);
        auto state = playing(5, safeMode);
        QVERIFY(state);
        const QString key = keyOf(*state);
        // Key and title are read before the action, since a ban or an NSFW mark in safe mode takes
        // the picture off the screen.
        const QString title = state->playback()->currentTitle();
        // Switched on only after the show is running, so the set-up is saved normally and the
        // failure belongs to the action alone.
        fx->store->failFlush = true;
        if (action == u"P") {
            // An automatic transition with a long fade under way.
            fx->settings->setSlideDuration(1);
            // Five seconds of fading leave enough time to see isFading() and press the key in the
            // middle of the transition.
            fx->settings->setFadeDuration(5000);
            // Pausing and resuming leaves the slideshow playing as before, but the next transition
            // now comes within the wait below and not after the 60 seconds that playing() set.
            state->playback()->togglePlayPause();
            state->playback()->togglePlayPause();
            QTRY_VERIFY(state->playback()->isFading());
        }
        // Goes through the key handler, so the binding of the key is tested together with the
        // action. It returns true when the key was used.
        QVERIFY(state->handleKey(QKeySequence::fromString(action)[0].key(), Qt::NoModifier, false, false));

        if (action == u"L" || action == u"K") {
            QCOMPARE(fx->settings->curation().getRating(key), action == u"L" ? 1 : 2);
            QCOMPARE(state->playback()->playlistLength(), action == u"L" ? 7 : 10);
        } else if (action == u"B") {
            // The ban is in force in memory although it could not be written, and the picture
            // leaves the screen as after a working save.
            QCOMPARE(fx->settings->curation().bannedImages().at(key), title);
            // A next slide exists while a transition runs, so its absence shows that the step to
            // another picture has finished.
            QTRY_VERIFY(
                state->playback()->currentSlide() && keyOf(*state) != key && !state->playback()->nextSlide());
        } else if (action == u"N") {
            QCOMPARE(fx->settings->curation().imageNsfwOverrides().at(key), true);
            QTRY_VERIFY(state->playback()->currentSlide() && keyOf(*state) != key);
        } else if (action == u"P") {
            // All the pictures here are allowed in safe mode, yet the fade under way is dropped
            // together with its next slide.
            QVERIFY(fx->settings->safeModeOnly());
            QVERIFY(!state->playback()->isFading());
            QVERIFY(!state->playback()->nextSlide());
        } else if (action == u"F") {
            QCOMPARE(state->playback()->playlistLength(), 0);
            QCOMPARE(state->reload()->statusMessage(),
                QStringLiteral("Még nincsenek lájkolt képek a kedvencek listájában!"));
        }
        // The confirmation stays and the warning follows on a second line, while the emoji and
        // colour become those of the failure. arg() is called only where %1 occurs, because Qt
        // logs a warning when there is no place for the argument.
        expectMessage(*state, "⚠️",
            (confirmation.contains(u"%1") ? confirmation.arg(title) : confirmation)
                + QStringLiteral("\n⚠️ A mentés nem sikerült!"),
            MessageTone::SaveFailed);
        // Fixes the red itself. expectMessage compares the bar with colorOf(), so on its own it
        // would follow any change of the colour.
        QCOMPARE(MessageBarState::colorOf(MessageTone::SaveFailed), QColor(0xC62828));
    }

    void banStepsOn()
    {
        auto state = playing(5);
        QVERIFY(state);
        const QString key = keyOf(*state);
        const QString title = state->playback()->currentTitle();
        // Liked strongly first, so the ban has six playlist entries and a rating to clear: the
        // list goes from 10 to the 4 other pictures, and the rating back to 0.
        state->curation()->rateCurrentSlide(2);
        state->curation()->banCurrentSlide();
        QCOMPARE(fx->settings->curation().bannedImages().at(key), title);
        QCOMPARE(fx->settings->curation().getRating(key), 0);
        QCOMPARE(state->playback()->playlistLength(), 4);
        expectMessage(*state, "🚫",
            QStringLiteral("\"%1\" kitiltva a diavetítésből! (A Beállításokban feloldható)").arg(title),
            MessageTone::Nsfw);
        QTRY_VERIFY(
            state->playback()->currentSlide() && keyOf(*state) != key && !state->playback()->nextSlide());
    }

    // Records another machine synced in act as if made here: the playlist follows, a banned picture on
    // screen goes, one marked NSFW goes in safe mode.
    void syncedRecordsRecheckThePictureOnScreen_data()
    {
        QTest::addColumn<bool>("ban");
        QTest::newRow("banned there") << true;
        QTest::newRow("marked NSFW there, safe mode here") << false;
    }

    void syncedRecordsRecheckThePictureOnScreen()
    {
        QFETCH(bool, ban);
        // Safe mode is on in both rows. The NSFW row needs it for the picture to be excluded, and
        // the ban row works the same with it.
        auto state = playing(5, true);
        QVERIFY(state);
        const QString key = keyOf(*state);
        // Written straight into the stored records, past CurationState, so the slideshow's own
        // actions do not run. That leaves the signal below as the only thing that can rebuild the
        // playlist.
        if (ban)
            fx->settings->curation().banImage(key, state->playback()->currentTitle());
        else
            fx->settings->curation().toggleItemNsfw(key, false);
        QCOMPARE(
            state->playback()->playlistLength(), 5); // nothing rebuilt yet: the sync announces when it stored
        Q_EMIT fx->settings->sharedPartsSynced(false);
        // One of five pictures drops out in either row. The playlist is rebuilt during the signal
        // itself, while the change on screen may take a moment.
        QCOMPARE(state->playback()->playlistLength(), 4);
        QTRY_VERIFY(state->playback()->currentSlide() && keyOf(*state) != key);
    }

    void banOfTheLastPictureKeepsItUnderTheEmptyPanel()
    {
        auto state = playing(1);
        QVERIFY(state);
        SlideItem* shown = state->playback()->currentSlide();
        state->curation()->banCurrentSlide();
        QCOMPARE(state->playback()->playlistLength(), 0);
        // Lets the event loop run, so that a transition or removal started by the ban would show
        // before the slide is compared.
        QTest::qWait(50);
        QCOMPARE(state->playback()->currentSlide(), shown);
        QVERIFY(state->reload()
                    ->statusMessage()
                    .isEmpty()); // the empty panel shows its own text, not a stale one
    }

    void nsfwThenPanicSwitch()
    {
        auto state = playing(5);
        QVERIFY(state);
        SlideItem* marked = state->playback()->currentSlide();
        const QString key = keyOf(*state);
        const QString title = state->playback()->currentTitle();

        // With safe mode off the mark is only recorded. The picture leaves when safe mode is
        // switched on further down, which proves that the new mark counts there.
        state->curation()->toggleCurrentSlideNsfw();
        QCOMPARE(fx->settings->curation().imageNsfwOverrides().at(key), true);
        QVERIFY(state->curation()->currentIsNsfw());
        QCOMPARE(state->playback()->currentSlide(), marked); // stays while safe mode is off
        expectMessage(*state, "🔞",
            QStringLiteral("\"%1\" NSFW-ként megjelölve! (Safe módban többé nem jelenik meg)").arg(title),
            MessageTone::Nsfw);

        state->curation()->toggleSafeMode();
        QVERIFY(fx->settings->safeModeOnly());
        QVERIFY(state->curation()->safeModeOnly());
        expectMessage(*state, "🛡️", "Safe Mode AKTÍV: Csak biztonságos tartalom!", MessageTone::Safe);
        QTRY_VERIFY(state->playback()->currentSlide() && keyOf(*state) != key);
        // Five pictures less the marked one.
        QCOMPARE(state->playback()->playlistLength(), 4);
    }

    void nsfwInSafeMode_data()
    {
        QTest::addColumn<int>("pictures");
        QTest::newRow("a safe picture is left") << 3;
        QTest::newRow("no safe picture left") << 1;
    }

    void nsfwInSafeMode()
    {
        QFETCH(int, pictures);
        auto state = playing(pictures, true);
        QVERIFY(state);
        const QString key = keyOf(*state);
        const QString title = state->playback()->currentTitle();
        SlideItem* marked = state->playback()->currentSlide();
        // Read at the first change only: the panic switch disposes of the marked slide right after.
        std::optional<bool> hiddenAtOnce;
        // Checks the order of events: the picture has to count as hidden by the time of the first
        // signal, before the step to another slide, or it would stay visible in safe mode for a
        // moment.
        connect(state->curation(), &CurationState::hiddenChanged, this, [&] {
            if (!hiddenAtOnce)
                hiddenAtOnce
                    = state->curation()->currentHidden() && state->curation()->hiddenBySafeMode(marked);
        });

        state->curation()->toggleCurrentSlideNsfw();
        // Fails as well when the signal never came, since the optional is then empty.
        QVERIFY(hiddenAtOnce.value_or(false));
        if (pictures > 1) {
            QTRY_VERIFY(state->playback()->currentSlide() && keyOf(*state) != key);
        } else {
            // Unlike a ban of the last picture, which leaves it on screen, an NSFW mark in safe
            // mode clears the screen even when there is nothing to show in its place.
            QVERIFY(!state->playback()->currentSlide());
            QCOMPARE(state->reload()->statusMessage(),
                QStringLiteral("Csak NSFW képek voltak ebben a listában. Nincs Safe kép!"));
        }
        expectMessage(*state, "🔞",
            QStringLiteral("\"%1\" NSFW-ként megjelölve! (Safe módban többé nem jelenik meg)").arg(title),
            MessageTone::Nsfw);
    }

    // Safe mode switched on from anywhere hides an NSFW picture on screen at once, before any action runs.
    void safeModeHidesThePictureOnScreen()
    {
        auto state = playing(2);
        QVERIFY(state);
        const SlideItem* shown = state->playback()->currentSlide();
        // Marked through the records and not through toggleCurrentSlideNsfw, so no curation action
        // runs that could hide the picture itself.
        fx->settings->curation().toggleItemNsfw(keyOf(*state), false);
        QVERIFY(!state->curation()->currentHidden());
        QSignalSpy hidden(state->curation(), &CurationState::hiddenChanged);
        // Changes the setting directly, as a settings page might. The checks below follow without
        // returning to the event loop, so the hiding has to happen within this call.
        fx->settings->setSafeModeOnly(true);
        QVERIFY(state->curation()->currentHidden());
        QVERIFY(state->curation()->safeModeOnly());
        QCOMPARE(hidden.count(), 1);
        // The setting alone hides the slide but does not replace it; stepping on to another
        // picture is the work of toggleSafeMode().
        QCOMPARE(state->playback()->currentSlide(), shown);
        fx->settings->setSafeModeOnly(false);
        QVERIFY(!state->curation()->currentHidden());
        QCOMPARE(hidden.count(), 2);
    }

    void safeModeOffKeepsThePicture()
    {
        auto state = playing(3, true);
        QVERIFY(state);
        SlideItem* shown = state->playback()->currentSlide();
        // Leaving safe mode only lets more pictures in, so the one on screen is still allowed and
        // there is no reason to step on.
        state->curation()->toggleSafeMode();
        QVERIFY(!fx->settings->safeModeOnly());
        QCOMPARE(state->playback()->currentSlide(), shown);
        expectMessage(*state, "🔞", "NSFW MÓD AKTÍV: Minden forrás engedélyezve!", MessageTone::Nsfw);
    }

    void favouritesWithNothingLiked()
    {
        auto state = playing(3);
        QVERIFY(state);
        SlideItem* shown = state->playback()->currentSlide();
        state->curation()->toggleFavoritesOnly();
        QVERIFY(state->curation()->favoritesOnly());
        // Nothing is liked, so the list is empty. The picture stays on screen because there is
        // none to move to, and a status message explains why.
        QCOMPARE(state->playback()->playlistLength(), 0);
        QCOMPARE(state->reload()->statusMessage(),
            QStringLiteral("Még nincsenek lájkolt képek a kedvencek listájában!"));
        expectMessage(*state, "⭐", "CSAK KEDVENCEK MÓD AKTÍV (Csak a 👍 vagy ❤️ képek futnak)",
            MessageTone::FavouritesOn);
        QCOMPARE(state->playback()->currentSlide(), shown);

        state->curation()->toggleFavoritesOnly();
        // Back to one entry for each of the three unrated pictures.
        QCOMPARE(state->playback()->playlistLength(), 3);
        expectMessage(
            *state, "🖼️", "Vegyes vetítés (Minden engedélyezett kép fut)", MessageTone::FavouritesOff);
        QCOMPARE(state->playback()->currentSlide(), shown);
    }

    // Gathered while favourites were on and nothing was liked, the screen is empty; letting every picture
    // back in, by the key or by safe mode's switch, starts the slideshow as a reload would.
    void aModeThatLetsPicturesBackStartsTheShow_data()
    {
        QTest::addColumn<bool>("favourites");
        QTest::newRow("favourites off") << true;
        QTest::newRow("safe mode off") << false;
    }

    void aModeThatLetsPicturesBackStartsTheShow()
    {
        QFETCH(bool, favourites);
        // Set up by hand because playing() returns null when no slide comes up, and an empty
        // screen is just what this test starts from.
        for (int i = 0; i < 2; ++i)
            QVERIFY(fx->picture(QStringLiteral("f/%1.jpg").arg(i)));
        fx->addFolder(QStringLiteral("f"), !favourites); // NSFW, so safe mode shows nothing
        // Exactly one of the two modes is on in each row, so switching that one off lets both
        // pictures in.
        fx->settings->setFavoritesOnly(favourites);
        fx->settings->setSafeModeOnly(!favourites);
        fx->settings->setSlideDuration(60);
        auto state = fx->makeState();
        QVERIFY(reloadAndWait(*state));
        QCOMPARE(state->playback()->playlistLength(), 0);
        QVERIFY(!state->playback()->currentSlide());

        if (favourites)
            state->curation()->toggleFavoritesOnly();
        else
            state->curation()->toggleSafeMode();
        QCOMPARE(state->playback()->playlistLength(), 2);
        QTRY_VERIFY(state->playback()->currentSlide());
    }

    void favouritesStepAwayFromANeutralPicture()
    {
        auto state = playing(3);
        QVERIFY(state);
        const QString neutral = keyOf(*state);
        // Likes every picture but the one on screen. In favourites mode the list then holds 2 x 3
        // = 6 entries, none of them for the neutral picture, so playback has to step away from it.
        for (const ImageItemPtr& item : state->playback()->allImages())
            if (item->uniqueKey() != neutral)
                fx->settings->curation().setRating(item->uniqueKey(), 1);
        state->curation()->toggleFavoritesOnly();
        QCOMPARE(state->playback()->playlistLength(), 6);
        QTRY_VERIFY(
            state->playback()->currentSlide() && keyOf(*state) != neutral && !state->playback()->nextSlide());
    }

    void settingsOpenAndClose()
    {
        auto state = playing(1);
        QVERIFY(state);
        int requested = 0;
        connect(state.get(), &SlideShowScreenState::settingsRequested, this, [&] { ++requested; });
        state->openSettings();
        QCOMPARE(requested, 1);
        QVERIFY(state->settingsOpen());
        // While the settings page is open the slideshow leaves keys alone; false tells the caller
        // that the key was not used.
        QVERIFY(!state->handleKey(Qt::Key_Space, Qt::NoModifier, false, false));
        state->settingsClosed();
        QVERIFY(!state->settingsOpen());
        // The spy starts after the page has closed, so it counts only the rebuild that belongs to
        // closing and storing the edits. Exactly one is expected: two would mean the reload ran
        // twice for a single visit to the page.
        QSignalSpy built(state->reload(), &ReloadState::playlistBuilt);
        // Runs the event loop until the coroutine that stores the edits has finished; only then is
        // it worth waiting for the reload to end.
        QVERIFY(QCoro::waitFor(fx->settings->storeEdits()));
        QTRY_COMPARE(state->reload()->runningReloads(), 0);
        QCOMPARE(built.count(), 1);
        QVERIFY(state->playback()->currentSlide());
    }

    void clockAndDateTexts()
    {
        // Single-digit values show the difference in padding: the clock writes 07:08:09, while the
        // date writes the day as 5 without a zero. 5 March 2024 was a Tuesday, "kedd" in
        // Hungarian.
        const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
        QCOMPARE(PlaybackState::formatClock(when), QStringLiteral("07:08:09"));
        QCOMPARE(PlaybackState::formatDate(when), QStringLiteral("2024. március 5., kedd"));
    }
};

QTEST_MAIN(TestCuration)
#include "tst_curation.moc"
