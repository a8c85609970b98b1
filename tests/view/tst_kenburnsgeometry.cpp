#include "screens/slideshow/KenBurnsGeometry.h"

#include <QTest>

using namespace glimmora;

Q_DECLARE_METATYPE(glimmora::KenBurnsConfig)

namespace {

QPointF map(const QMatrix4x4& m, QPointF p)
{
    return m.map(p);
}

bool near(QPointF a, QPointF b)
{
    return QLineF(a, b).length() < 0.01;
}

} // namespace

class TestKenBurnsGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void coverFit_data()
    {
        QTest::addColumn<QSizeF>("viewport");
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<QRectF>("rect");

        QTest::newRow("wider picture: height fills, sides cut")
            << QSizeF(1920, 1080) << QSizeF(4000, 1000) << QRectF(-1200, 0, 4320, 1080);
        QTest::newRow("taller picture: width fills")
            << QSizeF(1920, 1080) << QSizeF(1000, 1000) << QRectF(0, -420, 1920, 1920);
        QTest::newRow("small picture is enlarged to cover")
            << QSizeF(800, 600) << QSizeF(80, 60) << QRectF(0, 0, 800, 600);
        QTest::newRow("empty picture") << QSizeF(800, 600) << QSizeF(0, 0) << QRectF(0, 0, 800, 600);
    }

    void coverFit()
    {
        QFETCH(QSizeF, viewport);
        QFETCH(QSizeF, picture);
        QFETCH(QRectF, rect);
        QCOMPARE(coverRect(viewport, picture), rect);
    }

    void motion_data()
    {
        QTest::addColumn<KenBurnsConfig>("config");
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QPointF>("alignment");
        QTest::addColumn<double>("scale");

        const KenBurnsConfig in {QPointF(-1, -1), QPointF(1, 1), 1.05, 1.35};
        const KenBurnsConfig out {QPointF(0, 1), QPointF(0.5, -0.5), 1.35, 1.05};
        QTest::newRow("start") << in << 0.0 << 1.0 << QPointF(-1, -1) << 1.05;
        QTest::newRow("middle") << in << 0.5 << 1.0 << QPointF(0, 0) << 1.2;
        QTest::newRow("end") << in << 1.0 << 1.0 << QPointF(1, 1) << 1.35;
        QTest::newRow("zooming out") << out << 1.0 << 1.0 << QPointF(0.5, -0.5) << 1.05;
        QTest::newRow("half speed covers half the path") << in << 1.0 << 0.5 << QPointF(0, 0) << 1.2;
        QTest::newRow("quarter speed") << in << 0.8 << 0.25 << QPointF(-0.6, -0.6) << 1.11;
    }

    void motion()
    {
        QFETCH(KenBurnsConfig, config);
        QFETCH(double, t);
        QFETCH(double, speed);
        QFETCH(QPointF, alignment);
        QFETCH(double, scale);

        const auto f = kenBurnsFrame(config, t, speed, QSizeF(1000, 500), QSizeF(2000, 1000), 1.0, {});
        QVERIFY(near(f.alignment, alignment));
        QVERIFY(qAbs(f.scale - scale) < 1e-9);
        // The alignment point stays where it is while the picture scales about it.
        const QPointF anchor((1 + alignment.x()) / 2 * 1000, (1 + alignment.y()) / 2 * 500);
        QVERIFY(near(map(f.transform, anchor), anchor));
        const QPointF away = anchor + QPointF(100, 50);
        QVERIFY(near(map(f.transform, away), anchor + QPointF(100, 50) * scale));
    }

    void viewerZoomAndPan()
    {
        const KenBurnsConfig still {QPointF(0, 0), QPointF(0, 0), 1.0, 1.0};
        const QSizeF viewport(1000, 500);
        const QPointF centre(500, 250);

        // Zoom is about the centre; the pan then moves everything.
        auto f = kenBurnsFrame(still, 0, 1, viewport, viewport, 2.5, {});
        QVERIFY(near(map(f.transform, centre), centre));
        QVERIFY(near(map(f.transform, QPointF(0, 0)), QPointF(-750, -375)));
        f = kenBurnsFrame(still, 0, 1, viewport, viewport, 2.5, QPointF(30, -20));
        QVERIFY(near(map(f.transform, centre), centre + QPointF(30, -20)));

        // The wheel keeps the point under the pointer in place: pan' = pan * k + p * (1 - k), p from the
        // centre.
        const QPointF pointer(900, 100);
        const double old = 1.0;
        const double now = 1.15;
        const QPointF p = pointer - centre;
        const QPointF pan = QPointF() * (now / old) + p * (1 - now / old);
        const auto before = kenBurnsFrame(still, 0, 1, viewport, viewport, old, {});
        const auto after = kenBurnsFrame(still, 0, 1, viewport, viewport, now, pan);
        const QPointF pictureUnderPointer = before.transform.inverted().map(pointer);
        QVERIFY(near(after.transform.map(pictureUnderPointer), pointer));
    }

    void kenBurnsThenZoomOrder()
    {
        // Ken Burns about a corner, then the viewer zoom about the centre: the corner moves by the zoom only.
        const KenBurnsConfig corner {QPointF(-1, -1), QPointF(-1, -1), 1.3, 1.3};
        const auto f = kenBurnsFrame(corner, 0.3, 1, QSizeF(1000, 500), QSizeF(1000, 500), 2.0, {});
        QVERIFY(near(map(f.transform, QPointF(0, 0)), QPointF(-500, -250)));
    }
    // The one-pass cross-fade samples each picture through this matrix: the screen point where a picture
    // corner is drawn must read that corner of the texture.
    void textureCoordinatesFollowTheDrawnPicture()
    {
        const KenBurnsConfig config {QPointF(-0.4, 0.7), QPointF(0.9, -0.2), 1.1, 1.3};
        const auto f
            = kenBurnsFrame(config, 0.6, 0.8, QSizeF(1280, 720), QSizeF(2560, 1707), 1.7, QPointF(40, -25));
        const QMatrix4x4 toTexture = textureCoordinateMatrix(f);
        const QRectF r = f.pictureRect;
        const std::pair<QPointF, QPointF> corners[] = {{r.topLeft(), {0, 0}}, {r.topRight(), {1, 0}},
            {r.bottomLeft(), {0, 1}}, {r.bottomRight(), {1, 1}}, {r.center(), {0.5, 0.5}}};
        for (const auto& [picturePoint, texel] : corners) {
            const QPointF onScreen = f.transform.map(picturePoint);
            QVERIFY2(QLineF(toTexture.map(onScreen), texel).length() < 1e-4,
                qPrintable(QStringLiteral("%1,%2").arg(texel.x()).arg(texel.y())));
        }
    }

    void mipmapDecision_data()
    {
        QTest::addColumn<QSizeF>("viewport");
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<double>("smallestScale");
        QTest::addColumn<bool>("mipmaps");

        QTest::newRow("2560 wide on 1920x1080: shown at 0.79")
            << QSizeF(1920, 1080) << QSizeF(2560, 1707) << 1.05 << false;
        QTest::newRow("portrait on a landscape screen is enlarged")
            << QSizeF(1920, 1080) << QSizeF(1138, 1707) << 1.05 << false;
        QTest::newRow("small window: shown at 0.33")
            << QSizeF(800, 450) << QSizeF(2560, 1707) << 1.05 << true;
        QTest::newRow("exactly half is not below half")
            << QSizeF(1280, 720) << QSizeF(2560, 1440) << 1.0 << false;
        QTest::newRow("just below half") << QSizeF(1278, 719) << QSizeF(2560, 1440) << 1.0 << true;
        QTest::newRow("Ken Burns scale lifts it over half")
            << QSizeF(1200, 675) << QSizeF(2560, 1440) << 1.1 << false;
        QTest::newRow("empty window") << QSizeF(0, 0) << QSizeF(2560, 1440) << 1.05 << false;
        QTest::newRow("no picture") << QSizeF(1920, 1080) << QSizeF() << 1.05 << false;
    }

    void mipmapDecision()
    {
        QFETCH(QSizeF, viewport);
        QFETCH(QSizeF, picture);
        QFETCH(double, smallestScale);
        QFETCH(bool, mipmaps);
        QCOMPARE(needsMipmaps(viewport, picture, smallestScale), mipmaps);
    }

    // Whole or covering: by how far the picture's shape is from the viewport's, a factor of 1.4 either way.
    void wholeOrCover_data()
    {
        QTest::addColumn<QSizeF>("viewport");
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<bool>("whole");

        QTest::newRow("portrait on landscape") << QSizeF(1920, 1080) << QSizeF(1707, 2560) << true;
        QTest::newRow("landscape on portrait") << QSizeF(1080, 1920) << QSizeF(2560, 1707) << true;
        QTest::newRow("3:2 on 16:9") << QSizeF(1920, 1080) << QSizeF(2560, 1707) << false;
        QTest::newRow("portrait on portrait") << QSizeF(1080, 1920) << QSizeF(1707, 2560) << false;
        QTest::newRow("square on 16:9") << QSizeF(1920, 1080) << QSizeF(2000, 2000) << true;
        QTest::newRow("square on 4:3") << QSizeF(1024, 768) << QSizeF(2000, 2000) << false;
        QTest::newRow("square on square") << QSizeF(800, 800) << QSizeF(2000, 2000) << false;
        QTest::newRow("exactly 1.4 wider: cover") << QSizeF(1000, 1000) << QSizeF(1400, 1000) << false;
        QTest::newRow("just past 1.4 wider") << QSizeF(1000, 1000) << QSizeF(1401, 1000) << true;
        QTest::newRow("exactly 1.4 taller: cover") << QSizeF(1000, 1000) << QSizeF(1000, 1400) << false;
        QTest::newRow("just past 1.4 taller") << QSizeF(1000, 1000) << QSizeF(1000, 1401) << true;
        QTest::newRow("1.4 taller than a wide window: cover")
            << QSizeF(1400, 1000) << QSizeF(1000, 1000) << false;
        QTest::newRow("no picture") << QSizeF(1920, 1080) << QSizeF() << false;
        QTest::newRow("empty window") << QSizeF() << QSizeF(1707, 2560) << false;
    }

    void wholeOrCover()
    {
        QFETCH(QSizeF, viewport);
        QFETCH(QSizeF, picture);
        QFETCH(bool, whole);
        QCOMPARE(differsEnoughToShowWhole(viewport, picture), whole);
    }

    // A whole picture's motion keeps every edge inside the viewport over its whole path, and at the motion's
    // largest scale it fills its fit: the long side from edge to edge.
    void wholePathStaysInside_data()
    {
        QTest::addColumn<KenBurnsConfig>("config");
        QTest::addColumn<QSizeF>("viewport");
        QTest::addColumn<QSizeF>("picture");

        const KenBurnsConfig in {QPointF(-1, -1), QPointF(1, 1), 1.05, 1.35};
        const KenBurnsConfig out {QPointF(1, -1), QPointF(0.3, 0.7), 1.6, 1.05};
        const KenBurnsConfig far {QPointF(-1, 1), QPointF(1, -1), 1.05, 10.0};
        QTest::newRow("portrait on landscape, zooming in") << in << QSizeF(1920, 1080) << QSizeF(1707, 2560);
        QTest::newRow("portrait on landscape, zooming out")
            << out << QSizeF(1920, 1080) << QSizeF(1707, 2560);
        QTest::newRow("landscape on portrait") << in << QSizeF(1080, 1920) << QSizeF(2560, 1707);
        QTest::newRow("square on a wide window, largest zoom")
            << far << QSizeF(2560, 1080) << QSizeF(900, 900);
    }

    void wholePathStaysInside()
    {
        QFETCH(KenBurnsConfig, config);
        QFETCH(QSizeF, viewport);
        QFETCH(QSizeF, picture);

        const QRectF fit = fitRect(viewport, picture);
        const QRectF inside = fit.adjusted(-0.01, -0.01, 0.01, 0.01);
        QVERIFY(QRectF(QPointF(0, 0), viewport).adjusted(-0.01, -0.01, 0.01, 0.01).contains(fit));
        double smallest = 1;
        for (double speed : {1.0, 0.4}) {
            for (int step = 0; step <= 20; ++step) {
                const double t = step / 20.0;
                const auto f = kenBurnsFrame(config, t, speed, viewport, picture, 1.0, {}, Placement::Whole);
                QCOMPARE(f.pictureRect, fit);
                const QRectF shown = f.transform.mapRect(f.pictureRect);
                QVERIFY2(inside.contains(shown),
                    qPrintable(QStringLiteral("t %1: %2,%3 %4x%5")
                                   .arg(t)
                                   .arg(shown.x())
                                   .arg(shown.y())
                                   .arg(shown.width())
                                   .arg(shown.height())));
                // The aspect is kept: a uniform scale.
                QVERIFY(qAbs(shown.width() / shown.height() - fit.width() / fit.height()) < 1e-4);
                smallest = std::min(smallest, f.scale);
            }
        }
        // Gentle: never below the share of the motion it is given.
        QVERIFY(smallest >= 1 - kWholeMotionShare);
        const double largest = std::max(config.startScale, config.endScale);
        const double tLargest = config.endScale > config.startScale ? 1.0 : 0.0;
        const auto f = kenBurnsFrame(config, tLargest, 1, viewport, picture, 1.0, {}, Placement::Whole);
        QCOMPARE(f.scale, wholeMotionScale(config, largest));
        const QRectF shown = f.transform.mapRect(f.pictureRect);
        QVERIFY(qAbs(shown.width() - fit.width()) < 0.01 && qAbs(shown.height() - fit.height()) < 0.01);
    }

    // The viewer's zoom and pan act on a whole picture as on a covering one: about the centre, then moved.
    void viewerZoomOnAWholePicture()
    {
        const KenBurnsConfig still {QPointF(0, 0), QPointF(0, 0), 1.35, 1.35};
        const QSizeF viewport(1920, 1080);
        const QPointF centre(960, 540);
        const auto f
            = kenBurnsFrame(still, 0, 1, viewport, QSizeF(1000, 2000), 2.0, QPointF(30, 0), Placement::Whole);
        QVERIFY(near(map(f.transform, centre), centre + QPointF(30, 0)));
        // The fit is 540 wide and 1080 high; zoomed twice it is twice that.
        const QRectF shown = f.transform.mapRect(f.pictureRect);
        QVERIFY(qAbs(shown.width() - 1080) < 0.01 && qAbs(shown.height() - 2160) < 0.01);
    }

    // A whole picture is drawn smaller than a covering one: mipmaps by its fit.
    void mipmapsOfAWholePicture()
    {
        const QSizeF viewport(1920, 1080);
        const QSizeF portrait(1707, 2560);
        QVERIFY(!needsMipmaps(viewport, portrait, 1.05));
        QVERIFY(needsMipmaps(viewport, portrait, 0.95, Placement::Whole));
        QVERIFY(!needsMipmaps(viewport, QSizeF(700, 1050), 0.95, Placement::Whole));
    }
};

QTEST_GUILESS_MAIN(TestKenBurnsGeometry)
#include "tst_kenburnsgeometry.moc"
