/*
 * Feeds made-up frame times to the guard that detects stutter and slows motion, first directly and
 * then through the slideshow screen. The direct tests pass whole batches to one guard and read its
 * factor, stutter flag and slow count afterwards. The last test emits timings from a source the
 * screen listens to and checks what reaches its playback state.
 */
#include "screens/slideshow/FrameRateGuard.h"
#include "SlideshowFixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace glimmora;
using namespace glimmora::test;

using Batches = QList<QList<double>>;

class TestFrameTimings : public QObject
{
    Q_OBJECT

    static QList<double> frames(int count, double ms) { return QList<double>(count, ms); }

private Q_SLOTS:
    void decisions_data()
    {
        QTest::addColumn<Batches>("batches");
        QTest::addColumn<double>("factor");
        QTest::addColumn<bool>("stuttering");
        QTest::addColumn<int>("slowCount");

        QTest::newRow("19 frames change nothing") << Batches {frames(19, 40)} << 1.0 << false << 19;
        // The newest 45 frames hold 9 slow ones, a share of 0.2, which is enough for stutter; the
        // next row has 8 of 45 and is not. The factor moves 0.08 of the way to its target: 0.92 +
        // 0.08 * 0.7 = 0.976.
        QTest::newRow("45 fast then 9 slow") << Batches {frames(45, 16), frames(9, 40)} << 0.976 << true << 9;
        QTest::newRow("8 slow of 45 is no stutter")
            << Batches {frames(37, 16) + frames(8, 40)} << 1.0 << false << 8;
        QTest::newRow("exactly 30 ms is not slow") << Batches {frames(45, 30)} << 1.0 << false << 0;
        QTest::newRow("half slow aims at a quarter")
            << Batches {frames(22, 16) + frames(23, 40)} << 0.92 + 0.25 * 0.08 << true << 23;
        // The factor is 0.94 after one batch and 0.94 * 0.92 + 0.02 = 0.8848 after two; a step per
        // frame would land lower.
        QTest::newRow("smoothing once per batch, not per frame")
            << Batches {frames(20, 40), frames(20, 40)} << (0.92 + 0.02) * 0.92 + 0.02 << true << 40;
    }

    void decisions()
    {
        QFETCH(Batches, batches);
        QFETCH(double, factor);
        QFETCH(bool, stuttering);
        QFETCH(int, slowCount);

        FrameRateGuard guard;
        for (const QList<double>& batch : batches)
            guard.addFrames(batch);
        QVERIFY2(std::abs(guard.speedFactor() - factor) < 1e-12,
            qPrintable(QString::number(guard.speedFactor(), 'g', 17)));
        QCOMPARE(guard.isStuttering(), stuttering);
        QCOMPARE(guard.slowFrameCount(), slowCount);
        QVERIFY(guard.frameCount() <= FrameRateGuard::kWindow);
    }

    void windowDropsOldSlowFrames()
    {
        FrameRateGuard guard;
        guard.addFrames(frames(45, 40));
        QVERIFY(guard.isStuttering());
        // These 45 frames push every slow one out, so count and flag clear at once while the
        // factor lags behind.
        guard.addFrames(frames(45, 10));
        QCOMPARE(guard.slowFrameCount(), 0);
        QVERIFY(!guard.isStuttering());
        QVERIFY(guard.speedFactor() < 1.0); // recovers gradually
    }

    // The screen: timings arrive from its frame-timing source; the view is told of stutter only when it
    // flips.
    void screenFollowsTheGuard_data()
    {
        QTest::addColumn<bool>("adaptive");
        QTest::newRow("switched on") << true;
        QTest::newRow("switched off: ignored") << false;
    }

    void screenFollowsTheGuard()
    {
        QFETCH(bool, adaptive);
        SlideshowFixture fx;
        fx.settings->setAdaptivePerformance(adaptive);
        FrameTimingSource source;
        auto state = fx.makeState();
        state->setFrameTimingSource(&source);
        state->componentComplete();
        QSignalSpy flips(state->playback(), &PlaybackState::isStutteringChanged);
        QList<FrameTiming> slow;
        for (int i = 0; i < 45; ++i)
            slow.append(FrameTiming {i * 16667, i * 16667 + 40000});
        // Sent twice on purpose: the first list flips the flag, the second finds it already set
        // and must not signal again.
        Q_EMIT source.framesTimed(slow);
        Q_EMIT source.framesTimed(slow);
        QCOMPARE(state->playback()->isStuttering(), adaptive);
        QCOMPARE(flips.count(), adaptive ? 1 : 0);
        QCOMPARE(state->playback()->motionSpeedFactor() < 1.0, adaptive);
        // Lets the reload work drain before the state, the source and the fixture go out of scope.
        QTRY_COMPARE(state->reload()->runningReloads(), 0);
    }
};

QTEST_MAIN(TestFrameTimings)
#include "tst_frametimings.moc"
