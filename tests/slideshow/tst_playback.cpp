#include "SlideshowFixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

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
        if (!reloadAndWait(*state) || !state->currentSlide())
            return nullptr;
        return state;
    }

    static bool settled(const SlideShowScreenState& state) { return !state.nextSlide() && !state.isFading(); }

    // Counts the slides that started fading in.
    static int* countFadeIns(SlideShowScreenState& state)
    {
        auto* count = new int(0);
        QObject::connect(&state, &SlideShowScreenState::nextSlideChanged, &state, [&state, count] {
            if (state.nextSlide())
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
        QVERIFY(state->currentSlide()->controller->isAnimating());
        const int* fadeIns = countFadeIns(*state);
        QTRY_VERIFY_WITH_TIMEOUT(*fadeIns >= 2 && settled(*state), 20000);
        QCOMPARE(state->zoomScale(), 1.0);
        QVERIFY(SlideItem::liveCount() <= 2);
    }

    void twoQuickNextsWhilePreparing()
    {
        auto state = playing(60, 200);
        QVERIFY(state);
        SlideItem* first = state->currentSlide();
        const int* fadeIns = countFadeIns(*state);
        state->manualNext();
        state->manualNext(); // the first step is still decoding its picture
        QTRY_VERIFY(state->currentSlide() != first && settled(*state));
        QTRY_COMPARE(SlideItem::liveCount(), 1);
        QCOMPARE(*fadeIns, 1); // the overtaken step never showed its picture
        QVERIFY(!state->isPaused());
    }

    void secondNextDuringFadeCompletesIt()
    {
        auto state = playing(60, 5000); // manual fades last 350 ms
        QVERIFY(state);
        SlideItem* fading = nullptr;
        bool wasFading = false;
        bool completedAtOnce = false;
        bool done = false;
        connect(state.get(), &SlideShowScreenState::nextSlideChanged, state.get(), [&] {
            if (fading || !state->nextSlide())
                return;
            fading = state->nextSlide();
            QTimer::singleShot(0, state.get(), [&] {
                wasFading = state->isFading();
                state->manualNext();
                // The new step may already be fading in its own picture if its decode was quick.
                completedAtOnce = state->currentSlide() == fading && state->nextSlide() != fading;
                done = true;
            });
        });
        state->manualNext();
        QTRY_VERIFY(done);
        QVERIFY(wasFading);
        QVERIFY(completedAtOnce);
        QTRY_VERIFY(state->currentSlide() != fading && settled(*state));
        QCOMPARE(SlideItem::liveCount(), 1);
    }

    void nextDuringAutomaticFade()
    {
        auto state = playing(1, 5000); // due after 200 ms, fades for 5 s
        QVERIFY(state);
        QTRY_VERIFY(state->nextSlide() && state->isFading());
        SlideItem* automatic = state->nextSlide();
        state->manualNext();
        QCOMPARE(state->currentSlide(), automatic); // the manual one then fades in over it
        QTRY_VERIFY(state->currentSlide() != automatic);
    }

    void pauseDuringFadeAndResume()
    {
        auto state = playing(1, 5000);
        QVERIFY(state);
        SlideItem* current = state->currentSlide();
        QTRY_VERIFY(state->nextSlide() && state->isFading());
        state->togglePlayPause();
        QVERIFY(state->isPaused());
        QVERIFY(!state->nextSlide());
        QCOMPARE(state->currentSlide(), current);
        QCOMPARE(state->fadeOpacity(), 0.0);
        QVERIFY(!current->controller->isAnimating());
        const double frozen = current->controller->value();
        QTest::qWait(100);
        QCOMPARE(current->controller->value(), frozen);
        QCOMPARE(SlideItem::liveCount(), 1);

        state->togglePlayPause();
        QVERIFY(!state->isPaused());
        QVERIFY(current->controller->isAnimating());
        QVERIFY(current->controller->value() >= frozen);
        QTRY_VERIFY(state->nextSlide()); // the next one comes after a full delay
    }

    void manualStepWhilePaused()
    {
        auto state = playing(1, 200);
        QVERIFY(state);
        state->togglePlayPause();
        SlideItem* before = state->currentSlide();
        state->manualNext();
        QTRY_VERIFY(state->currentSlide() != before && settled(*state));
        SlideItem* still = state->currentSlide();
        QVERIFY(state->isPaused());
        QCOMPARE(still->controller->value(), 0.0);
        QVERIFY(!still->controller->isAnimating());
        QTest::qWait(1500); // longer than a whole slide: nothing is scheduled
        QCOMPARE(state->currentSlide(), still);
    }

    void playlistEmptiedWhileTransitionPending()
    {
        auto state = playing(1, 200);
        QVERIFY(state);
        SlideItem* shown = state->currentSlide();
        const int* fadeIns = countFadeIns(*state);
        state->toggleFavoritesOnly(); // nothing is liked: the playlist empties
        QTRY_COMPARE(state->playlistLength(), 0);
        QTest::qWait(1500); // past the pending transition
        QCOMPARE(*fadeIns, 0);
        QCOMPARE(state->currentSlide(), shown);
    }

    void screenEndsDuringPreparation()
    {
        auto state = playing(60, 200);
        QVERIFY(state);
        state->manualNext();
        state.reset(); // the step is decoding; it finds the screen gone and drops its slide
        QTRY_COMPARE(SlideItem::liveCount(), 0);
    }

    void screenEndsDuringFade()
    {
        auto state = playing(1, 5000);
        QVERIFY(state);
        QTRY_VERIFY(state->nextSlide() && state->isFading());
        state.reset();
        QCOMPARE(SlideItem::liveCount(), 0);
    }

    void reloadDropsBothSlides()
    {
        auto state = playing(1, 5000);
        QVERIFY(state);
        QTRY_VERIFY(state->nextSlide());
        state->reload();
        QVERIFY(!state->currentSlide() && !state->nextSlide());
        QVERIFY(state->isLoading());
        QTRY_COMPARE(state->runningReloads(), 0);
        QVERIFY(state->currentSlide());
    }

    // The desktop may blank the screen whenever no picture plays in view.
    void keepsTheScreenAwakeOnlyWhilePlaying()
    {
        auto state = playing(1, 200);
        QVERIFY(state);
        QVERIFY(state->keepsScreenAwake());
        QSignalSpy changes(state.get(), &SlideShowScreenState::keepsScreenAwakeChanged);

        state->togglePlayPause();
        QVERIFY(!state->keepsScreenAwake());
        state->togglePlayPause();
        QVERIFY(state->keepsScreenAwake());

        state->openSettings();
        QVERIFY(!state->keepsScreenAwake());
        state->settingsClosed();
        QVERIFY(state->keepsScreenAwake());
        QCOMPARE(changes.size(), 4);

        fx->settings->edit([&](SettingsValues& v) { v.localFolders.clear(); });
        QVERIFY(reloadAndWait(*state));
        QCOMPARE(state->playlistLength(), 0);
        QVERIFY(!state->keepsScreenAwake());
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
        QVERIFY2(std::abs(SlideShowScreenState::fadeCurve(x) - easedSine(x)) < 0.002,
            qPrintable(QString::number(SlideShowScreenState::fadeCurve(x))));
        QCOMPARE(SlideShowScreenState::fadeCurve(0.0), 0.0);
        QCOMPARE(SlideShowScreenState::fadeCurve(1.0), 1.0);
    }

    void fadeRunsOnTheCurve()
    {
        // The incoming slide's motion and the fade start together and both run linearly on the same clock,
        // so the slide's progress tells how far the fade is. Both are read once the frame's tick is over.
        auto state = playing(1, 2000);
        QVERIFY(state);
        QCOMPARE(state->fadeOpacity(), 0.0);
        int early = 0, middle = 0, late = 0;
        double worst = 0;
        const auto sample = [&] {
            const SlideItem* incoming = state->nextSlide();
            if (!incoming || !state->isFading())
                return;
            const double linear = incoming->progress() * incoming->controller->duration() / 2000.0;
            if (linear <= 0.02 || linear >= 0.98)
                return;
            worst = std::max(worst, std::abs(state->fadeOpacity() - easedSine(linear)));
            (linear < 0.35 ? early : linear < 0.65 ? middle : late) += 1;
        };
        QObject::connect(state.get(), &SlideShowScreenState::fadeOpacityChanged, state.get(),
            [&] { QTimer::singleShot(0, state.get(), sample); });
        QTRY_VERIFY_WITH_TIMEOUT(early > 0 && middle > 0 && late > 0, 10000);
        QVERIFY2(worst < 0.05, qPrintable(QString::number(worst)));
    }
};

QTEST_MAIN(TestPlayback)
#include "tst_playback.moc"
