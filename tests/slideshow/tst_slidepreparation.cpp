#include "SlideshowFixture.h"
#include "platform/DebugLog.h"
#include "screens/slideshow/SlideDecoder.h"

#include <QImageWriter>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace glimmora;
using namespace glimmora::test;

class TestSlidePreparation : public QObject
{
    Q_OBJECT

    static SlidePtr resolveOnly(SlideShowScreenState& state, const ImageItemPtr& item)
    {
        state._playlist = {item};
        return QCoro::waitFor(state._resolveSlide(0));
    }

private Q_SLOTS:
    void controllerDuration_data()
    {
        QTest::addColumn<int>("slideSeconds");
        QTest::addColumn<int>("fadeMs");
        QTest::addColumn<int>("expectedMs");
        QTest::newRow("defaults") << 12 << 2500 << 15000;
        QTest::newRow("5 s, 999 ms") << 5 << 999 << 6000;
        QTest::newRow("5 s, 1000 ms") << 5 << 1000 << 7000;
    }

    void controllerDuration()
    {
        QFETCH(int, slideSeconds);
        QFETCH(int, fadeMs);
        QFETCH(int, expectedMs);
        SlideshowFixture fx;
        fx.settings->slideDuration = slideSeconds;
        fx.settings->fadeDuration = fadeMs;
        QVERIFY(fx.picture(QStringLiteral("a.jpg")));
        auto state = fx.makeState();
        SlidePtr slide = resolveOnly(*state, localItem(fx.path(QStringLiteral("a.jpg"))));
        QVERIFY(slide);
        QCOMPARE(slide->controller->duration(), expectedMs);
        QCOMPARE(slide->controller->value(), 0.0);
        QVERIFY(!slide->controller->isAnimating());
        QCOMPARE(slide->file, fx.path(QStringLiteral("a.jpg")));
    }

    void kenBurnsDraws_data()
    {
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<double>("maxZoom");
        for (quint64 seed = 1; seed <= 40; ++seed)
            QTest::addRow("seed %llu", seed) << seed << (seed % 2 ? 1.35 : 2.0);
    }

    void kenBurnsDraws()
    {
        QFETCH(quint64, seed);
        QFETCH(double, maxZoom);
        std::mt19937_64 random(seed);
        std::mt19937_64 replay(seed);
        const KenBurnsConfig config = KenBurnsConfig::random(random, maxZoom);

        // Replays the draws in their stated order: two named points, a free point when they match, direction.
        const QList<QPointF> named{{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
        std::uniform_int_distribution<int> pick(0, 8);
        const int begin = pick(replay);
        const int end = pick(replay);
        QCOMPARE(config.beginAlignment, named[begin]);
        if (begin == end) {
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            const double u = unit(replay);
            const double v = unit(replay);
            QCOMPARE(config.endAlignment, QPointF(u * 1.6 - 0.8, v * 1.6 - 0.8));
            QVERIFY(config.endAlignment.x() >= -0.8 && config.endAlignment.x() < 0.8);
            QVERIFY(config.endAlignment.y() >= -0.8 && config.endAlignment.y() < 0.8);
        } else {
            QCOMPARE(config.endAlignment, named[end]);
        }
        const bool zoomIn = std::uniform_int_distribution<int>(0, 1)(replay) == 1;
        QCOMPARE(config.startScale, zoomIn ? 1.05 : maxZoom);
        QCOMPARE(config.endScale, zoomIn ? maxZoom : 1.05);
        QCOMPARE(random(), replay()); // nothing else was drawn
    }

    void kenBurnsCoversBothBranches()
    {
        std::mt19937_64 random(7);
        bool freePoint = false, in = false, out = false;
        for (int i = 0; i < 500; ++i) {
            const KenBurnsConfig c = KenBurnsConfig::random(random, 1.35);
            freePoint |= std::abs(c.endAlignment.x()) < 0.8 && c.endAlignment.x() != 0;
            in |= c.startScale == 1.05 && c.endScale == 1.35;
            out |= c.startScale == 1.35 && c.endScale == 1.05;
            QVERIFY(c.beginAlignment != c.endAlignment);
        }
        QVERIFY(freePoint && in && out);
    }

    void decodeSize_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("transformation"); // QImageIOHandler::Transformation written as EXIF orientation
        QTest::addColumn<QSize>("expected");
        QTest::newRow("small stays small") << QSize(40, 30) << 0 << QSize(40, 30);
        QTest::newRow("wide is capped at 2560") << QSize(3000, 1000) << 0 << QSize(2560, 853);
        QTest::newRow("quarter turn: the stored height becomes the width")
            << QSize(1000, 3000) << int(QImageIOHandler::TransformationRotate90) << QSize(2560, 853);
        QTest::newRow("quarter turn of a wide one is not enlarged")
            << QSize(3000, 1000) << int(QImageIOHandler::TransformationRotate270) << QSize(1000, 3000);
        QTest::newRow("half turn keeps the sides") << QSize(3000, 1000)
                                                   << int(QImageIOHandler::TransformationRotate180)
                                                   << QSize(2560, 853);
    }

    void decodeSize()
    {
        QFETCH(QSize, stored);
        QFETCH(int, transformation);
        QFETCH(QSize, expected);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p.jpg"));
        QImage image(stored, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QImageWriter writer(file, "jpeg");
        writer.setTransformation(QImageIOHandler::Transformations(transformation));
        QVERIFY(writer.write(image));

        const DecodedPicture picture = decodePicture(file);
        QVERIFY2(!picture.error, qPrintable(picture.error.value_or(QString())));
        QCOMPARE(picture.image.size(), expected);
    }

    void badPicturesBecomeUndecodableSlides_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("zero bytes") << QByteArray();
        QTest::newRow("text with a picture name") << QByteArray("hello, not a picture");
        QTest::newRow("truncated header") << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
    }

    void badPicturesBecomeUndecodableSlides()
    {
        QFETCH(QByteArray, content);
        SlideshowFixture fx;
        QVERIFY(fx.textFile(QStringLiteral("bad.jpg"), content));
        auto state = fx.makeState();
        SlidePtr slide = resolveOnly(*state, localItem(fx.path(QStringLiteral("bad.jpg"))));
        QVERIFY(slide);
        QVERIFY(slide->undecodable);
        QVERIFY(slide->image.isNull());

        LogCapture log;
        state->_onUndecodable(slide.get());
        state->_onUndecodable(slide.get());
        QCOMPARE(log.count(QStringLiteral("Error decompressing image: ")), 1);
        QVERIFY(QFile::exists(fx.path(QStringLiteral("bad.jpg")))); // a local file is never deleted
    }

    void undecodableCloudCacheFileIsDeleted()
    {
        SlideshowFixture fx;
        QVERIFY(fx.textFile(QStringLiteral("cache/x.jpg"), "broken"));
        auto item = titledItem(QStringLiteral("x.jpg"));
        item->driveFile = DriveFile{QStringLiteral("id1"), QStringLiteral("x.jpg"), {}, {}};
        SlideItem slide(item, fx.path(QStringLiteral("cache/x.jpg")), KenBurnsConfig{}, 1000, QImage(),
                        QStringLiteral("Unsupported image format"));
        auto state = fx.makeState();
        LogCapture log;
        state->_onUndecodable(&slide);
        QVERIFY(log.contains(QStringLiteral("Error decompressing image: Unsupported image format")));
        QVERIFY(!QFile::exists(fx.path(QStringLiteral("cache/x.jpg"))));
    }

    void noSlide_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("local file deleted after the reload") << "missing";
        QTest::newRow("NSFW override in safe mode") << "nsfw";
        QTest::newRow("item without any source") << "nothing";
        QTest::newRow("cloud picture not downloadable") << "cloud";
    }

    void noSlide()
    {
        QFETCH(QString, kind);
        SlideshowFixture fx;
        QVERIFY(fx.picture(QStringLiteral("a.jpg")));
        ImageItemPtr item = localItem(fx.path(kind == QLatin1String("missing") ? QStringLiteral("gone.jpg")
                                                                                : QStringLiteral("a.jpg")));
        if (kind == QLatin1String("nsfw")) {
            fx.settings->safeModeOnly = true;
            fx.settings->imageNsfwOverrides.insert_or_assign(item->uniqueKey(), true);
        } else if (kind == QLatin1String("nothing")) {
            item->localFile.reset();
        } else if (kind == QLatin1String("cloud")) {
            item->localFile.reset();
            item->photoItem = PhotoMediaItem{QStringLiteral("p1")};
        }
        auto state = fx.makeState();
        QVERIFY(!resolveOnly(*state, item));
    }

    void cleanup() { QTRY_COMPARE(SlideItem::liveCount(), 0); }
};

QTEST_MAIN(TestSlidePreparation)
#include "tst_slidepreparation.moc"
