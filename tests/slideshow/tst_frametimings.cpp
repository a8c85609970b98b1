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
        QTest::addColumn<bool>("adaptive");
        QTest::addColumn<double>("factor");
        QTest::addColumn<bool>("stuttering");
        QTest::addColumn<int>("slowCount");

        QTest::newRow("19 frames change nothing") << Batches{frames(19, 40)} << true << 1.0 << false << 19;
        QTest::newRow("45 fast then 9 slow") << Batches{frames(45, 16), frames(9, 40)} << true << 0.976 << true << 9;
        QTest::newRow("8 slow of 45 is no stutter")
            << Batches{frames(37, 16) + frames(8, 40)} << true << 1.0 << false << 8;
        QTest::newRow("exactly 30 ms is not slow") << Batches{frames(45, 30)} << true << 1.0 << false << 0;
        QTest::newRow("half slow aims at a quarter")
            << Batches{frames(22, 16) + frames(23, 40)} << true << 0.92 + 0.25 * 0.08 << true << 23;
        QTest::newRow("smoothing once per batch, not per frame")
            << Batches{frames(20, 40), frames(20, 40)} << true << (0.92 + 0.02) * 0.92 + 0.02 << true << 40;
        QTest::newRow("switched off: ignored") << Batches{frames(45, 40)} << false << 1.0 << false << 0;
    }

    void decisions()
    {
        QFETCH(Batches, batches);
        QFETCH(bool, adaptive);
        QFETCH(double, factor);
        QFETCH(bool, stuttering);
        QFETCH(int, slowCount);

        SlideshowFixture fx;
        fx.settings->adaptivePerformance = adaptive;
        auto state = fx.makeState();
        QSignalSpy flips(state.get(), &SlideShowScreenState::isStutteringChanged);
        qint64 clock = 0;
        for (const QList<double>& batch : batches) {
            QList<FrameTiming> timings;
            for (double ms : batch) {
                timings.append(FrameTiming{clock, clock + qint64(ms * 1000)});
                clock += 16667;
            }
            state->_onFrameTimings(timings);
        }
        QVERIFY2(std::abs(state->motionSpeedFactor() - factor) < 1e-12,
                 qPrintable(QString::number(state->motionSpeedFactor(), 'g', 17)));
        QCOMPARE(state->isStuttering(), stuttering);
        QCOMPARE(flips.count(), stuttering ? 1 : 0); // redrawn only when the detection flips
        QCOMPARE(state->_slowFrameCount, slowCount);
        QVERIFY(state->_frameTimes.size() <= 45);
    }

    void windowDropsOldSlowFrames()
    {
        SlideshowFixture fx;
        auto state = fx.makeState();
        QList<FrameTiming> slow, fast;
        for (int i = 0; i < 45; ++i) {
            slow.append(FrameTiming{0, 40000});
            fast.append(FrameTiming{0, 10000});
        }
        state->_onFrameTimings(slow);
        QVERIFY(state->isStuttering());
        state->_onFrameTimings(fast);
        QCOMPARE(state->_slowFrameCount, 0);
        QVERIFY(!state->isStuttering());
        QVERIFY(state->motionSpeedFactor() < 1.0); // recovers gradually
    }
};

QTEST_MAIN(TestFrameTimings)
#include "tst_frametimings.moc"
