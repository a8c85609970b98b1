#include "catalogue/CloudFileCache.h"
#include "ExifFixture.h"
#include "platform/DebugLog.h"
#include "screens/slideshow/SlideDecoder.h"
#include "screens/slideshow/SlidePreparer.h"
#include "SlideshowFixture.h"

#include <qcoro/qcorotask.h>
#include <QElapsedTimer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTest>
#include <QThread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace glimmora;
using namespace glimmora::test;

// Records the positions tried (the items are titled by position); succeeds only at `succeedAt`.
class ProbePreparer : public SlidePreparer
{
public:
    explicit ProbePreparer(const SlideshowFixture& fx)
        : SlidePreparer(fx.settings.get(), nullptr, std::make_shared<std::mt19937_64>(1))
    { }
    QList<qint64> tried;
    qint64 succeedAt = -1;
    std::function<void()> onFirst;

    QCoro::Task<SlidePtr> resolveSlide(ImageItemPtr item) override
    {
        const qint64 index = item->title().toLongLong();
        tried.append(index);
        if (onFirst)
            std::exchange(onFirst, nullptr)();
        if (index != succeedAt)
            co_return SlidePtr();
        co_return std::make_unique<SlideItem>(
            item, QStringLiteral("x"), KenBurnsConfig {}, 1000, QImage(), std::nullopt);
    }
};

class TestSlidePreparation : public QObject
{
    Q_OBJECT

    static SlidePtr resolveOnly(const SlideshowFixture& fx, const ImageItemPtr& item)
    {
        SlidePreparer preparer(fx.settings.get(), std::make_shared<CloudFileCache>(nullptr, nullptr),
            std::make_shared<std::mt19937_64>(1));
        return QCoro::waitFor(preparer.resolveSlide(item));
    }

private Q_SLOTS:
    // The day taken comes from the bytes the decoder reads anyway.
    void dateTakenFromTheFile_data()
    {
        QTest::addColumn<QByteArray>("exif");
        QTest::addColumn<QString>("expected");
        const QByteArray original("2019:08:03 10:15:00\0", 20);
        const QByteArray changed("2021:01:02 08:00:00\0", 20);
        QTest::newRow("DateTimeOriginal")
            << testing::tiff({{0x0132, changed}}, {{0x9003, original}}) << "2019. augusztus 3., szombat";
        QTest::newRow("only DateTime")
            << testing::tiff({{0x0132, changed}}, {}) << "2021. január 2., szombat";
        QTest::newRow("no EXIF") << QByteArray() << QString();
        QByteArray wild = testing::tiff({{0x0132, changed}}, {});
        wild[4] = '\x7F'; // the first directory far outside the block
        QTest::newRow("damaged EXIF") << wild << QString();
    }

    void dateTakenFromTheFile()
    {
        QFETCH(QByteArray, exif);
        QFETCH(QString, expected);
        SlideshowFixture fx;
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(fx.textFile(QStringLiteral("a.jpg"), testing::jpegWithExif(image, exif)));
        const SlidePtr slide = resolveOnly(fx, localItem(fx.path(QStringLiteral("a.jpg"))));
        QVERIFY(slide);
        QVERIFY2(!slide->undecodable, qPrintable(slide->decodeError));
        QCOMPARE(slide->image.size(), QSize(64, 48));
        QCOMPARE(slide->dateTaken, expected);
    }

    // A Photos pick tells its own capture time, which counts over the file's.
    void dateTakenOfAPhotosPick_data()
    {
        QTest::addColumn<QString>("createTime");
        QTest::addColumn<QDate>("fromExif");
        QTest::addColumn<QString>("expected");
        QTest::newRow("createTime") << "2024-05-01T12:00:00Z" << QDate() << "2024. május 1., szerda";
        QTest::newRow("createTime over EXIF")
            << "2024-05-01T12:00:00Z" << QDate(2019, 8, 3) << "2024. május 1., szerda";
        QTest::newRow("no createTime: EXIF")
            << QString() << QDate(2019, 8, 3) << "2019. augusztus 3., szombat";
        QTest::newRow("createTime not a time") << "tegnap" << QDate() << QString();
    }

    void dateTakenOfAPhotosPick()
    {
        QFETCH(QString, createTime);
        QFETCH(QDate, fromExif);
        QFETCH(QString, expected);
        PhotoMediaItem photo {QStringLiteral("p1")};
        if (!createTime.isEmpty())
            photo.createTime = createTime;
        const ImageItem item(photo, QString());
        const auto exif = fromExif.isValid() ? std::optional<QDate>(fromExif) : std::nullopt;
        QCOMPARE(SlidePreparer::dateTakenText(item, exif), expected);
    }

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
        fx.settings->setSlideDuration(slideSeconds);
        fx.settings->setFadeDuration(fadeMs);
        QVERIFY(fx.picture(QStringLiteral("a.jpg")));
        SlidePtr slide = resolveOnly(fx, localItem(fx.path(QStringLiteral("a.jpg"))));
        QVERIFY(slide);
        QCOMPARE(slide->controller->duration(), expectedMs);
        QCOMPARE(slide->controller->value(), 0.0);
        QVERIFY(!slide->controller->isAnimating());
        QCOMPARE(slide->file, fx.path(QStringLiteral("a.jpg")));
    }

    void kenBurnsDraws_data()
    {
        QTest::addColumn<double>("maxZoom");
        QTest::newRow("default 1.35") << 1.35;
        QTest::newRow("2.0") << 2.0;
    }

    void kenBurnsDraws()
    {
        QFETCH(double, maxZoom);
        const QList<QPointF> named {
            {-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
        std::mt19937_64 random(11);
        for (int i = 0; i < 300; ++i) {
            const KenBurnsConfig c = KenBurnsConfig::random(random, maxZoom);
            QVERIFY(named.contains(c.beginAlignment));
            QVERIFY(c.beginAlignment != c.endAlignment);
            if (!named.contains(c.endAlignment)) {
                QVERIFY(c.endAlignment.x() >= -0.8 && c.endAlignment.x() < 0.8);
                QVERIFY(c.endAlignment.y() >= -0.8 && c.endAlignment.y() < 0.8);
            }
            QVERIFY((c.startScale == 1.05 && c.endScale == maxZoom)
                || (c.startScale == maxZoom && c.endScale == 1.05));
        }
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

    // The backdrop of a picture shown whole: small, blurred and dark, made with the picture on the decoder's
    // thread and only with the setting on.
    void backdropComesWithTheSlide_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QSize>("stored");
        QTest::newRow("off: none") << false << QSize(1200, 1800);
        QTest::newRow("portrait") << true << QSize(1200, 1800);
        QTest::newRow("landscape") << true << QSize(3000, 1000);
        QTest::newRow("smaller than the backdrop") << true << QSize(40, 30);
    }

    void backdropComesWithTheSlide()
    {
        QFETCH(bool, on);
        QFETCH(QSize, stored);
        SlideshowFixture fx;
        fx.settings->setWholePortraits(on);
        // White left half, black right half: the blur shows as a soft edge.
        QImage image(stored, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter(&image).fillRect(0, 0, stored.width() / 2, stored.height(), Qt::white);
        QVERIFY(image.save(fx.path(QStringLiteral("p.png"))));

        const int onInterfaceThread = backdropsMadeOnInterfaceThread();
        SlidePtr slide = resolveOnly(fx, localItem(fx.path(QStringLiteral("p.png"))));
        QVERIFY(slide && !slide->undecodable);
        QCOMPARE(slide->image.size(), decodeTargetSize(stored));
        QCOMPARE(backdropsMadeOnInterfaceThread(), onInterfaceThread);
        if (!on) {
            QVERIFY(slide->backdrop.isNull());
            return;
        }
        const QImage& backdrop = slide->backdrop;
        const int width = std::min(kBackdropWidth, stored.width());
        QCOMPARE(backdrop.width(), width);
        QVERIFY(qAbs(backdrop.height() - stored.height() * width / stored.width()) <= 1);
        QCOMPARE(backdrop.format(), QImage::Format_RGB32);
        // Darkened: the white half is well below white; blurred: no step between neighbours is sharp.
        const int row = backdrop.height() / 2;
        QVERIFY(qGray(backdrop.pixel(0, row)) < 160);
        QVERIFY(qGray(backdrop.pixel(0, row)) > qGray(backdrop.pixel(width - 1, row)));
        for (int x = 1; x < width; ++x)
            QVERIFY2(qAbs(qGray(backdrop.pixel(x, row)) - qGray(backdrop.pixel(x - 1, row))) < 40,
                qPrintable(QString::number(x)));
    }

    void decodeSize_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>(
            "transformation"); // QImageIOHandler::Transformation written as EXIF orientation
        QTest::addColumn<QSize>("expected");
        QTest::newRow("small stays small") << QSize(40, 30) << 0 << QSize(40, 30);
        QTest::newRow("wide is capped at 2560") << QSize(3000, 1000) << 0 << QSize(2560, 853);
        QTest::newRow("quarter turn: the stored height becomes the width")
            << QSize(1000, 3000) << int(QImageIOHandler::TransformationRotate90) << QSize(2560, 853);
        QTest::newRow("quarter turn of a wide one is not enlarged")
            << QSize(3000, 1000) << int(QImageIOHandler::TransformationRotate270) << QSize(1000, 3000);
        QTest::newRow("half turn keeps the sides")
            << QSize(3000, 1000) << int(QImageIOHandler::TransformationRotate180) << QSize(2560, 853);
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

    // The quick way down (libjpeg's n/8 scaling, then one last pass) keeps every part of the picture where a
    // plain full decode scaled smoothly puts it, whichever way the file is stored.
    void decodedPictureMatchesAFullDecode_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("transformation");
        QTest::addColumn<int>("maxWidth");
        QTest::newRow("read at 4/8, then a last pass") << QSize(2400, 1600) << 0 << 1000;
        QTest::newRow("read at 2/8, then a last pass") << QSize(3200, 2400) << 0 << 500;
        QTest::newRow("read whole, then a last pass") << QSize(3200, 2400) << 0 << 2560;
        QTest::newRow("sides no eighth divides: read whole") << QSize(3001, 1999) << 0 << 1000;
        QTest::newRow("quarter turn")
            << QSize(1600, 2400) << int(QImageIOHandler::TransformationRotate90) << 1000;
        QTest::newRow("small: as it is") << QSize(640, 480) << 0 << 2560;
    }

    void decodedPictureMatchesAFullDecode()
    {
        QFETCH(QSize, stored);
        QFETCH(int, transformation);
        QFETCH(int, maxWidth);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p.jpg"));
        // Four flat quarters and a white bar across the top: any shift, swap or flip of the pixels shows.
        QImage image(stored, QImage::Format_RGB32);
        QPainter painter(&image);
        const int w = stored.width() / 2;
        const int h = stored.height() / 2;
        painter.fillRect(0, 0, w, h, QColor(200, 30, 30));
        painter.fillRect(w, 0, stored.width() - w, h, QColor(30, 200, 30));
        painter.fillRect(0, h, w, stored.height() - h, QColor(30, 30, 200));
        painter.fillRect(w, h, stored.width() - w, stored.height() - h, QColor(220, 220, 40));
        painter.fillRect(0, 0, stored.width(), stored.height() / 10, Qt::white);
        painter.end();
        QImageWriter writer(file, "jpeg");
        writer.setQuality(95);
        writer.setTransformation(QImageIOHandler::Transformations(transformation));
        QVERIFY(writer.write(image));

        const DecodedPicture picture = decodePicture(file, maxWidth);
        QVERIFY2(!picture.error, qPrintable(picture.error.value_or(QString())));
        QImageReader plain(file);
        plain.setAutoTransform(true);
        const QImage full = plain.read();
        const QSize target = decodeTargetSize(full.size(), maxWidth);
        QCOMPARE(picture.image.size(), target);
        QCOMPARE(picture.image.format(), QImage::Format_RGB32);
        const QImage reference = full.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (double x : {0.02, 0.25, 0.75, 0.98}) {
            for (double y : {0.02, 0.3, 0.7, 0.98}) {
                const QPoint at(int(x * (target.width() - 1)), int(y * (target.height() - 1)));
                const QColor got = picture.image.pixelColor(at);
                const QColor want = reference.pixelColor(at);
                QVERIFY2(std::abs(got.red() - want.red()) < 24 && std::abs(got.green() - want.green()) < 24
                        && std::abs(got.blue() - want.blue()) < 24,
                    qPrintable(QStringLiteral("at %1,%2: %3, not %4")
                                   .arg(at.x())
                                   .arg(at.y())
                                   .arg(got.name(), want.name())));
            }
        }
    }

    // A background decode gives way to drawing for good; one the empty screen waits for keeps full speed.
    void decodePriorityFollowsUrgency()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p.png"));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QVERIFY(image.save(file));
        // The thread's nice value before and after one decode.
        auto niceAround = [&](DecodeUrgency urgency) {
            std::pair<int, int> nice;
            std::unique_ptr<QThread> thread(QThread::create([&] {
                const auto tid = id_t(::syscall(SYS_gettid));
                nice.first = ::getpriority(PRIO_PROCESS, tid);
                (void)decodePicture(file, kMaxDecodeWidth, urgency);
                nice.second = ::getpriority(PRIO_PROCESS, tid);
            }));
            thread->start();
            thread->wait();
            return nice;
        };
        const auto [before, after] = niceAround(DecodeUrgency::NothingShown);
        QCOMPARE(after, before);
        QVERIFY(niceAround(DecodeUrgency::Background).second >= 10);
    }

    void decoderRefusesWhatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("FIFO") << "fifo"
                              << "not a regular file";
        QTest::newRow("link to /dev/zero") << "zero"
                                           << "not a regular file";
        QTest::newRow("missing") << "missing"
                                 << "No such file or directory";
    }

    // A FIFO or device swapped in for a picture after the listing returns an error at once, not a hung
    // thread.
    void decoderRefusesWhatIsNoRegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p.jpg"));
        if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        else if (kind == u"zero")
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
        QElapsedTimer timer;
        timer.start();
        const DecodedPicture picture = decodePicture(file);
        QVERIFY(timer.elapsed() < 1000);
        QVERIFY(picture.image.isNull());
        QCOMPARE(picture.error, std::optional<QString>(error));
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
        SlidePtr slide = resolveOnly(fx, localItem(fx.path(QStringLiteral("bad.jpg"))));
        QVERIFY(slide);
        QVERIFY(slide->undecodable);
        QVERIFY(slide->image.isNull());

        LogCapture log;
        SlidePreparer::handleUndecodable(*slide);
        SlidePreparer::handleUndecodable(*slide);
        QCOMPARE(log.count(QStringLiteral("Error decompressing image: ")), 1);
        QVERIFY(QFile::exists(fx.path(QStringLiteral("bad.jpg")))); // a local file is never deleted
    }

    void undecodableCloudCacheFileIsDeleted()
    {
        SlideshowFixture fx;
        QVERIFY(fx.textFile(QStringLiteral("cache/x.jpg"), "broken"));
        auto item = std::make_shared<ImageItem>(
            DriveFile {QStringLiteral("id1"), QStringLiteral("x.jpg"), {}, {}}, QString());
        SlideItem slide(item, fx.path(QStringLiteral("cache/x.jpg")), KenBurnsConfig {}, 1000, QImage(),
            QStringLiteral("Unsupported image format"));
        LogCapture log;
        SlidePreparer::handleUndecodable(slide);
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
        ImageItemPtr item = localItem(
            fx.path(kind == QLatin1String("missing") ? QStringLiteral("gone.jpg") : QStringLiteral("a.jpg")));
        if (kind == QLatin1String("nsfw")) {
            fx.settings->setSafeModeOnly(true);
            fx.settings->edit(
                [&](SettingsValues& v) { v.imageNsfwOverrides.insert_or_assign(item->uniqueKey(), true); });
        } else if (kind == QLatin1String("nothing")) {
            item = titledItem(item->title());
        } else if (kind == QLatin1String("cloud")) {
            item = std::make_shared<ImageItem>(PhotoMediaItem {QStringLiteral("p1")}, QString());
        }
        QVERIFY(!resolveOnly(fx, item));
    }

    void findValidSlideAttempts_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("succeedAt");
        QTest::addColumn<QList<qint64>>("tried");

        QTest::newRow("20 failing entries: 15 attempts")
            << 20 << true << qint64(0) << qint64(-1)
            << QList<qint64> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
        QTest::newRow("3 failing entries: 3 attempts")
            << 3 << true << qint64(1) << qint64(-1) << QList<qint64> {1, 2, 0};
        QTest::newRow("backwards from 0 in 10")
            << 10 << false << qint64(0) << qint64(-1) << QList<qint64> {0, 9, 8, 7, 6, 5, 4, 3, 2, 1};
        QTest::newRow("start outside the list")
            << 10 << true << qint64(-1) << qint64(1) << QList<qint64> {9, 0, 1};
        QTest::newRow("found at the third try")
            << 10 << true << qint64(7) << qint64(9) << QList<qint64> {7, 8, 9};
        QTest::newRow("empty playlist: nothing tried")
            << 0 << true << qint64(0) << qint64(-1) << QList<qint64>();
    }

    void findValidSlideAttempts()
    {
        QFETCH(int, length);
        QFETCH(bool, forward);
        QFETCH(qint64, start);
        QFETCH(qint64, succeedAt);
        QFETCH(QList<qint64>, tried);

        SlideshowFixture fx;
        auto playlist = std::make_shared<Playlist>();
        for (int i = 0; i < length; ++i)
            playlist->push_back(titledItem(QString::number(i)));
        ProbePreparer preparer(fx);
        preparer.succeedAt = succeedAt;

        const SharedPlaylist shared = playlist;
        SlidePreparer::Found found = QCoro::waitFor(preparer.findValidSlide(shared, forward, start));
        QCOMPARE(preparer.tried, tried);
        QCOMPARE(bool(found.slide), succeedAt >= 0);
        QCOMPARE(found.index, succeedAt >= 0 ? succeedAt : qint64(-1));
    }

    void walkSeesAPlaylistRebuiltMeanwhile()
    {
        // The list shrinks from 10 to 4 while the first attempt waits: the next positions wrap at 4.
        SlideshowFixture fx;
        auto playlist = std::make_shared<Playlist>();
        for (int i = 0; i < 10; ++i)
            playlist->push_back(titledItem(QString::number(i)));
        ProbePreparer preparer(fx);
        preparer.onFirst = [playlist] { playlist->resize(4); };
        const SharedPlaylist shared = playlist;
        (void)QCoro::waitFor(preparer.findValidSlide(shared, true, 3));
        QCOMPARE(preparer.tried, (QList<qint64> {3, 0, 1, 2, 3, 0, 1, 2, 3, 0}));
    }

    void cleanup() { QTRY_COMPARE(SlideItem::liveCount(), 0); }
};

QTEST_MAIN(TestSlidePreparation)
#include "tst_slidepreparation.moc"
