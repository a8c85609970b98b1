/*
 * Exercises how a picture file becomes a slide, from decoding and scaling through the taken date,
 * backdrop and camera move to the search for the next slide that can be shown. The tests write
 * small files into a temporary place, run the preparer or the decoder on them and compare the
 * result with computed values or with Qt's own full decode. Slides are made through a coroutine
 * that the tests wait for, while the decoder tests call it directly. The search tests replace
 * slide making with a stub that records positions, so they need no files. The picture decoded
 * ahead is held outside the individual preparer, so a new preparer can still pick it up. After
 * each test the slides must all have been released.
 */
#include "catalogue/CloudFileCache.h"
#include "ExifFixture.h"
#include "platform/DebugLog.h"
#include "screens/slideshow/SlideDecoder.h"
#include "screens/slideshow/SlidePreparer.h"
#include "SlideshowFixture.h"

#include <cstdio>
#include <jpeglib.h>
#include <QBuffer>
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

namespace {

// A JPEG stored as CMYK, as print workflows leave them, which Qt's writer cannot make: Adobe's inverted inks
// of `image`'s colours.
QByteArray cmykJpeg(const QImage& image)
{
    // Both structs are zeroed, and the error manager must be attached before jpeg_create_compress,
    // because creation itself can already report an error through it. The manager lives on this
    // stack frame, so the compressor must be destroyed before the function returns.
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // With a null buffer and size 0, jpeg_mem_dest allocates the memory itself and enlarges it as
    // needed. The pointer and size are final only after jpeg_finish_compress, which is why they
    // are read at the end.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    // Colour space and component count have to be set before jpeg_set_defaults, which picks the
    // colour space of the file from them. Quality and the Adobe marker come after it, because it
    // would overwrite them.
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    info.write_Adobe_marker = TRUE;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(image.width()) * 4);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Black is what the brightest channel lacks. For (200, 30, 30) the maximum is 200, so
            // k is 55 and the stored, inverted black is 255 - 55 = 200.
            const int k = 255 - std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            // Gives the ink left after black is taken out, inverted so that 255 means no ink. For
            // (200, 30, 30) with k = 55, red gives 255 - 0 = 255 and green gives 255 - 170 * 255 /
            // 200 = 39. Multiplying back, 39 * 200 / 255 is about 30, the original green. Pure
            // black has k = 255 and would divide by zero, so it takes 0 directly.
            const auto ink = [k](int channel) {
                return JSAMPLE(k == 255 ? 0 : 255 - (255 - channel - k) * 255 / (255 - k));
            };
            row[size_t(x) * 4] = ink(qRed(pixel));
            row[size_t(x) * 4 + 1] = ink(qGreen(pixel));
            row[size_t(x) * 4 + 2] = ink(qBlue(pixel));
            row[size_t(x) * 4 + 3] = JSAMPLE(255 - k);
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    // Destroying the compressor frees its own memory but not the output buffer, which belongs to
    // the caller. QByteArray copies the bytes, so the buffer can then be released with free,
    // matching the malloc inside libjpeg.
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

} // namespace

// Records the positions tried (the items are titled by position); succeeds only at `succeedAt`.
class ProbePreparer : public SlidePreparer
{
public:
    // The cache is null because the override below builds its slide from the title alone and
    // downloads nothing. The random generator has a fixed seed, so runs repeat.
    explicit ProbePreparer(const SlideshowFixture& fx)
        : SlidePreparer(fx.settings.get(), nullptr, std::make_shared<std::mt19937_64>(1))
    { }
    QList<qint64> tried;
    // Titles count from 0, so -1 matches no item and makes each attempt fail.
    qint64 succeedAt = -1;
    // Runs once, during the first attempt, so that a test can change the playlist while the walk
    // is under way.
    std::function<void()> onFirst;

    // Stands in for the real slide making, so that findValidSlide can be watched on its own. The
    // item is taken by value: the shared pointer in the coroutine frame keeps it alive even if
    // onFirst drops it from the playlist.
    QCoro::Task<SlidePtr> resolveSlide(ImageItemPtr item) override
    {
        // The title must be a plain number, because toLongLong turns other text into 0 and the
        // attempt would be recorded as position 0.
        const qint64 index = item->title().toLongLong();
        tried.append(index);
        // std::exchange empties the member before the callback runs, so later attempts find
        // nothing to call.
        if (onFirst)
            std::exchange(onFirst, nullptr)();
        // An empty pointer is the answer for "no slide here", which sends the walk on to the next
        // position.
        if (index != succeedAt)
            co_return SlidePtr();
        co_return std::make_unique<SlideItem>(
            item, QStringLiteral("x"), KenBurnsConfig {}, 1000, QImage(), std::nullopt);
    }
};

// Qt Test runs each private slot as a test, once per row added by the slot of the same name ending
// in _data. The column names given there must match the QFETCH variables in name and type, since
// they are looked up at run time.
class TestSlidePreparation : public QObject
{
    Q_OBJECT

    static SlidePtr resolveOnly(const SlideshowFixture& fx, const ImageItemPtr& item)
    {
        // Each call gets a new preparer, so anything carried from one call to the next must live
        // outside it. The cache is built with null pointers, so cloud items have nothing to
        // download with here. waitFor runs an event loop until the task is done, which keeps the
        // local preparer alive for as long as the coroutine uses it.
        SlidePreparer preparer(fx.settings.get(), std::make_shared<CloudFileCache>(nullptr, nullptr),
            std::make_shared<std::mt19937_64>(1));
        return QCoro::waitFor(preparer.resolveSlide(item));
    }

private Q_SLOTS:
    // A picture decoded while the scene is built makes the first slide when it is of the same file and made
    // as the settings want it; after the first slide nothing is held, and the file is read afresh.
    void theFirstSlideTakesThePictureDecodedAhead_data()
    {
        QTest::addColumn<bool>("sameFile");
        QTest::addColumn<bool>("backdropAhead");
        QTest::addColumn<bool>("taken");
        QTest::newRow("same file") << true << false << true;
        QTest::newRow("another file") << false << false << false;
        QTest::newRow("made with a backdrop the settings do not want") << true << true << false;
    }

    void theFirstSlideTakesThePictureDecodedAhead()
    {
        QFETCH(bool, sameFile);
        QFETCH(bool, backdropAhead);
        QFETCH(bool, taken);
        SlideshowFixture fx;
        const QString path = fx.path(QStringLiteral("a.png"));
        const QString other = fx.path(QStringLiteral("b.png"));
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(path) && picture.save(other));
        const ImageItemPtr item = localItem(path);
        // Waiting here makes sure the red picture has been read before both files are overwritten.
        // Without it the decode could see either colour and the test would pass or fail by chance.
        SlidePreparer::prepareAhead(item, sameFile ? path : other, backdropAhead).waitForFinished();
        QCOMPARE(SlidePreparer::aheadItem(), item);
        // Blue from now on: a red slide is the decode begun ahead.
        picture.fill(Qt::blue);
        // Both files turn blue, so a slide that ignores the picture decoded ahead shows blue
        // whichever path that picture came from.
        QVERIFY(picture.save(path) && picture.save(other));

        const SlidePtr first = resolveOnly(fx, item);
        QVERIFY(first && !first->undecodable);
        QCOMPARE(first->image.pixelColor(10, 10), QColor(taken ? Qt::red : Qt::blue));
        // The held picture must be gone after the first slide whether it was used or turned down,
        // so it can neither keep memory nor reach a later slide.
        QVERIFY(!SlidePreparer::aheadItem());
        // Same item, new preparer: blue in each row proves that the file was read again, even
        // where the first slide was red.
        const SlidePtr second = resolveOnly(fx, item);
        QVERIFY(second);
        QCOMPARE(second->image.pixelColor(10, 10), QColor(Qt::blue));
    }

    // The day taken comes from the bytes the decoder reads anyway.
    void dateTakenFromTheFile_data()
    {
        QTest::addColumn<QByteArray>("exif");
        QTest::addColumn<QString>("expected");
        // The length is given because the value is 19 characters and a closing zero byte, 20 in
        // all; without it QByteArray would stop before the zero. The two times differ in year, so
        // the expected text tells which tag was used.
        const QByteArray original("2019:08:03 10:15:00\0", 20);
        const QByteArray changed("2021:01:02 08:00:00\0", 20);
        // With both tags present the original time must win over the time of change. The next row
        // leaves only the latter, which then serves as the fallback.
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
        // This holds for the damaged block too: bad EXIF may cost the date, but the picture must
        // still decode at its full 64 x 48.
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
        // The time is noon UTC, well away from midnight, so the expected day does not hang on a
        // small time zone offset.
        QTest::newRow("createTime") << "2024-05-01T12:00:00Z" << QDate() << "2024. május 1., szerda";
        QTest::newRow("createTime over EXIF")
            << "2024-05-01T12:00:00Z" << QDate(2019, 8, 3) << "2024. május 1., szerda";
        QTest::newRow("no createTime: EXIF")
            << QString() << QDate(2019, 8, 3) << "2019. augusztus 3., szombat";
        // A text that does not parse, with no EXIF date to fall back on, gives an empty string and
        // not a made-up date.
        QTest::newRow("createTime not a time") << "tegnap" << QDate() << QString();
    }

    void dateTakenOfAPhotosPick()
    {
        QFETCH(QString, createTime);
        QFETCH(QDate, fromExif);
        QFETCH(QString, expected);
        PhotoMediaItem photo {QStringLiteral("p1")};
        // The field is left untouched for an empty column, so that row tests a pick without a time
        // and not one with an empty time.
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
        // The rows fit whole slide seconds plus whole fade seconds plus one: 12 + 2 + 1 = 15 s for
        // the defaults. A fade of 999 ms counts as 0 whole seconds, giving 5 + 0 + 1 = 6 s, and
        // 1000 ms counts as 1, giving 7 s. The pair around 1000 pins down that the fade is cut
        // off, not rounded.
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
        // A slide is handed over with its controller at the start and at rest; resolving it must
        // not set the movement going.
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
        // The nine named alignments are the corners, the middles of the sides and the centre. The
        // start of a move is always one of them, while its end may also be a free point.
        const QList<QPointF> named {
            {-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
        // A fixed seed gives the same generator output on each run, so a failing draw can be
        // repeated.
        std::mt19937_64 random(11);
        for (int i = 0; i < 300; ++i) {
            const KenBurnsConfig c = KenBurnsConfig::random(random, maxZoom);
            QVERIFY(named.contains(c.beginAlignment));
            QVERIFY(c.beginAlignment != c.endAlignment);
            if (!named.contains(c.endAlignment)) {
                // A free end point lies in the half-open range from -0.8 up to but not including
                // 0.8 on both axes, so it stays clear of the outermost alignments.
                QVERIFY(c.endAlignment.x() >= -0.8 && c.endAlignment.x() < 0.8);
                QVERIFY(c.endAlignment.y() >= -0.8 && c.endAlignment.y() < 0.8);
            }
            // A move either zooms in from 1.05 to the maximum or out from the maximum to 1.05. The
            // comparison is exact, so the limit must come through unchanged.
            QVERIFY((c.startScale == 1.05 && c.endScale == maxZoom)
                || (c.startScale == maxZoom && c.endScale == 1.05));
        }
    }

    // The test above would also pass if the draw kept to a single kind of move. This one requires
    // that 500 draws include a free end point, a zoom in and a zoom out.
    void kenBurnsCoversBothBranches()
    {
        std::mt19937_64 random(7);
        bool freePoint = false, in = false, out = false;
        for (int i = 0; i < 500; ++i) {
            const KenBurnsConfig c = KenBurnsConfig::random(random, 1.35);
            // Named alignments have x at -1, 0 or 1, so an x inside 0.8 that is not 0 can only
            // come from a free point.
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
        // The painter is a temporary that ends with this statement, so painting is finished before
        // the image is saved.
        QPainter(&image).fillRect(0, 0, stored.width() / 2, stored.height(), Qt::white);
        QVERIFY(image.save(fx.path(QStringLiteral("p.png"))));

        // The count runs on for the whole process, so the test compares it with its value before
        // the slide was made and not with zero.
        const int onInterfaceThread = backdropsMadeOnInterfaceThread();
        SlidePtr slide = resolveOnly(fx, localItem(fx.path(QStringLiteral("p.png"))));
        QVERIFY(slide && !slide->undecodable);
        QCOMPARE(slide->image.size(), decodeTargetSize(stored));
        QCOMPARE(backdropsMadeOnInterfaceThread(), onInterfaceThread);
        // With the setting off the backdrop must be null, and the checks below would have no
        // pixels to read.
        if (!on) {
            QVERIFY(slide->backdrop.isNull());
            return;
        }
        const QImage& backdrop = slide->backdrop;
        // The backdrop is never wider than the picture itself: the 40 x 30 file expects 40 wide
        // and 30 high. The height follows the stored proportions, with one pixel allowed for
        // rounding.
        const int width = std::min(kBackdropWidth, stored.width());
        QCOMPARE(backdrop.width(), width);
        QVERIFY(qAbs(backdrop.height() - stored.height() * width / stored.width()) <= 1);
        QCOMPARE(backdrop.format(), QImage::Format_RGB32);
        // Darkened: the white half is well below white; blurred: no step between neighbours is sharp.
        const int row = backdrop.height() / 2;
        QVERIFY(qGray(backdrop.pixel(0, row)) < 160);
        // The left end must remain brighter than the right, so a backdrop that is simply black all
        // over does not pass the darkness check.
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
        // The height follows the width: 1000 * 2560 / 3000 = 853.3, cut to 853.
        QTest::newRow("wide is capped at 2560") << QSize(3000, 1000) << 0 << QSize(2560, 853);
        QTest::newRow("quarter turn: the stored height becomes the width")
            << QSize(1000, 3000) << int(QImageIOHandler::TransformationRotate90) << QSize(2560, 853);
        // Stored 3000 x 1000, this one is shown as 1000 x 3000. The cap applies to the width as
        // shown, and 1000 is below 2560, so the size stays as it is although the stored width is
        // above the cap.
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
        // The writer records the turn as EXIF orientation and leaves the pixels as stored, so it
        // is the decoder that has to turn them.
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
        QTest::addColumn<int>("orientation"); // EXIF's, 0 for no EXIF block
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<QString>("kind"); // colour, grey or CMYK
        // 1000 of 2400 is a little over 3/8, and 4/8 gives 1200 x 800, still large enough to
        // shrink from. The next row needs 500 of 3200, so 2/8 gives 800 pixels before the last
        // pass.
        QTest::newRow("read at 4/8, then a last pass") << QSize(2400, 1600) << 0 << 1000 << "colour";
        QTest::newRow("read at 2/8, then a last pass") << QSize(3200, 2400) << 0 << 500 << "colour";
        QTest::newRow("read whole, then a last pass") << QSize(3200, 2400) << 0 << 2560 << "colour";
        QTest::newRow("only the height scales") << QSize(2560, 1999) << 0 << 2560 << "colour";
        QTest::newRow("sides no eighth divides") << QSize(3001, 1999) << 0 << 1000 << "colour";
        // 1/8 of 4000 is 500, and getting from there to 200 is a factor of 2.5, so the last pass
        // must cope with more than two source pixels for each one it makes.
        QTest::newRow("more left than a halving after 1/8") << QSize(4000, 800) << 0 << 200 << "colour";
        QTest::newRow("mirrored") << QSize(2400, 1600) << 2 << 1000 << "colour";
        QTest::newRow("half turn") << QSize(2400, 1600) << 3 << 1000 << "colour";
        QTest::newRow("flipped") << QSize(2400, 1600) << 4 << 1000 << "colour";
        // Orientations 5 to 8 swap the sides, so these files are stored 1600 x 2400 to be shown as
        // 2400 x 1600, like the unturned ones.
        QTest::newRow("flipped and turned") << QSize(1600, 2400) << 5 << 1000 << "colour";
        QTest::newRow("quarter turn") << QSize(1600, 2400) << 6 << 1000 << "colour";
        QTest::newRow("mirrored and turned") << QSize(1600, 2400) << 7 << 1000 << "colour";
        QTest::newRow("three quarter turn") << QSize(1600, 2400) << 8 << 1000 << "colour";
        QTest::newRow("small: as it is") << QSize(640, 480) << 0 << 2560 << "colour";
        QTest::newRow("grey") << QSize(2400, 1600) << 0 << 1000 << "grey";
        QTest::newRow("CMYK") << QSize(2400, 1600) << 0 << 1000 << "CMYK";
    }

    void decodedPictureMatchesAFullDecode()
    {
        QFETCH(QSize, stored);
        QFETCH(int, orientation);
        QFETCH(int, maxWidth);
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p.jpg"));
        // Four quarters and a white bar across the top: any shift, swap or flip of the pixels shows. Waves of
        // light across them show a filter that weighs its neighbours wrongly.
        QImage image(stored, QImage::Format_RGB32);
        QPainter painter(&image);
        const int w = stored.width() / 2;
        const int h = stored.height() / 2;
        painter.fillRect(0, 0, w, h, QColor(200, 30, 30));
        painter.fillRect(w, 0, stored.width() - w, h, QColor(30, 200, 30));
        painter.fillRect(0, h, w, stored.height() - h, QColor(30, 30, 200));
        painter.fillRect(w, h, stored.width() - w, stored.height() - h, QColor(220, 220, 40));
        painter.fillRect(0, 0, stored.width(), stored.height() / 10, Qt::white);
        // The painter has to let go of the image before the loop below writes into its scan lines
        // directly.
        painter.end();
        // The horizontal wave is worked out once per column, and each pixel then multiplies it by
        // the wave of its row. The product stays within 25 levels either way.
        std::vector<double> across(size_t(stored.width()));
        for (int x = 0; x < stored.width(); ++x)
            across[size_t(x)] = 25 * std::sin(x * 0.3);
        for (int y = 0; y < stored.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            const double down = std::sin(y * 0.2);
            for (int x = 0; x < stored.width(); ++x) {
                const int light = int(across[size_t(x)] * down);
                const QRgb p = line[x];
                // Clamping keeps the white bar and the bright quarters from wrapping round: 255
                // plus 20 stays 255 and does not spill into the neighbouring channel.
                line[x] = qRgb(std::clamp(qRed(p) + light, 0, 255), std::clamp(qGreen(p) + light, 0, 255),
                    std::clamp(qBlue(p) + light, 0, 255));
            }
        }
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The CMYK row has orientation 0, so it needs no EXIF block and the helper's bytes are
        // written as they are.
        if (kind == u"CMYK") {
            out.write(cmykJpeg(image));
        } else {
            if (kind == u"grey")
                image.convertTo(QImage::Format_Grayscale8);
            // The orientation alone, as a camera writes it: II, IFD0 at 8, one SHORT entry, no next IFD.
            QByteArray exif;
            // The literal holds 18 bytes up to the value, the orientation is the value's low byte,
            // and seven zeros fill the rest of the value and the closing offset, 26 bytes in all.
            // The explicit length is needed because the literal contains zero bytes.
            if (orientation != 0)
                exif = QByteArray("II\x2A\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18) + char(orientation)
                    + QByteArray(7, '\0');
            out.write(testing::jpegWithExif(image, exif));
        }
        out.close();

        const DecodedPicture picture = decodePicture(file, maxWidth);
        QVERIFY2(!picture.error, qPrintable(picture.error.value_or(QString())));
        QImageReader plain(file);
        // Without this the reader would return the pixels as stored, and the turned rows would be
        // compared with an unturned picture.
        plain.setAutoTransform(true);
        const QImage full = plain.read().convertToFormat(QImage::Format_RGB32);
        QVERIFY(!full.isNull());
        // The target is worked out from the size after turning, so the width limit is applied to
        // the same side as the decoder must apply it to.
        const QSize target = decodeTargetSize(full.size(), maxWidth);
        QCOMPARE(picture.image.size(), target);
        QCOMPARE(picture.image.format(), QImage::Format_RGB32);
        const QImage reference = full.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The points avoid the middle lines where the coloured quarters meet, since two sound
        // filters may differ strongly right on an edge. On a target 1000 wide, 0.02 gives int(0.02
        // * 999) = 19. The tolerance of 24 levels is far below the gaps between the colours, so a
        // swapped quarter still fails.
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
        // The sampled points catch misplaced areas; this sum over all pixels and three channels
        // catches small errors spread across the picture. Dividing by 3 * width * height turns it
        // into mean levels per channel.
        double difference = 0;
        for (int y = 0; y < target.height(); ++y) {
            const auto* got = reinterpret_cast<const QRgb*>(picture.image.constScanLine(y));
            const auto* want = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
            for (int x = 0; x < target.width(); ++x)
                difference += std::abs(qRed(got[x]) - qRed(want[x]))
                    + std::abs(qGreen(got[x]) - qGreen(want[x])) + std::abs(qBlue(got[x]) - qBlue(want[x]));
        }
        // Bilinear against area averaging leaves about 2 levels where the last pass shrinks by half, under 1
        // elsewhere; weights the wrong way round leave 3 or more.
        difference /= 3.0 * target.width() * target.height();
        QVERIFY2(difference < 2.5, qPrintable(QString::number(difference)));
    }

    // A JPEG shown as stored hands its rows over as they decode, top to bottom, down to the last, and the
    // picture is the same as decoded without; one that needs the whole picture first (a turn, a backdrop, or
    // another format) hands none over.
    void rowsGoToTheSinkAsTheyDecode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("withBackdrop");
        QTest::addColumn<bool>("streamed");
        QTest::newRow("JPEG as stored, scaled") << QStringLiteral("a.jpg") << 0 << false << true;
        QTest::newRow("JPEG turned") << QStringLiteral("a.jpg") << 6 << false << false;
        QTest::newRow("JPEG with a backdrop") << QStringLiteral("a.jpg") << 0 << true << false;
        QTest::newRow("PNG") << QStringLiteral("a.png") << 0 << false << false;
    }

    void rowsGoToTheSinkAsTheyDecode()
    {
        QFETCH(QString, name);
        QFETCH(int, orientation);
        QFETCH(bool, withBackdrop);
        QFETCH(bool, streamed);
        // Keeps the announced size and the running count from each call, so the test can check
        // both the order and the completeness of the rows. Returning true from begin accepts the
        // rows.
        struct Recorder : RowSink
        {
            QSize size;
            std::vector<int> rows;
            bool begin(QSize s) override
            {
                size = s;
                return true;
            }
            void rowsDone(const QImage&, int done) override { rows.push_back(done); }
        };
        QImage image(900, 600, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        QTemporaryDir dir;
        const QString file = dir.filePath(name);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        if (name.endsWith(u".jpg")) {
            QByteArray exif;
            if (orientation != 0)
                exif = QByteArray("II\x2A\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18) + char(orientation)
                    + QByteArray(7, '\0');
            out.write(testing::jpegWithExif(image, exif));
        } else {
            QVERIFY(image.save(&out, "png"));
        }
        out.close();

        Recorder sink;
        // The same file is decoded with and without a sink under otherwise equal arguments, so a
        // difference between the two images can only come from handing over rows.
        const DecodedPicture picture
            = decodePicture(file, 600, DecodeUrgency::Background, withBackdrop, &sink);
        const DecodedPicture plain = decodePicture(file, 600, DecodeUrgency::Background, withBackdrop);
        QVERIFY(!picture.error);
        QCOMPARE(picture.image, plain.image);
        // Only the row calls are checked here: a picture that must be whole first may not report a
        // single row.
        if (!streamed) {
            QVERIFY(sink.rows.empty());
            return;
        }
        // The sink is told the final, scaled size and not the stored one: 900 x 600 at a limit of
        // 600 wide becomes 600 x 400. There must then be 400 calls, counting 1 to 400 without a
        // gap or a repeat.
        QCOMPARE(sink.size, picture.image.size());
        QCOMPARE(int(sink.rows.size()), picture.image.height());
        for (size_t i = 0; i < sink.rows.size(); ++i)
            QCOMPARE(sink.rows[i], int(i) + 1);
    }

    // A file cut short shows what it has, the rest grey, as Qt's reader shows it; a stream that goes wrong
    // past its header is an error, not a picture.
    void damagedJpeg_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("badScan");
        QTest::newRow("cut in the middle") << true << false;
        QTest::newRow("a later scan names a component there is none of") << false << true;
    }

    void damagedJpeg()
    {
        QFETCH(bool, cut);
        QFETCH(bool, badScan);
        QImage image(1600, 1200, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        // A baseline file would have a single scan, and the search for a second one below would
        // find nothing.
        writer.setProgressiveScanWrite(badScan); // scans after the first, read past the header
        QVERIFY(writer.write(image));
        if (cut)
            bytes.truncate(bytes.size() / 2);
        if (badScan) {
            // The second scan's first component selector (SOS: FF DA, length, count, selector).
            const qsizetype second = bytes.indexOf(QByteArray("\xFF\xDA", 2), bytes.indexOf("\xFF\xDA") + 2);
            // Stops the test if the writer made only one scan; a result of -1 would otherwise make
            // the write below hit byte 4 of the file.
            QVERIFY(second > 0);
            bytes[second + 5] = char(9);
        }
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p.jpg"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();

        // The capture has to exist before the decode, because libjpeg's warning about the missing
        // end is given while the rows are read.
        LogCapture log;
        const DecodedPicture picture = decodePicture(file, 1000);
        if (cut) {
            QVERIFY2(!picture.error, qPrintable(picture.error.value_or(QString())));
            // Half the data still gives a picture of full target size, 1000 x 1200 * 1000 / 1600 =
            // 750. The loss shows in the log and not as an error.
            QCOMPARE(picture.image.size(), QSize(1000, 750));
            QVERIFY(log.contains(QStringLiteral("Premature end of JPEG file")));
        } else {
            // An error and a picture exclude each other: once decoding fails, no half-filled image
            // may come back beside the message.
            QVERIFY(picture.image.isNull());
            QVERIFY(picture.error && picture.error->contains(QStringLiteral("component")));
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
                // getpriority with PRIO_PROCESS takes a kernel thread id on Linux, which is why
                // the id comes from gettid and not from getpid.
                const auto tid = id_t(::syscall(SYS_gettid));
                nice.first = ::getpriority(PRIO_PROCESS, tid);
                (void)decodePicture(file, kMaxDecodeWidth, urgency);
                nice.second = ::getpriority(PRIO_PROCESS, tid);
            }));
            thread->start();
            // The thread writes into the local pair, so it must have ended before the pair is
            // returned.
            thread->wait();
            return nice;
        };
        const auto [before, after] = niceAround(DecodeUrgency::NothingShown);
        QCOMPARE(after, before);
        // Only the value after the decode matters here: the thread stays at 10 or above when the
        // decode is done, and is not set back.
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
        // Opening a FIFO to read normally blocks until a writer appears, and /dev/zero never ends,
        // so both would hold up a decoder that simply opened and read them. For the "missing" row
        // nothing is created.
        if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        else if (kind == u"zero")
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
        QElapsedTimer timer;
        timer.start();
        const DecodedPicture picture = decodePicture(file);
        // The time limit is part of the contract: the right error after a long wait would still
        // leave a decoder thread stuck meanwhile.
        QVERIFY(timer.elapsed() < 1000);
        QVERIFY(picture.image.isNull());
        QCOMPARE(picture.error, std::optional<QString>(error));
    }

    void badPicturesBecomeUndecodableSlides_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("zero bytes") << QByteArray();
        QTest::newRow("text with a picture name") << QByteArray("hello, not a picture");
        // The explicit length keeps the zero byte in the middle from ending the data early.
        QTest::newRow("truncated header") << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
    }

    void badPicturesBecomeUndecodableSlides()
    {
        QFETCH(QByteArray, content);
        SlideshowFixture fx;
        QVERIFY(fx.textFile(QStringLiteral("bad.jpg"), content));
        SlidePtr slide = resolveOnly(fx, localItem(fx.path(QStringLiteral("bad.jpg"))));
        // An unreadable picture still yields a slide, marked undecodable and without an image.
        // That differs from the empty pointer the noSlide rows expect, where there is nothing to
        // show or report at all.
        QVERIFY(slide);
        QVERIFY(slide->undecodable);
        QVERIFY(slide->image.isNull());

        LogCapture log;
        // The slide is handled twice on purpose: the message must be logged once per slide,
        // however often the slide comes round.
        SlidePreparer::handleUndecodable(*slide);
        SlidePreparer::handleUndecodable(*slide);
        QCOMPARE(log.count(QStringLiteral("Error decompressing image: ")), 1);
        QVERIFY(QFile::exists(fx.path(QStringLiteral("bad.jpg")))); // a local file is never deleted
    }

    void undecodableCloudCacheFileIsDeleted()
    {
        SlideshowFixture fx;
        QVERIFY(fx.textFile(QStringLiteral("cache/x.jpg"), "broken"));
        // The item is made from a DriveFile, which marks it as a cloud picture. The slide is put
        // together by hand with an error text, so the test needs neither a download nor a decode.
        auto item = std::make_shared<ImageItem>(
            DriveFile {QStringLiteral("id1"), QStringLiteral("x.jpg"), {}, {}}, QString());
        SlideItem slide(item, fx.path(QStringLiteral("cache/x.jpg")), KenBurnsConfig {}, 1000, QImage(),
            QStringLiteral("Unsupported image format"));
        LogCapture log;
        SlidePreparer::handleUndecodable(slide);
        QVERIFY(log.contains(QStringLiteral("Error decompressing image: Unsupported image format")));
        // The cached copy can be fetched again, so a broken one is removed. The local file in the
        // test above has to survive the same call.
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
        // For "missing" the item points at a file that was never written, as if it had been
        // deleted after the listing. The other rows start from a picture that does decode, so the
        // refusal cannot come from a bad file.
        ImageItemPtr item = localItem(
            fx.path(kind == QLatin1String("missing") ? QStringLiteral("gone.jpg") : QStringLiteral("a.jpg")));
        if (kind == QLatin1String("nsfw")) {
            fx.settings->setSafeModeOnly(true);
            // The override is stored under the item's unique key. It hides the picture only
            // together with safe mode, so both are set.
            fx.settings->edit(
                [&](SettingsValues& v) { v.imageNsfwOverrides.insert_or_assign(item->uniqueKey(), true); });
        } else if (kind == QLatin1String("nothing")) {
            item = titledItem(item->title());
        } else if (kind == QLatin1String("cloud")) {
            // This item has no local file, and the cache made in resolveOnly has nothing to
            // download with, so the attempt must end in an empty result and not in a wait.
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

        // The walk gives up after 15 attempts even though 5 entries remain. Shorter lists are
        // tried once round: 3 entries starting at 1 give 1, 2, 0.
        QTest::newRow("20 failing entries: 15 attempts")
            << 20 << true << qint64(0) << qint64(-1)
            << QList<qint64> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
        QTest::newRow("3 failing entries: 3 attempts")
            << 3 << true << qint64(1) << qint64(-1) << QList<qint64> {1, 2, 0};
        QTest::newRow("backwards from 0 in 10")
            << 10 << false << qint64(0) << qint64(-1) << QList<qint64> {0, 9, 8, 7, 6, 5, 4, 3, 2, 1};
        // A start of -1 is wrapped into the list first: in a list of 10 it becomes 9, and going
        // forward leads to 0 and 1.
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
        // Each title equals the item's position, which is what lets ProbePreparer report the
        // positions tried.
        auto playlist = std::make_shared<Playlist>();
        for (int i = 0; i < length; ++i)
            playlist->push_back(titledItem(QString::number(i)));
        ProbePreparer preparer(fx);
        preparer.succeedAt = succeedAt;

        const SharedPlaylist shared = playlist;
        SlidePreparer::Found found = QCoro::waitFor(preparer.findValidSlide(shared, forward, start));
        QCOMPARE(preparer.tried, tried);
        QCOMPARE(bool(found.slide), succeedAt >= 0);
        // A failed walk reports index -1 beside the empty slide, so a caller cannot mistake the
        // last position tried for a find.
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
        // The lambda holds the same list object as the walk, so the shrinking is seen by the very
        // next step.
        preparer.onFirst = [playlist] { playlist->resize(4); };
        const SharedPlaylist shared = playlist;
        (void)QCoro::waitFor(preparer.findValidSlide(shared, true, 3));
        // The number of attempts is fixed by the length at the start, 10, while each step wraps by
        // the length at that moment. From 3 the next position is (3 + 1) % 4 = 0, and the walk
        // goes round the short list until ten attempts are made.
        QCOMPARE(preparer.tried, (QList<qint64> {3, 0, 1, 2, 3, 0, 1, 2, 3, 0}));
    }

    // Runs after each test row. The check is repeated for a while with the event loop running, so
    // slides released a little later still count as gone; one that is kept somewhere fails the
    // test that left it behind.
    void cleanup() { QTRY_COMPARE(SlideItem::liveCount(), 0); }
};

// Sets up the application object that the event loop inside QCoro::waitFor depends on. The moc
// file is included below because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestSlidePreparation)
#include "tst_slidepreparation.moc"
