#include "screens/slideshow/ViewerState.h"
#include "screens/slideshow/ViewerZoom.h"
#include "SlideshowFixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace glimmora;
using namespace glimmora::test;

class TestZoomPan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wheel_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("pan");
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<double>("deltaY");
        QTest::addColumn<double>("expectedZoom");
        QTest::addColumn<QPointF>("expectedPan");
        QTest::addColumn<int>("percent");

        const QPointF centre(400, 300);
        QTest::newRow("one step up shows 114 %")
            << 1.0 << QPointF() << centre << -120.0 << 1.15 << QPointF() << 114;
        QTest::newRow("one step down from 1.15 snaps to 1.0")
            << 1.15 << QPointF(30, 20) << QPointF(0, 0) << 120.0 << 1.0 << QPointF() << 100;
        QTest::newRow("down at 1.0 stays") << 1.0 << QPointF() << centre << 120.0 << 1.0 << QPointF() << 100;
        QTest::newRow("horizontal scroll counts as away")
            << 2.0 << QPointF() << centre << 0.0 << 2.0 * 0.8695652173913044 << QPointF() << 173;
        QTest::newRow("stops at 10") << 9.5 << QPointF() << centre << -1.0 << 10.0 << QPointF() << 1000;
        QTest::newRow("at a corner the point under the pointer stays")
            << 1.0 << QPointF() << QPointF(0, 0) << -1.0 << 1.15 << QPointF(-400 * -0.15, -300 * -0.15)
            << 114;
    }

    void wheel()
    {
        QFETCH(double, zoom);
        QFETCH(QPointF, pan);
        QFETCH(QPointF, pointer);
        QFETCH(double, deltaY);
        QFETCH(double, expectedZoom);
        QFETCH(QPointF, expectedPan);
        QFETCH(int, percent);

        const ViewerZoom next = ViewerZoom {zoom, pan}.wheel(pointer, deltaY, QSizeF(800, 600));
        QCOMPARE(next.scale, expectedZoom);
        QVERIFY2(std::abs(next.pan.x() - expectedPan.x()) < 1e-9
                && std::abs(next.pan.y() - expectedPan.y()) < 1e-9,
            qPrintable(QStringLiteral("%1,%2").arg(next.pan.x()).arg(next.pan.y())));
        QCOMPARE(ViewerState::zoomPercentOf(next.scale), percent);
    }

    void everyScrollPauses()
    {
        SlideshowFixture fx;
        auto state = fx.makeState();
        state->viewer()->scroll(
            QPointF(400, 300), 120.0, QSizeF(800, 600)); // away at 1.0: no zoom, still a pause
        QCOMPARE(state->viewer()->zoomScale(), 1.0);
        QVERIFY(state->playback()->isPaused());
        state->viewer()->scroll(QPointF(0, 0), -1.0, QSizeF(800, 600));
        QCOMPARE(state->viewer()->zoomScale(), 1.15);
        QCOMPARE(state->viewer()->panOffset(), QPointF(-400 * -0.15, -300 * -0.15));
    }

    void dragThresholdAndTap_data()
    {
        QTest::addColumn<QPointF>("move");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<bool>("drags");
        QTest::newRow("3 px: no drag") << QPointF(3, 0) << int(Qt::LeftButton) << false;
        QTest::newRow("5 px: drag") << QPointF(3, 4.01) << int(Qt::LeftButton) << true;
        QTest::newRow("primary and secondary together")
            << QPointF(50, 0) << int(Qt::LeftButton | Qt::RightButton) << false;
    }

    void dragThresholdAndTap()
    {
        QFETCH(QPointF, move);
        QFETCH(int, buttons);
        QFETCH(bool, drags);
        SlideshowFixture fx;
        auto state = fx.makeState();
        const QPointF start(100, 100);
        state->viewer()->pointerDown(start, buttons);
        state->viewer()->pointerMove(start + move, buttons);
        QCOMPARE(state->viewer()->isDragging(), drags);
        QCOMPARE(state->playback()->isPaused(), drags);
        QCOMPARE(state->viewer()->panOffset(), drags ? move : QPointF());
        QCOMPARE(state->viewer()->zoomedOrPanned(), drags); // panned at zoom 1.0 counts
        state->viewer()->pointerUp(start + move);
        QVERIFY(!state->viewer()->isDragging());
        state->viewer()->tap();
        QCOMPARE(state->showControls(), drags); // the tap that ends a drag is swallowed
        state->viewer()->tap();
        QCOMPARE(state->showControls(), !drags);
    }

    void doubleTapZoomsAndResets()
    {
        SlideshowFixture fx;
        auto state = fx.makeState();
        state->viewer()->doubleTap();
        QVERIFY(state->playback()->isPaused());
        QCOMPARE(state->viewer()->zoomScale(), 2.5);
        QCOMPARE(state->viewer()->panOffset(), QPointF());
        QVERIFY(state->viewer()->zoomedOrPanned());
        state->viewer()->doubleTap();
        QCOMPARE(state->viewer()->zoomScale(), 1.0);
        QVERIFY(!state->playback()->isPaused());
        QVERIFY(!state->viewer()->zoomedOrPanned());
    }

    // The view redraws on every change signal: a value set again, or a pan inside the zoomed state, must
    // not announce what did not change.
    void changesAreAnnouncedOnce_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("pan");
        QTest::addColumn<int>("zoomChanges");
        QTest::addColumn<int>("panChanges");
        QTest::addColumn<int>("zoomedOrPannedChanges");
        QTest::newRow("the same again: nothing") << 1.0 << QPointF() << 0 << 0 << 0;
        QTest::newRow("zoom within not zoomed") << 1.04 << QPointF() << 1 << 0 << 0;
        QTest::newRow("zoomed") << 2.0 << QPointF() << 1 << 0 << 1;
        QTest::newRow("panned") << 1.0 << QPointF(5, 0) << 0 << 1 << 1;
        QTest::newRow("zoomed and panned at once") << 2.0 << QPointF(5, 0) << 1 << 1 << 1;
    }

    void changesAreAnnouncedOnce()
    {
        QFETCH(double, zoom);
        QFETCH(QPointF, pan);
        QFETCH(int, zoomChanges);
        QFETCH(int, panChanges);
        QFETCH(int, zoomedOrPannedChanges);
        ViewerState viewer;
        QSignalSpy zoomSpy(&viewer, &ViewerState::zoomScaleChanged);
        QSignalSpy panSpy(&viewer, &ViewerState::panOffsetChanged);
        QSignalSpy restSpy(&viewer, &ViewerState::zoomedOrPannedChanged);
        QSignalSpy pauses(&viewer, &ViewerState::pauseRequested);
        viewer.setZoomAndPan(zoom, pan);
        viewer.setZoomAndPan(zoom, pan);
        QCOMPARE(zoomSpy.count(), zoomChanges);
        QCOMPARE(panSpy.count(), panChanges);
        QCOMPARE(restSpy.count(), zoomedOrPannedChanges);
        QCOMPARE(pauses.count(), 0); // setting a zoom is no gesture
        QCOMPARE(viewer.zoomedOrPanned(), zoomedOrPannedChanges == 1);
    }

    // Gestures ask playback to pause or resume; the viewer alone holds no playback.
    void gesturesAskPlayback()
    {
        ViewerState viewer;
        QSignalSpy pauses(&viewer, &ViewerState::pauseRequested);
        QSignalSpy resumes(&viewer, &ViewerState::resumeRequested);
        QSignalSpy taps(&viewer, &ViewerState::tapped);
        viewer.doubleTap();
        QCOMPARE(pauses.count(), 1);
        viewer.doubleTap();
        QCOMPARE(resumes.count(), 1);
        viewer.pointerDown(QPointF(10, 10), Qt::LeftButton);
        viewer.pointerMove(QPointF(30, 10), Qt::LeftButton);
        QCOMPARE(pauses.count(), 2);
        viewer.pointerUp(QPointF(30, 10));
        viewer.tap();
        QCOMPARE(taps.count(), 0); // the release that ended the drag
        viewer.tap();
        QCOMPARE(taps.count(), 1);
        viewer.resetPanAndZoom(false);
        QCOMPARE(resumes.count(), 1);
        QVERIFY(!viewer.zoomedOrPanned());
    }

    void zoomedMeansAbove105()
    {
        QVERIFY(!ViewerZoom::isZoomed(1.05));
        QVERIFY(ViewerZoom::isZoomed(1.0500001));
    }
};

QTEST_MAIN(TestZoomPan)
#include "tst_zoompan.moc"
