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
};

QTEST_GUILESS_MAIN(TestKenBurnsGeometry)
#include "tst_kenburnsgeometry.moc"
