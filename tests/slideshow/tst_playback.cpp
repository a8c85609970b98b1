#include "SlideshowFixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTimeZone>

using namespace glimmora;
using namespace glimmora::test;

// Transition races, driven with short slide times. Nothing here asserts how fast anything is.
class TestPlayback : public QObject
{
    Q_OBJECT

    std::unique_ptr<SlideshowFixture> fx;

    // A reloaded, playing slideshow over five real pictures.
    std::unique_ptr<SlideShowScreenState> playing(int slideSeconds, int fadeMs)
    {
        fx->settings->setSlideDuration(slideSeconds);
        fx->settings->setFadeDuration(fadeMs);
        auto state = fx->makeState();
        if (!reloadAndWait(*state) || !state->playback()->currentSlide())
            return nullptr;
        return state;
    }

    static bool settled(const SlideShowScreenState& state)
    {
        return !state.playback()->nextSlide() && !state.playback()->isFading();
    }

    // Counts the slides that started fading in.
    static int* countFadeIns(SlideShowScreenState& state)
    {
        auto* count = new int(0);
        QObject::connect(state.playback(), &PlaybackState::nextSlideChanged, &state, [&state, count] {
            if (state.playback()->nextSlide())
                ++*count;
        });
        QObject::connect(&state, &QObject::destroyed, [count] { delete count; });
        return count;
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<SlideshowFixture>();
        for (int i = 0; i < 5; ++i)
            // Big enough that a step is still decoding when the next call comes.
            QVERIFY(fx->picture(QStringLiteral("f/%1.jpg").arg(i), QSize(1600, 1200), "JPEG"));
        fx->addFolder(QStringLiteral("f"));
    }

    void cleanup()
    {
        QTRY_COMPARE(SlideItem::liveCount(), 0);
        fx.reset();
    }

    void automaticTransitionsKeepGoing()
    {
        auto state = playing(1, 200);
        QVERIFY(state);
        QVERIFY(state->playback()->currentSlide()->controller->isAnimating());
        const int* fadeIns = countFadeIns(*state);
        QTRY_VERIFY_WITH_TIMEOUT(*fadeIns >= 2 && settled(*state), 20000);
        QCOMPARE(state->viewer()->zoomScale(), 1.0);
        QVERIFY(SlideItem::liveCount() <= 2);
    }

    void twoQuickNextsWhilePreparing()
    {
        auto state = playing(60, 200);
        QVERIFY(state);
        SlideItem* first = state->playback()->currentSlide();
        const int* fadeIns = countFadeIns(*state);
        state->playback()->manualNext();
        state->playback()->manualNext(); // the first step is still decoding its picture
        QTRY_VERIFY(state->playback()->currentSlide() != first && settled(*state));
        QTRY_COMPARE(SlideItem::liveCount(), 1);
        QCOMPARE(*fadeIns, 1); // the overtaken step never showed its picture
        QVERIFY(!state->playback()->isPaused());
    }

    void secondNextDuringFadeCompletesIt()
    {
        auto state = playing(60, 5000); // manual fades last 350 ms
        QVERIFY(state);
        SlideItem* fading = nullptr;
        bool wasFading = false;
        bool completedAtOnce = false;
        bool done = false;
        connect(state->playback(), &PlaybackState::nextSlideChanged, state.get(), [&] {
            if (fading || !state->playback()->nextSlide())
                return;
            fading = state->playback()->nextSlide();
            QTimer::singleShot(0, state.get(), [&] {
                wasFading = state->playback()->isFading();
                state->playback()->manualNext();
                // The new step may already be fading in its own picture if its decode was quick.
                completedAtOnce
                    = state->playback()->currentSlide() == fading && state->playback()->nextSlide() != fading;
                done = true;
            });
        });
        state->playback()->manualNext();
        QTRY_VERIFY(done);
        QVERIFY(wasFading);
        QVERIFY(completedAtOnce);
        QTRY_VERIFY(state->playback()->currentSlide() != fading && settled(*state));
        QCOMPARE(SlideItem::liveCount(), 1);
    }

    void nextDuringAutomaticFade()
    {
        auto state = playing(1, 5000); // due after 200 ms, fades for 5 s
        QVERIFY(state);
        QTRY_VERIFY(state->playback()->nextSlide() && state->playback()->isFading());
        SlideItem* automatic = state->playback()->nextSlide();
        state->playback()->manualNext();
        QCOMPARE(state->playback()->currentSlide(), automatic); // the manual one then fades in over it
        QTRY_VERIFY(state->playback()->currentSlide() != automatic);
    }

    void pauseDuringFadeAndResume()
    {
        auto state = playing(1, 5000);
        QVERIFY(state);
        SlideItem* current = state->playback()->currentSlide();
        QTRY_VERIFY(state->playback()->nextSlide() && state->playback()->isFading());
        state->playback()->togglePlayPause();
        QVERIFY(state->playback()->isPaused());
        QVERIFY(!state->playback()->nextSlide());
        QCOMPARE(state->playback()->currentSlide(), current);
        QCOMPARE(state->playback()->fadeOpacity(), 0.0);
        QVERIFY(!current->controller->isAnimating());
        const double frozen = current->controller->value();
        QTest::qWait(100);
        QCOMPARE(current->controller->value(), frozen);
        QCOMPARE(SlideItem::liveCount(), 1);

        state->playback()->togglePlayPause();
        QVERIFY(!state->playback()->isPaused());
        QVERIFY(current->controller->isAnimating());
        QVERIFY(current->controller->value() >= frozen);
        QTRY_VERIFY(state->playback()->nextSlide()); // the next one comes after a full delay
    }

    void manualStepWhilePaused()
    {
        auto state = playing(1, 200);
        QVERIFY(state);
        state->playback()->togglePlayPause();
        SlideItem* before = state->playback()->currentSlide();
        state->playback()->manualNext();
        QTRY_VERIFY(state->playback()->currentSlide() != before && settled(*state));
        SlideItem* still = state->playback()->currentSlide();
        QVERIFY(state->playback()->isPaused());
        QCOMPARE(still->controller->value(), 0.0);
        QVERIFY(!still->controller->isAnimating());
        QTest::qWait(1500); // longer than a whole slide: nothing is scheduled
        QCOMPARE(state->playback()->currentSlide(), still);
    }

    void playlistEmptiedWhileTransitionPending()
    {
        auto state = playing(1, 200);
        QVERIFY(state);
        SlideItem* shown = state->playback()->currentSlide();
        const int* fadeIns = countFadeIns(*state);
        state->curation()->toggleFavoritesOnly(); // nothing is liked: the playlist empties
        QTRY_COMPARE(state->playback()->playlistLength(), 0);
        QTest::qWait(1500); // past the pending transition
        QCOMPARE(*fadeIns, 0);
        QCOMPARE(state->playback()->currentSlide(), shown);
    }

    void screenEndsDuringPreparation()
    {
        auto state = playing(60, 200);
        QVERIFY(state);
        state->playback()->manualNext();
        state.reset(); // the step is decoding; it finds the screen gone and drops its slide
        QTRY_COMPARE(SlideItem::liveCount(), 0);
    }

    void screenEndsDuringFade()
    {
        auto state = playing(1, 5000);
        QVERIFY(state);
        QTRY_VERIFY(state->playback()->nextSlide() && state->playback()->isFading());
        state.reset();
        QCOMPARE(SlideItem::liveCount(), 0);
    }

    void reloadDropsBothSlides()
    {
        auto state = playing(1, 5000);
        QVERIFY(state);
        QTRY_VERIFY(state->playback()->nextSlide());
        QVERIFY(!state->reload()->isLoading());
        // The listing may be done before run() returns, and the first picture on its way already.
        QSignalSpy loading(state->reload(), &ReloadState::isLoadingChanged);
        state->reload()->run();
        QVERIFY(!state->playback()->currentSlide() && !state->playback()->nextSlide());
        QVERIFY(!loading.isEmpty());
        QTRY_COMPARE(state->reload()->runningReloads(), 0);
        QVERIFY(state->playback()->currentSlide());
    }

    // The desktop may blank the screen whenever no picture plays in view.
    void keepsTheScreenAwakeOnlyWhilePlaying()
    {
        auto state = playing(1, 200);
        QVERIFY(state);
        QVERIFY(state->keepsScreenAwake());
        QSignalSpy changes(state.get(), &SlideShowScreenState::keepsScreenAwakeChanged);

        state->playback()->togglePlayPause();
        QVERIFY(!state->keepsScreenAwake());
        state->playback()->togglePlayPause();
        QVERIFY(state->keepsScreenAwake());

        state->openSettings();
        QVERIFY(!state->keepsScreenAwake());
        state->settingsClosed();
        QVERIFY(state->keepsScreenAwake());
        QCOMPARE(changes.size(), 4);

        fx->settings->edit([&](SettingsValues& v) { v.localFolders.clear(); });
        QVERIFY(reloadAndWait(*state));
        QCOMPARE(state->playback()->playlistLength(), 0);
        QVERIFY(!state->keepsScreenAwake());
    }

    // The quiet hours pause playback and let the screen blank; a key wakes it for five minutes and does
    // nothing else; at their end playback goes on with the next picture, unless the viewer had paused it.
    // The clock is the test's, and the state's timer is stood in for by calling what it calls.
    void quietHours_data()
    {
        QTest::addColumn<bool>("pausedBefore");
        QTest::newRow("playing") << false;
        QTest::newRow("paused by the viewer") << true;
    }

    void quietHours()
    {
        QFETCH(bool, pausedBefore);
        auto state = playing(60, 200);
        QVERIFY(state);
        QuietHoursState* quiet = state->quiet();
        // The night the clocks go forward: 23:00 CET to 07:00 CEST is seven hours.
        const QTimeZone zone("Europe/Budapest");
        QDateTime now(QDate(2026, 3, 28), QTime(22, 59), zone);
        quiet->setClock([&now] { return now; });
        fx->settings->setQuietHoursStart(23 * 60);
        fx->settings->setQuietHoursEnd(7 * 60);
        QVERIFY(!quiet->isQuiet());
        QCOMPARE(quiet->nextCheck(), QDateTime(QDate(2026, 3, 28), QTime(23, 0), zone));
        if (pausedBefore)
            state->playback()->togglePlayPause();
        QCOMPARE(state->keepsScreenAwake(), !pausedBefore);
        SlideItem* shown = state->playback()->currentSlide();

        now = quiet->nextCheck();
        quiet->_reevaluate();
        QVERIFY(quiet->isQuiet());
        QVERIFY(state->playback()->isPaused());
        QVERIFY(!shown->controller->isAnimating());
        QVERIFY(!state->keepsScreenAwake());
        QCOMPARE(now.msecsTo(quiet->nextCheck()), qint64(7) * 3600 * 1000);

        // A key wakes it, and does nothing else: no ban.
        now = now.addSecs(3600);
        QVERIFY(state->handleKey(Qt::Key_B, 0, false, false));
        QVERIFY(!quiet->isQuiet());
        QVERIFY(fx->settings->curation().bannedImages().empty());
        QCOMPARE(quiet->nextCheck(), now.addSecs(qint64(5) * 60));
        QCOMPARE(state->playback()->isPaused(), pausedBefore);
        QCOMPARE(state->keepsScreenAwake(), !pausedBefore);
        if (!pausedBefore)
            QTRY_VERIFY(state->playback()->currentSlide() != shown && settled(*state));
        shown = state->playback()->currentSlide();

        // Five minutes on, still within the span: quiet again.
        now = quiet->nextCheck();
        quiet->_reevaluate();
        QVERIFY(quiet->isQuiet());
        QVERIFY(state->playback()->isPaused());
        QVERIFY(!state->keepsScreenAwake());

        // The end time: the next picture, or the viewer's pause kept.
        now = quiet->nextCheck();
        QCOMPARE(now, QDateTime(QDate(2026, 3, 29), QTime(7, 0), zone));
        quiet->_reevaluate();
        QVERIFY(!quiet->isQuiet());
        QCOMPARE(state->playback()->isPaused(), pausedBefore);
        if (!pausedBefore) {
            QTRY_VERIFY(state->playback()->currentSlide() != shown && settled(*state));
            QVERIFY(state->playback()->currentSlide()->controller->isAnimating());
            QVERIFY(state->keepsScreenAwake());
        } else {
            QCOMPARE(state->playback()->currentSlide(), shown);
        }
        QCOMPARE(quiet->nextCheck(), QDateTime(QDate(2026, 3, 29), QTime(23, 0), zone));
    }

    // Every wheel step pauses; the view hears of the pause once, and of the picture's move once per step.
    void aPauseIsAnnouncedOnce()
    {
        auto state = playing(60, 200);
        QVERIFY(state);
        QSignalSpy pauses(state->playback(), &PlaybackState::isPausedChanged);
        QSignalSpy slides(state->playback(), &PlaybackState::currentSlideChanged);
        for (int step = 0; step < 3; ++step)
            state->viewer()->scroll(QPointF(400, 300), -120.0, QSizeF(800, 600));
        QCOMPARE(pauses.count(), 1);
        QCOMPARE(slides.count(), 0);
        state->viewer()->resetPanAndZoom(true);
        QCOMPARE(pauses.count(), 2);
        QVERIFY(!state->playback()->isPaused());
    }

    // The ease-in-out sine curve, the cubic Bézier through (0.445, 0.05) and (0.55, 0.95), solved here on
    // its own so the test does not share the code it checks.
    static double easedSine(double x)
    {
        const auto bezier = [](double t, double p1, double p2) {
            const double u = 1 - t;
            return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
        };
        double lo = 0, hi = 1;
        for (int i = 0; i < 60; ++i) {
            const double mid = (lo + hi) / 2;
            (bezier(mid, 0.445, 0.55) < x ? lo : hi) = mid;
        }
        return bezier((lo + hi) / 2, 0.05, 0.95);
    }

    void fadeCurveIsTheEasedSine_data()
    {
        QTest::addColumn<double>("x");
        for (const double x : {0.1, 0.2, 0.3, 0.5, 0.7, 0.8, 0.9})
            QTest::addRow("%.1f", x) << x;
    }

    // Other ease-in-out curves differ from it by 0.01 to 0.03 at these points.
    void fadeCurveIsTheEasedSine()
    {
        QFETCH(double, x);
        QVERIFY2(std::abs(PlaybackState::fadeCurve(x) - easedSine(x)) < 0.002,
            qPrintable(QString::number(PlaybackState::fadeCurve(x))));
        QCOMPARE(PlaybackState::fadeCurve(0.0), 0.0);
        QCOMPARE(PlaybackState::fadeCurve(1.0), 1.0);
    }

    void fadeRunsOnTheCurve()
    {
        // The incoming slide's motion and the fade start together and both run linearly on the same clock,
        // so the slide's progress tells how far the fade is. Both are read once the frame's tick is over.
        auto state = playing(1, 2000);
        QVERIFY(state);
        QCOMPARE(state->playback()->fadeOpacity(), 0.0);
        int early = 0, middle = 0, late = 0;
        double worst = 0;
        const auto sample = [&] {
            const SlideItem* incoming = state->playback()->nextSlide();
            if (!incoming || !state->playback()->isFading())
                return;
            const double linear = incoming->progress() * incoming->controller->duration() / 2000.0;
            if (linear <= 0.02 || linear >= 0.98)
                return;
            worst = std::max(worst, std::abs(state->playback()->fadeOpacity() - easedSine(linear)));
            (linear < 0.35 ? early : linear < 0.65 ? middle : late) += 1;
        };
        QObject::connect(state->playback(), &PlaybackState::fadeOpacityChanged, state.get(),
            [&] { QTimer::singleShot(0, state.get(), sample); });
        QTRY_VERIFY_WITH_TIMEOUT(early > 0 && middle > 0 && late > 0, 10000);
        QVERIFY2(worst < 0.05, qPrintable(QString::number(worst)));
    }
};

QTEST_MAIN(TestPlayback)
#include "tst_playback.moc"
