#include "models/SlideItem.h"
#include "screens/slideshow/PictureUploads.h"
#include "screens/slideshow/SlideView.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtConcurrent/QtConcurrentRun>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;

// The slide view on OpenGL (Xvfb): what the cross-fade and the scrims draw, and which textures it makes.
class TestSlideView : public QObject
{
    Q_OBJECT

    static SlidePtr slide(const QColor& colour, QSize size = QSize(400, 300), const QString& file = QString())
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const KenBurnsConfig still {QPointF(0, 0), QPointF(0, 0), 1.0, 1.0};
        return std::make_unique<SlideItem>(nullptr, file, still, 1000, image, std::nullopt);
    }

    // The slide as the slideshow prepares it: decoded on a worker thread, into a texture of the window's
    // where the window has published its context group.
    static SlidePtr preparedSlide(const QString& file, bool withBackdrop = false)
    {
        PreparedPicture prepared
            = QtConcurrent::run(&preparePicture, file, DecodeUrgency::Background, withBackdrop).result();
        const KenBurnsConfig still {QPointF(0, 0), QPointF(0, 0), 1.0, 1.0};
        auto slide = std::make_unique<SlideItem>(
            nullptr, file, still, 1000, std::move(prepared.decoded.image), prepared.decoded.error);
        slide->backdrop = prepared.decoded.backdrop;
        slide->pictureSize = prepared.size;
        slide->pictureKey = prepared.key;
        slide->uploaded = std::move(prepared.uploaded);
        return slide;
    }

    // A picture of four coloured quarters, so a picture upside down, mirrored or shifted shows.
    static QImage quarters(QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        const int w = size.width() / 2;
        const int h = size.height() / 2;
        image.fill(Qt::red);
        QPainter painter(&image);
        painter.fillRect(w, 0, size.width() - w, h, Qt::green);
        painter.fillRect(0, h, w, size.height() - h, Qt::blue);
        painter.fillRect(w, h, size.width() - w, size.height() - h, Qt::yellow);
        return image;
    }

    // The window's four quarters, in the order quarters() paints them, each a little in from its corner.
    static bool showsQuarters(const QImage& frame)
    {
        const int x = frame.width() / 4;
        const int y = frame.height() / 4;
        return near(frame.pixelColor(x, y), Qt::red) && near(frame.pixelColor(3 * x, y), Qt::green)
            && near(frame.pixelColor(x, 3 * y), Qt::blue) && near(frame.pixelColor(3 * x, 3 * y), Qt::yellow);
    }

    // The colour drawn at the window's centre in a freshly rendered frame.
    QColor centre()
    {
        const QImage frame = m_window->grabWindow();
        return frame.pixelColor(frame.width() / 2, frame.height() / 2);
    }

    // The colour drawn a few pixels in from the left edge, halfway down.
    QColor edge()
    {
        const QImage frame = m_window->grabWindow();
        return frame.pixelColor(4, frame.height() / 2);
    }

    static bool near(const QColor& a, const QColor& b)
    {
        return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3
            && qAbs(a.blue() - b.blue()) <= 3;
    }

private Q_SLOTS:
    void init()
    {
        m_window = std::make_unique<QQuickWindow>();
        m_window->setColor(Qt::black);
        m_window->resize(320, 240);
        m_view = new SlideView(m_window->contentItem());
        m_view->setSize(QSizeF(320, 240));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        if (m_window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
            QSKIP("needs a GPU scene graph");
    }

    void cleanup() { m_window.reset(); }

    // The frame-rate protection's quality step changes the sampler only, without a warning; the picture's CPU
    // copy goes once it is uploaded.
    void qualityChangeMakesNoTexture_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("about the view's size") << QSize(400, 300);
        QTest::newRow("five times larger, with mipmaps") << QSize(1600, 1200);
    }

    void qualityChangeMakesNoTexture()
    {
        QFETCH(QSize, size);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^QSGPlainTexture")));
        SlidePtr red = slide(Qt::red, size);
        const int before = SlideView::texturesCreated();
        m_view->setSlide(red.get());
        QVERIFY(near(centre(), Qt::red));
        QCOMPARE(SlideView::texturesCreated(), before + 1);
        QVERIFY(red->image.isNull());
        QCOMPARE(red->pictureSize, size);

        m_view->setLowQuality(true);
        QVERIFY(near(centre(), Qt::red));
        m_view->setLowQuality(false);
        QVERIFY(near(centre(), Qt::red));
        QCOMPARE(SlideView::texturesCreated(), before + 1);
    }

    // The incoming picture over the current one at the fade, black under a hidden one; a shown current
    // picture covers the view, so nothing under it need be drawn.
    void crossFadeBlendsBothPictures_data()
    {
        QTest::addColumn<double>("fade");
        QTest::addColumn<bool>("currentHidden");
        QTest::addColumn<bool>("incomingHidden");
        QTest::addColumn<QColor>("expected");

        QTest::newRow("start: only the current") << 0.0 << false << false << QColor(255, 0, 0);
        QTest::newRow("halfway") << 0.5 << false << false << QColor(128, 0, 128);
        QTest::newRow("end: only the incoming") << 1.0 << false << false << QColor(0, 0, 255);
        QTest::newRow("hidden current: black under the incoming")
            << 0.25 << true << false << QColor(0, 0, 64);
        QTest::newRow("hidden incoming: the current alone") << 0.75 << false << true << QColor(255, 0, 0);
        QTest::newRow("both hidden: black") << 0.5 << true << true << QColor(0, 0, 0);
    }

    void crossFadeBlendsBothPictures()
    {
        QFETCH(double, fade);
        QFETCH(bool, currentHidden);
        QFETCH(bool, incomingHidden);
        QFETCH(QColor, expected);

        SlidePtr red = slide(Qt::red);
        SlidePtr blue = slide(Qt::blue, QSize(300, 500));
        m_view->setSlide(red.get());
        m_view->setIncoming(blue.get());
        m_view->setFade(fade);
        m_view->setSlideHidden(currentHidden);
        m_view->setIncomingHidden(incomingHidden);
        const QColor drawn = centre();
        QVERIFY2(near(drawn, expected), qPrintable(drawn.name()));
        QCOMPARE(m_view->covers(), !currentHidden);
    }

    // With the setting on, a picture far from the view's shape is fitted whole over its backdrop, which
    // fades in with it; one near the view's shape, or without a backdrop, covers the view as before. The
    // choice follows the view's size.
    void wholePictureLiesOnItsBackdrop_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<bool>("withBackdrop");
        QTest::addColumn<QSize>("view");
        QTest::addColumn<double>("fade");
        QTest::addColumn<QColor>("centreColour");
        QTest::addColumn<QColor>("edgeColour");

        const QSize tall(150, 300);
        const QSize wide(320, 240);
        const QColor red(255, 0, 0);
        const QColor green(0, 255, 0);
        QTest::newRow("off: covers") << false << tall << true << wide << 1.0 << red << red;
        QTest::newRow("on: whole over the backdrop") << true << tall << true << wide << 1.0 << red << green;
        QTest::newRow("on, near the view's shape: covers")
            << true << QSize(400, 240) << true << wide << 1.0 << red << red;
        QTest::newRow("on, no backdrop: covers") << true << tall << false << wide << 1.0 << red << red;
        QTest::newRow("on, window turned to the picture's shape: covers")
            << true << QSize(300, 400) << true << QSize(240, 320) << 1.0 << red << red;
        QTest::newRow("halfway into a whole picture: both blend as one")
            << true << tall << true << wide << 0.5 << QColor(128, 0, 128) << QColor(0, 128, 128);
    }

    void wholePictureLiesOnItsBackdrop()
    {
        QFETCH(bool, on);
        QFETCH(QSize, picture);
        QFETCH(bool, withBackdrop);
        QFETCH(QSize, view);
        QFETCH(double, fade);
        QFETCH(QColor, centreColour);
        QFETCH(QColor, edgeColour);

        SlidePtr blue = slide(Qt::blue);
        SlidePtr red = slide(Qt::red, picture);
        if (withBackdrop) {
            red->backdrop = QImage(8, 16, QImage::Format_RGB32);
            red->backdrop.fill(Qt::green);
        }
        m_view->setWholePortraits(on);
        m_view->setSlide(blue.get());
        m_view->setIncoming(red.get());
        m_view->setFade(fade);
        if (QSize(m_window->size()) != view) {
            QVERIFY(near(edge(), QColor(0, 255, 0))); // whole in the wide window first
            m_window->resize(view);
            m_view->setSize(view);
        }
        // A resized window reaches the scene graph with its next frame.
        QTRY_VERIFY2(near(centre(), centreColour), qPrintable(centre().name()));
        QTRY_VERIFY2(near(edge(), edgeColour), qPrintable(edge().name()));
        QVERIFY(m_view->covers());
    }

    // The scrims the view shades into the picture darken it as the overlay's gradient layers did.
    void scrimsShadeAsGradientLayersDid()
    {
        SlidePtr white = slide(Qt::white);
        m_view->setSlide(white.get());
        QVERIFY(m_view->drawsScrims());
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
Item {
    width: 320; height: 240
    Rectangle {
        width: parent.width; height: 100
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.7) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    Rectangle {
        y: 160; width: parent.width; height: 80
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.7) }
        }
    }
})",
            QUrl());
        std::unique_ptr<QQuickItem> layers(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(layers, qPrintable(component.errorString()));
        layers->setParentItem(m_window->contentItem());
        const QImage blended = m_window->grabWindow();
        layers.reset();
        m_view->setTopScrim(100);
        m_view->setBottomScrim(80);
        const QImage shaded = m_window->grabWindow();
        QCOMPARE(shaded.size(), blended.size());
        for (int y = 0; y < shaded.height(); ++y) {
            const QColor want = blended.pixelColor(shaded.width() / 2, y);
            const QColor got = shaded.pixelColor(shaded.width() / 2, y);
            QVERIFY2(near(got, want),
                qPrintable(QStringLiteral("row %1: %2, not %3").arg(y).arg(got.name(), want.name())));
        }
        QVERIFY(shaded.pixelColor(160, 0).red() < 100); // dark at the edge, as it should be
    }

    // Once a picture is on screen, the next ones come already in textures, decoded straight into them on a
    // worker thread where the decode gives its rows as it goes, else whole after it. Each shows as its file
    // does, and no frame of a slide change makes a texture.
    void preparedPicturesComeInTextures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("withBackdrop");
        QTest::addColumn<QSize>("size");
        QTest::newRow("JPEG, row by row") << QStringLiteral("a.jpg") << false << QSize(320, 240);
        QTest::newRow("JPEG twice the view's size, mipmapped")
            << QStringLiteral("a.jpg") << false << QSize(1280, 960);
        QTest::newRow("JPEG with its backdrop, whole") << QStringLiteral("a.jpg") << true << QSize(320, 240);
        QTest::newRow("PNG, whole") << QStringLiteral("a.png") << false << QSize(330, 250);
    }

    void preparedPicturesComeInTextures()
    {
        QFETCH(QString, name);
        QFETCH(bool, withBackdrop);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        const QString file = dir.filePath(name);
        QVERIFY(quarters(size).save(file, nullptr, 95));
        SlidePtr first = slide(Qt::white);
        m_view->setSlide(first.get());
        QVERIFY(near(centre(), Qt::white));
        const int created = SlideView::texturesCreated();

        SlidePtr prepared = preparedSlide(file, withBackdrop);
        QVERIFY(prepared->uploaded);
        QVERIFY(prepared->image.isNull());
        QCOMPARE(prepared->pictureSize, size);
        m_view->setIncoming(prepared.get());
        m_view->setFade(1.0);
        QVERIFY(showsQuarters(m_window->grabWindow()));
        QVERIFY(!prepared->uploaded);

        // The hand-over as the slideshow does it: the incoming slide leaves its place, then becomes current.
        m_view->setIncoming(nullptr);
        m_view->setSlide(prepared.get());
        first.reset();
        QVERIFY(showsQuarters(m_window->grabWindow()));
        QCOMPARE(SlideView::texturesCreated(), created);
    }

    // A picture uploaded for a window that has gone since is decoded again from its file for the next one.
    void anUploadForAGoneWindowIsDecodedAgain()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.jpg"));
        QVERIFY(quarters(QSize(320, 240)).save(file, nullptr, 95));
        SlidePtr first = slide(Qt::white);
        m_view->setSlide(first.get());
        QVERIFY(near(centre(), Qt::white));
        SlidePtr prepared = preparedSlide(file);
        QVERIFY(prepared->uploaded);
        m_window.reset();

        init();
        m_view->setSlide(prepared.get());
        QTRY_VERIFY(showsQuarters(m_window->grabWindow()));
    }

    // A slightly smaller picture takes part of a texture, and the filter never reads what lies beyond it.
    void aPictureInPartOfItsTextureShowsNoEdge()
    {
        // Magnified 2.56 times, so the last column is drawn across several pixels of the window's edge.
        SlidePtr green = slide(Qt::green, QSize(125, 100));
        m_view->setSlide(green.get());
        const QImage frame = m_window->grabWindow();
        for (int y : {0, frame.height() / 2, frame.height() - 1}) {
            const QColor edge = frame.pixelColor(frame.width() - 1, y);
            QVERIFY2(near(edge, Qt::green), qPrintable(edge.name()));
        }
    }

    // Textures lost with the scene graph come back from the picture's file.
    void lostTexturesAreDecodedAgain()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.png"));
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(Qt::yellow);
        QVERIFY(picture.save(file));
        SlidePtr yellow = slide(Qt::yellow, picture.size(), file);
        m_view->setSlide(yellow.get());
        QVERIFY(near(centre(), Qt::yellow));
        QVERIFY(yellow->image.isNull());

        QSignalSpy invalidated(m_window.get(), &QQuickWindow::sceneGraphInvalidated);
        m_window->setPersistentSceneGraph(false);
        m_window->setPersistentGraphics(false);
        m_window->hide();
        m_window->releaseResources();
        QTRY_VERIFY(!invalidated.isEmpty());
        const int created = SlideView::texturesCreated();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(near(centre(), Qt::yellow));
        QCOMPARE(SlideView::texturesCreated(), created + 1);
    }

    // Each window's textures belong to its own view: a window made after another has gone, however alike,
    // neither inherits its textures nor loses its own.
    void aLaterWindowHasTexturesOfItsOwn()
    {
        SlidePtr red = slide(Qt::red);
        m_view->setSlide(red.get());
        QVERIFY(near(centre(), Qt::red));
        m_window.reset();

        init();
        const int created = SlideView::texturesCreated();
        SlidePtr green = slide(Qt::green);
        m_view->setSlide(green.get());
        QVERIFY(near(centre(), Qt::green));
        QCOMPARE(SlideView::texturesCreated(), created + 1);

        // A second window beside it draws its own picture, and the first keeps its own.
        QQuickWindow other;
        other.setColor(Qt::black);
        other.resize(320, 240);
        auto* view = new SlideView(other.contentItem());
        view->setSize(QSizeF(320, 240));
        SlidePtr blue = slide(Qt::blue);
        view->setSlide(blue.get());
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        const QImage frame = other.grabWindow();
        QVERIFY(near(frame.pixelColor(frame.width() / 2, frame.height() / 2), Qt::blue));
        QVERIFY(near(centre(), Qt::green));
    }

private:
    std::unique_ptr<QQuickWindow> m_window;
    SlideView* m_view = nullptr;
};

QTEST_MAIN(TestSlideView)
#include "tst_slideview.moc"
