#include "SlideshowFixture.h"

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

    std::unique_ptr<SlideShowScreenState> playing(int pictures, bool safeMode = false)
    {
        for (int i = 0; i < pictures; ++i)
            if (!fx->picture(QStringLiteral("f/%1.jpg").arg(i)))
                return nullptr;
        fx->addFolder(QStringLiteral("f"));
        fx->settings->setSafeModeOnly(safeMode);
        fx->settings->setSlideDuration(60); // nothing moves on by itself during a test
        auto state = fx->makeState();
        if (!reloadAndWait(*state) || !state->currentSlide())
            return nullptr;
        return state;
    }

    static QString keyOf(const SlideShowScreenState& state)
    {
        return state.currentSlide()->item->uniqueKey();
    }

    void expectMessage(
        const SlideShowScreenState& state, const QString& emoji, const QString& text, MessageTone tone)
    {
        QVERIFY(state.messageVisible());
        QCOMPARE(state.messageEmoji(), emoji);
        QCOMPARE(state.messageText(), text);
        QCOMPARE(state.messageColor(), SlideShowScreenState::colorOf(tone));
    }

private Q_SLOTS:
    void init() { fx = std::make_unique<SlideshowFixture>(); }
    void cleanup()
    {
        QTRY_COMPARE(SlideItem::liveCount(), 0);
        fx.reset();
    }

    void likeTwiceThenStrongLike()
    {
        auto state = playing(5);
        QVERIFY(state);
        SlideItem* shown = state->currentSlide();
        const QString key = keyOf(*state);
        const int flushes = fx->store->flushCount;

        state->rateCurrentSlide(1);
        QCOMPARE(fx->settings->curation().getRating(key), 1);
        QCOMPARE(state->currentRating(), 1);
        QCOMPARE(state->playlistLength(), 7);
        QCOMPARE(fx->store->flushCount, flushes + 1);
        expectMessage(*state, "👍", "👍 Tetszik! (3x gyakrabban fog megjelenni)", MessageTone::Like);

        state->rateCurrentSlide(1);
        QCOMPARE(fx->settings->curation().getRating(key), 0);
        QCOMPARE(state->playlistLength(), 5);
        expectMessage(*state, "⚪", "Semlegesre állítva", MessageTone::Neutral);

        state->rateCurrentSlide(1);
        state->rateCurrentSlide(2);
        QCOMPARE(fx->settings->curation().getRating(key), 2);
        QCOMPARE(state->playlistLength(), 10);
        expectMessage(*state, "❤️", "❤️ Szuper tetszik! (6x gyakrabban fog megjelenni)",
            MessageTone::StrongLike);
        QCOMPARE(state->currentSlide(), shown); // the picture stays in every case
        QTRY_VERIFY(!state->messageVisible());
    }

    // The bar's colour carries the meaning: green safe, red NSFW, ban or failure, blue like, pink strong
    // like, grey neutral, amber favourites on, blue-grey favourites off.
    void toneColours_data()
    {
        QTest::addColumn<MessageTone>("tone");
        QTest::addColumn<int>("hueFrom"); // HSV hue range, wrapping past 360
        QTest::addColumn<int>("hueTo");
        QTest::addColumn<int>("saturationFrom");
        QTest::addColumn<int>("saturationTo");
        QTest::newRow("safe: green") << MessageTone::Safe << 90 << 150 << 100 << 255;
        QTest::newRow("NSFW: red") << MessageTone::Nsfw << 345 << 375 << 150 << 255;
        QTest::newRow("failed save: red") << MessageTone::SaveFailed << 345 << 375 << 150 << 255;
        QTest::newRow("failure: red") << MessageTone::Failure << 345 << 375 << 150 << 255;
        QTest::newRow("like: blue") << MessageTone::Like << 195 << 235 << 120 << 255;
        QTest::newRow("strong like: pink") << MessageTone::StrongLike << 310 << 345 << 120 << 255;
        QTest::newRow("neutral: grey") << MessageTone::Neutral << 0 << 360 << 0 << 20;
        QTest::newRow("favourites on: amber") << MessageTone::FavouritesOn << 30 << 50 << 150 << 255;
        QTest::newRow("favourites off: blue-grey") << MessageTone::FavouritesOff << 185 << 215 << 40 << 110;
    }

    void toneColours()
    {
        QFETCH(MessageTone, tone);
        QFETCH(int, hueFrom);
        QFETCH(int, hueTo);
        QFETCH(int, saturationFrom);
        QFETCH(int, saturationTo);
        const QColor colour = SlideShowScreenState::colorOf(tone);
        const int hue = colour.hsvHue() < hueFrom ? colour.hsvHue() + 360 : colour.hsvHue();
        QVERIFY2(colour.hsvSaturation() < 20 || (hue >= hueFrom && hue <= hueTo), qPrintable(colour.name()));
        QVERIFY2(colour.hsvSaturation() >= saturationFrom && colour.hsvSaturation() <= saturationTo,
            qPrintable(colour.name()));
    }

    void failedSaveStillCompletes_data()
    {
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
        const QString title = state->currentTitle();
        fx->store->failFlush = true;
        if (action == u"P") {
            // An automatic transition with a long fade under way.
            fx->settings->setSlideDuration(1);
            fx->settings->setFadeDuration(5000);
            state->togglePlayPause();
            state->togglePlayPause();
            QTRY_VERIFY(state->isFading());
        }
        QVERIFY(state->handleKey(QKeySequence::fromString(action)[0].key(), Qt::NoModifier, false, false));

        if (action == u"L" || action == u"K") {
            QCOMPARE(fx->settings->curation().getRating(key), action == u"L" ? 1 : 2);
            QCOMPARE(state->playlistLength(), action == u"L" ? 7 : 10);
        } else if (action == u"B") {
            QCOMPARE(fx->settings->curation().bannedImages().at(key), title);
            QTRY_VERIFY(state->currentSlide() && keyOf(*state) != key && !state->nextSlide());
        } else if (action == u"N") {
            QCOMPARE(fx->settings->curation().imageNsfwOverrides().at(key), true);
            QTRY_VERIFY(state->currentSlide() && keyOf(*state) != key);
        } else if (action == u"P") {
            QVERIFY(fx->settings->safeModeOnly());
            QVERIFY(!state->isFading());
            QVERIFY(!state->nextSlide());
        } else if (action == u"F") {
            QCOMPARE(state->playlistLength(), 0);
            QCOMPARE(state->statusMessage(),
                QStringLiteral("Még nincsenek lájkolt képek a kedvencek listájában!"));
        }
        expectMessage(*state, "⚠️",
            (confirmation.contains(u"%1") ? confirmation.arg(title) : confirmation)
                + QStringLiteral("\n⚠️ A mentés nem sikerült!"),
            MessageTone::SaveFailed);
        QCOMPARE(SlideShowScreenState::colorOf(MessageTone::SaveFailed), QColor(0xC62828));
    }

    void banStepsOn()
    {
        auto state = playing(5);
        QVERIFY(state);
        const QString key = keyOf(*state);
        const QString title = state->currentTitle();
        state->rateCurrentSlide(2);
        state->banCurrentSlide();
        QCOMPARE(fx->settings->curation().bannedImages().at(key), title);
        QCOMPARE(fx->settings->curation().getRating(key), 0);
        QCOMPARE(state->playlistLength(), 4);
        expectMessage(*state, "🚫",
            QStringLiteral("\"%1\" kitiltva a diavetítésből! (A Beállításokban feloldható)").arg(title),
            MessageTone::Nsfw);
        QTRY_VERIFY(state->currentSlide() && keyOf(*state) != key && !state->nextSlide());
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
        auto state = playing(5, true);
        QVERIFY(state);
        const QString key = keyOf(*state);
        if (ban)
            fx->settings->curation().banImage(key, state->currentTitle());
        else
            fx->settings->curation().toggleItemNsfw(key, false);
        QCOMPARE(state->playlistLength(), 5); // nothing rebuilt yet: the sync announces when it stored
        Q_EMIT fx->settings->sharedPartsSynced(false);
        QCOMPARE(state->playlistLength(), 4);
        QTRY_VERIFY(state->currentSlide() && keyOf(*state) != key);
    }

    void banOfTheLastPictureKeepsItUnderTheEmptyPanel()
    {
        auto state = playing(1);
        QVERIFY(state);
        SlideItem* shown = state->currentSlide();
        state->banCurrentSlide();
        QCOMPARE(state->playlistLength(), 0);
        QTest::qWait(50);
        QCOMPARE(state->currentSlide(), shown);
        QVERIFY(state->statusMessage().isEmpty()); // the empty panel shows its own text, not a stale one
    }

    void nsfwThenPanicSwitch()
    {
        auto state = playing(5);
        QVERIFY(state);
        SlideItem* marked = state->currentSlide();
        const QString key = keyOf(*state);
        const QString title = state->currentTitle();

        state->toggleCurrentSlideNsfw();
        QCOMPARE(fx->settings->curation().imageNsfwOverrides().at(key), true);
        QVERIFY(state->currentIsNsfw());
        QCOMPARE(state->currentSlide(), marked); // stays while safe mode is off
        expectMessage(*state, "🔞",
            QStringLiteral("\"%1\" NSFW-ként megjelölve! (Safe módban többé nem jelenik meg)").arg(title),
            MessageTone::Nsfw);

        state->toggleSafeMode();
        QVERIFY(fx->settings->safeModeOnly());
        QVERIFY(state->safeModeOnly());
        expectMessage(*state, "🛡️", "Safe Mode AKTÍV: Csak biztonságos tartalom!", MessageTone::Safe);
        QTRY_VERIFY(state->currentSlide() && keyOf(*state) != key);
        QCOMPARE(state->playlistLength(), 4);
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
        const QString title = state->currentTitle();
        SlideItem* marked = state->currentSlide();
        bool hiddenAtOnce = false;
        connect(state.get(), &SlideShowScreenState::curationChanged, this,
            [&] { hiddenAtOnce = state->hiddenBySafeMode(marked); });

        state->toggleCurrentSlideNsfw();
        QVERIFY(hiddenAtOnce);
        if (pictures > 1) {
            QTRY_VERIFY(state->currentSlide() && keyOf(*state) != key);
        } else {
            QVERIFY(!state->currentSlide());
            QCOMPARE(state->statusMessage(),
                QStringLiteral("Csak NSFW képek voltak ebben a listában. Nincs Safe kép!"));
        }
        expectMessage(*state, "🔞",
            QStringLiteral("\"%1\" NSFW-ként megjelölve! (Safe módban többé nem jelenik meg)").arg(title),
            MessageTone::Nsfw);
    }

    void safeModeOffKeepsThePicture()
    {
        auto state = playing(3, true);
        QVERIFY(state);
        SlideItem* shown = state->currentSlide();
        state->toggleSafeMode();
        QVERIFY(!fx->settings->safeModeOnly());
        QCOMPARE(state->currentSlide(), shown);
        expectMessage(*state, "🔞", "NSFW MÓD AKTÍV: Minden forrás engedélyezve!", MessageTone::Nsfw);
    }

    void favouritesWithNothingLiked()
    {
        auto state = playing(3);
        QVERIFY(state);
        SlideItem* shown = state->currentSlide();
        state->toggleFavoritesOnly();
        QVERIFY(state->favoritesOnly());
        QCOMPARE(state->playlistLength(), 0);
        QCOMPARE(
            state->statusMessage(), QStringLiteral("Még nincsenek lájkolt képek a kedvencek listájában!"));
        expectMessage(*state, "⭐", "CSAK KEDVENCEK MÓD AKTÍV (Csak a 👍 vagy ❤️ képek futnak)",
            MessageTone::FavouritesOn);
        QCOMPARE(state->currentSlide(), shown);

        state->toggleFavoritesOnly();
        QCOMPARE(state->playlistLength(), 3);
        expectMessage(
            *state, "🖼️", "Vegyes vetítés (Minden engedélyezett kép fut)", MessageTone::FavouritesOff);
        QCOMPARE(state->currentSlide(), shown);
    }

    void favouritesStepAwayFromANeutralPicture()
    {
        auto state = playing(3);
        QVERIFY(state);
        const QString neutral = keyOf(*state);
        for (const ImageItemPtr& item : state->allImages())
            if (item->uniqueKey() != neutral)
                fx->settings->curation().setRating(item->uniqueKey(), 1);
        state->toggleFavoritesOnly();
        QCOMPARE(state->playlistLength(), 6);
        QTRY_VERIFY(state->currentSlide() && keyOf(*state) != neutral && !state->nextSlide());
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
        QVERIFY(!state->handleKey(Qt::Key_Space, Qt::NoModifier, false, false));
        state->settingsClosed();
        QVERIFY(!state->settingsOpen());
        QSignalSpy built(state.get(), &SlideShowScreenState::playlistBuilt);
        QVERIFY(QCoro::waitFor(fx->settings->storeEdits()));
        QTRY_COMPARE(state->runningReloads(), 0);
        QCOMPARE(built.count(), 1);
        QVERIFY(state->currentSlide());
    }

    void clockAndDateTexts()
    {
        const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
        QCOMPARE(SlideShowScreenState::formatClock(when), QStringLiteral("07:08:09"));
        QCOMPARE(SlideShowScreenState::formatDate(when), QStringLiteral("2024. március 5., kedd"));
    }
};

QTEST_MAIN(TestCuration)
#include "tst_curation.moc"
