/*
 * Runs the whole application in a window over temporary picture folders and an in-memory
 * preferences store, sends it keys, clicks and wheel events, and checks what the scene then shows.
 * init() gives a test its own directory, picture() fills it, and start() must come after that,
 * because it hands the folders to the application and runs it. From then on a test finds QML items
 * by object name and playback values through the state object. Changes that need the event loop
 * are awaited with the QTRY macros, while plain QVERIFY and QCOMPARE state what must hold at that
 * very moment. The platform object is shared between tests, so its directories and store are
 * replaced rather than kept.
 */
#include "ExifFixture.h"
#include "GlimmoraApp.h"
#include "platform/FrameTimingSource.h"
#include "platform/Platform.h"
#include "screens/slideshow/SlideShowScreenState.h"
#include "services/SettingsService.h"

#include <qcoro/qcorotask.h>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;

// The real screen, offscreen: keys pressed on the window, texts read from the overlays.
class TestSlideShowScreen : public QObject
{
    Q_OBJECT

    struct Running
    {
        // Members are destroyed in reverse order, so the window and its scene go before the engine
        // that runs their QML. Keep the engine declared first.
        std::unique_ptr<QQmlEngine> engine;
        std::unique_ptr<QQuickWindow> window;
        // Plain pointers into the running scene: they are usable no longer than the engine and
        // window above. Both stay null when the application gives no root item.
        QQuickItem* root = nullptr;
        QObject* state = nullptr;
    };

    // Starts the application with the given folders as its local sources. A default-made engine,
    // window and store per call keep one test's state out of the next. The caller must keep the
    // result alive while it uses the scene, since dropping it closes the window.
    Running start(const QStringList& folders, std::vector<std::pair<QString, PreferenceValue>> extra = {})
    {
        auto store = std::make_shared<MemoryPreferencesStore>();
        QStringList list;
        // One JSON object per folder, with the path put in as it stands, so a test folder's path
        // must hold no quote or backslash.
        for (const QString& f : folders)
            list.append(QStringLiteral("{\"path\":\"%1\",\"isNsfw\":false}").arg(f));
        store->setValue(QStringLiteral("local_folders_list"), list);
        store->setValue(QStringLiteral("slide_duration"), qint64(30));
        // The two online sources are off, so the playlist comes from the test's folders and counts
        // such as "1 / 3" can be foretold.
        store->setValue(QStringLiteral("enable_photos"), false);
        store->setValue(QStringLiteral("enable_drive"), false);
        // The test's own values come after the defaults, so an entry in extra for the same key is
        // the later write.
        for (const auto& [k, v] : extra)
            store->setValue(k, v);
        // The store has to be in place before runApplication, which would otherwise start with the
        // store of the test before it.
        Platform::instance().setPreferencesStore(store);
        m_store = store;

        Running r;
        r.engine = std::make_unique<QQmlEngine>();
        r.window = std::make_unique<QQuickWindow>();
        // The middle of this size, 640,360, is written out in the tests that click or turn the
        // wheel over the picture; change them together.
        r.window->resize(1280, 720);
        r.window->show();
        // Runs an event loop until the start-up coroutine has finished, so QML loading and other
        // queued work can go on meanwhile. The pictures may still be on their way when it returns,
        // hence the waits in the tests.
        r.root = QCoro::waitFor(runApplication(*r.engine, *r.window));
        if (r.root)
            r.state = r.root->findChild<QObject*>(QStringLiteral("slideShowState"));
        return r;
    }

    // A missing item gives a marker text instead of an empty one, so a failed comparison tells a
    // wrong name from a wrong text. A check that a text does not contain something would pass on
    // the marker too, so pair it with one for what is there.
    static QString text(QQuickItem* root, const char* name)
    {
        auto* item = root->findChild<QQuickItem*>(QLatin1String(name));
        return item ? item->property("text").toString()
                    : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }

    // The overlays are made in the background after the first picture: a test that looks at them waits.
    static bool overlaysMade(QQuickItem* root)
    {
        // The loader's item stays null until its component is complete, so finding the loader
        // itself is not enough.
        auto* loader = root->findChild<QQuickItem*>(QStringLiteral("overlays"));
        return loader && loader->property("item").value<QObject*>();
    }

    // An item that does not exist counts as not shown. That suits panels made on demand, but it
    // also means that a negative check passes for a misspelt name or before the overlays are made.
    // isVisible() takes the parents into account; opacity is not looked at.
    static bool shown(QQuickItem* root, const char* name)
    {
        auto* item = root->findChild<QQuickItem*>(QLatin1String(name));
        return item && item->isVisible();
    }

    // What is wrong with the overlays on screen, empty when nothing: one that leaves the window, two that
    // overlap, a text that sticks out of its overlay or is cut short.
    static QString overlayProblem(const QQuickWindow& window, QQuickItem* root)
    {
        // Object names of the overlays to compare. An overlay added to the screen is checked
        // against the others once it is listed here; an item nested in a listed one must stay out,
        // as it would count as an overlap.
        static const char* const overlays[]
            = {"topBar", "clock", "zoomBadge", "stutterBadge", "picturePanel", "previousArrow", "nextArrow",
                "toolbar", "compactModeChip", "messageBar", "loadingPanel", "emptyPanel"};
        const auto describe = [](const QString& name, const QRectF& box) {
            return QStringLiteral("%1 at %2,%3 %4x%5")
                .arg(name)
                .arg(box.x())
                .arg(box.y())
                .arg(box.width())
                .arg(box.height());
        };
        // Half a pixel of slack on each side, because centred or scaled items can end on
        // fractions: a box from -0.4 passes, one from -0.6 is reported.
        const QRectF inside = QRectF(QPointF(), window.size()).adjusted(-0.5, -0.5, 0.5, 0.5);
        QList<std::pair<QString, QRectF>> shown;
        for (const char* overlay : overlays) {
            const QString name = QLatin1String(overlay);
            auto* item = root->findChild<QQuickItem*>(name);
            if (!item && (name == u"emptyPanel" || name == u"loadingPanel"))
                continue; // made only while shown
            // For the other names a missing item is a problem in itself; skipping it would let a
            // renamed overlay drop out of the check unnoticed.
            if (!item)
                return QStringLiteral("no %1").arg(name);
            if (!item->isVisible() || item->opacity() == 0)
                continue;
            // Scene coordinates make boxes from different parents comparable with each other and
            // with the window.
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            if (!inside.contains(box))
                return describe(name, box) + QStringLiteral(" leaves the window");
            for (const auto& [otherName, otherBox] : shown) {
                // The box is shrunk by half a pixel before the comparison, so neighbours that
                // merely touch pass. A box from 100 to 150 is taken as 100.5 to 149.5: one
                // beginning at 149.8 beside it is fine, one beginning at 149 overlaps.
                if (box.adjusted(0.5, 0.5, -0.5, -0.5).intersects(otherBox))
                    return describe(name, box) + QStringLiteral(" overlaps ") + describe(otherName, otherBox);
            }
            // Added after the comparison, so an overlay is not compared with itself and a pair is
            // looked at once, when its second member comes up.
            shown.append({name, box});
            // The picture's title and the counter line may be elided; no other text may be cut.
            if (name == u"picturePanel")
                continue;
            // Searches the whole subtree, so labels deep inside buttons are found too. The text
            // class has no public header, which is why it is told by its class name.
            for (auto* text : item->findChildren<QQuickItem*>()) {
                if (!text->isVisible() || qstrcmp(text->metaObject()->className(), "QQuickText") != 0)
                    continue;
                const QRectF textBox = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
                // Two ways to lose text: the item elides it, or its box reaches more than a pixel
                // beyond the overlay's.
                if (text->property("truncated").toBool() || !box.adjusted(-1, -1, 1, 1).contains(textBox))
                    return describe(
                               QStringLiteral("\"%1\" of %2").arg(text->property("text").toString(), name),
                               textBox)
                        + QStringLiteral(" is cut");
            }
        }
        return {};
    }

    // A left click in the middle of a named item, as a user makes it.
    static bool click(QQuickWindow& window, QQuickItem* root, const QString& name)
    {
        QQuickItem* item = nullptr;
        // The search begins at the window's content item, not at root, so it covers items beside
        // root as well. Several may bear the name, for instance on pages lying over one another:
        // hidden ones are passed over and the last visible one is taken.
        for (auto* candidate : root->window()->contentItem()->findChildren<QQuickItem*>(name))
            if (candidate->isVisible())
                item = candidate;
        if (!item)
            return false;
        // The click goes through the window at the item's centre, not to the item directly, so
        // whatever lies on top there gets it. That is what makes the focus and hit tests mean
        // something.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return true;
    }

    // Writes a small one-coloured PNG under the test's directory, making the folders on the way.
    // Call it before start(), so that the first gathering finds the file.
    void picture(const QString& relative)
    {
        const QString file = m_dir->filePath(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(file, "PNG"));
    }

private Q_SLOTS:
    // Runs once, before the first init(), on the application object that QTEST_MAIN has made.
    void initTestCase() { initialiseApplication(*qGuiApp); }

    // Runs before each test and each data row. Assigning the new directory deletes the old one
    // with its pictures, and the application's own directories move into the new one, so no row
    // sees files left by another.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        Platform::instance().setDirectories(std::make_shared<FixedDirectories>(m_dir->filePath("home")));
    }

    void counterCountsWeightedEntries()
    {
        picture(QStringLiteral("Nyár/a.png"));
        // Ratings are looked up by source prefix and full path, so the key must repeat the path
        // exactly as the folder scan yields it, accent included.
        const QString key = QStringLiteral("local:") + m_dir->filePath(QStringLiteral("Nyár/a.png"));
        auto r = start({m_dir->filePath(QStringLiteral("Nyár"))},
            {{QStringLiteral("image_ratings_map"), QStringLiteral("{\"%1\":1}").arg(key)}});
        QVERIFY(r.state);
        QTRY_VERIFY(shown(r.root, "picturePanel"));
        // There is one file, yet the counter says 3: a rating of 1 gives the picture three places
        // in the playlist, and the counter counts places, not files.
        QVERIFY(text(r.root, "counterText").startsWith(QStringLiteral("1 / 3 kép | [←/→] léptetés")));
        QCOMPARE(text(r.root, "titleText"), QStringLiteral("a.png"));
        QCOMPARE(text(r.root, "sourceName"), QStringLiteral("Nyár"));
        QVERIFY(!shown(r.root, "loadingPanel"));
        QVERIFY(!shown(r.root, "emptyPanel"));
        QVERIFY(shown(r.root, "clock"));
        QCOMPARE(
            r.root->findChild<QQuickItem*>(QStringLiteral("likeButton"))->property("color").value<QColor>(),
            QColor(0x1976D2)); // highlighted: rated 1
    }

    // F with nothing liked: the empty panel stands on a dark backdrop, so it reads on any picture, and the
    // counter is gone instead of counting past an empty playlist.
    void favouritesWithNothingLikedLeaveAReadablePanel()
    {
        for (const char* name : {"p/a.png", "p/b.png", "p/c.png"})
            picture(QLatin1String(name));
        auto r = start({m_dir->filePath(QStringLiteral("p"))});
        QTRY_VERIFY(shown(r.root, "picturePanel"));
        QVERIFY(text(r.root, "counterText").startsWith(QStringLiteral("1 / 3 kép")));
        // The backdrop must be hidden at first, or its appearance after F would prove nothing.
        QVERIFY(!shown(r.root, "emptyBackdrop"));

        QTest::keyClick(r.window.get(), Qt::Key_F);
        QTRY_VERIFY(shown(r.root, "emptyPanel"));
        QCOMPARE(
            text(r.root, "emptyText"), QStringLiteral("Még nincsenek lájkolt képek a kedvencek listájában!"));
        QVERIFY(shown(r.root, "emptyBackdrop"));
        auto* backdrop = r.root->findChild<QQuickItem*>(QStringLiteral("emptyBackdrop"));
        QVERIFY(backdrop->property("color").value<QColor>().alphaF() > 0.9);
        auto* panel = r.root->findChild<QQuickItem*>(QStringLiteral("emptyPanel"));
        // Both boxes are taken to scene coordinates, as the two items need not share a parent. A
        // panel sticking out of the backdrop would have the picture behind part of its text.
        QVERIFY(backdrop->mapRectToScene(QRectF(QPointF(), backdrop->size()))
                    .contains(panel->mapRectToScene(QRectF(QPointF(), panel->size()))));
        QCOMPARE(QQmlProperty::read(r.state, QStringLiteral("playback.currentIndex")).toInt(), 0);
        // The first check alone would pass for a missing text item; the second proves that the
        // line is there and now begins with the key hints.
        QVERIFY(!text(r.root, "counterText").contains(QStringLiteral(" kép |")));
        QVERIFY(text(r.root, "counterText").startsWith(QStringLiteral("[←/→] léptetés")));

        QTest::keyClick(r.window.get(), Qt::Key_F);
        QTRY_VERIFY(!shown(r.root, "emptyBackdrop"));
        // The position before the slash is left open, since the list may come back at another
        // picture; the total of 3 is what must return.
        QTRY_VERIFY(text(r.root, "counterText").contains(QStringLiteral(" / 3 kép | ")));
    }

    // The keys belong to the screen only while it has the focus: a text field above it gets its letters.
    void aFieldAboveTheScreenGetsItsKeys()
    {
        picture(QStringLiteral("p/a.png"));
        auto r = start({m_dir->filePath(QStringLiteral("p"))});
        QTRY_VERIFY(shown(r.root, "picturePanel"));
        QQmlComponent component(r.engine.get());
        component.setData("import QtQuick\nimport QtQuick.Controls\nTextField { width: 200 }", QUrl());
        std::unique_ptr<QQuickItem> field(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(field, qPrintable(component.errorString()));
        // This sets the visual parent, which puts the field in the scene; the unique_ptr still
        // owns it and can delete it below.
        field->setParentItem(r.window->contentItem());
        field->forceActiveFocus();
        QTRY_VERIFY(field->hasActiveFocus());

        // L would bring up the message bar and H would hide the controls, so the two checks below
        // catch a key that reaches the screen as well as the field. Without Shift the field
        // receives small letters.
        for (Qt::Key key : {Qt::Key_L, Qt::Key_B, Qt::Key_H})
            QTest::keyClick(r.window.get(), key, Qt::NoModifier);
        QCOMPARE(field->property("text").toString(), QStringLiteral("lbh"));
        QVERIFY(!shown(r.root, "messageBar"));
        QVERIFY(shown(r.root, "controls"));

        field.reset(); // the field goes: the screen takes the keys again
        // Deleting the focused field leaves the keys with nobody. The state's signal asks the
        // screen to take them back, and the H below shows that it did.
        QMetaObject::invokeMethod(r.state, "focusRequested");
        QTest::keyClick(r.window.get(), Qt::Key_H);
        QTRY_VERIFY(!shown(r.root, "controls"));
    }

    void keysDriveTheOverlays()
    {
        picture(QStringLiteral("p/a.png"));
        picture(QStringLiteral("p/b.png"));
        auto r = start({m_dir->filePath(QStringLiteral("p"))});
        QTRY_VERIFY(shown(r.root, "picturePanel"));
        // The playlist is shuffled, so either file may come first; the title is remembered here
        // instead of being written into the test.
        const QString title = text(r.root, "titleText");

        QTest::keyClick(r.window.get(), Qt::Key_L);
        QTRY_VERIFY(shown(r.root, "messageBar"));
        QCOMPARE(text(r.root, "messageBar"), QStringLiteral("👍 Tetszik! (3x gyakrabban fog megjelenni)"));
        // Two pictures made two places; the liked one now has three, and 3 + 1 gives 4.
        QTRY_VERIFY(text(r.root, "counterText").contains(QStringLiteral(" / 4 kép")));

        QTest::keyClick(r.window.get(), Qt::Key_P); // safe mode off
        QTRY_COMPARE(text(r.root, "modeChip"), QStringLiteral("NSFW ON"));
        QTRY_COMPARE(
            text(r.root, "messageBar"), QStringLiteral("NSFW MÓD AKTÍV: Minden forrás engedélyezve!"));

        QTest::keyClick(r.window.get(), Qt::Key_H);
        QTRY_VERIFY(!shown(r.root, "controls"));
        QVERIFY(shown(r.root, "compactModeChip"));
        QCOMPARE(text(r.root, "compactModeChip"), QStringLiteral("NSFW"));
        QTest::keyClick(r.window.get(), Qt::Key_H);
        QTRY_VERIFY(shown(r.root, "controls"));

        QTest::keyClick(r.window.get(), Qt::Key_Space);
        QTRY_VERIFY(QQmlProperty::read(r.state, QStringLiteral("playback.isPaused")).toBool());
        auto* playPause = r.root->findChild<QQuickItem*>(QStringLiteral("playPauseButton"));
        QTRY_VERIFY(QQmlProperty::read(playPause, QStringLiteral("icon.source"))
                        .toUrl()
                        .path()
                        .endsWith(u"/play.svg"));
        // Liking, switching the mode, hiding the controls and pausing must all leave the same
        // picture on screen.
        QCOMPARE(text(r.root, "titleText"), title);
    }

    // After a click on any control of the screen, Space still pauses: no button keeps the keys.
    void spaceAfterClickingAControl_data()
    {
        QTest::addColumn<QString>("control");
        for (const char* name : {"modeChip", "favoritesChip", "likeButton", "loveButton", "banButton",
                 "nsfwButton", "previousArrow", "nextArrow", "skipPreviousButton", "playPauseButton",
                 "skipNextButton", "compactModeChip"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // A button that took the focus on a click would treat Space as a press of itself: the playback
    // would not flip, or something else would happen.
    void spaceAfterClickingAControl()
    {
        QFETCH(QString, control);
        for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
            picture(QStringLiteral("p/") + QLatin1String(name));
        auto r = start({m_dir->filePath(QStringLiteral("p"))}, {{QStringLiteral("safe_mode_only"), false}});
        QTRY_VERIFY(shown(r.root, "picturePanel"));
        // This chip is visible while the controls are hidden, so they are hidden first; otherwise
        // click() would find nothing to hit.
        if (control == u"compactModeChip") {
            QTest::keyClick(r.window.get(), Qt::Key_H);
            QTRY_VERIFY(shown(r.root, "compactModeChip"));
        }
        QVERIFY(click(*r.window, r.root, control));
        // A step or a mark may start its own work first; the key goes to the screen either way.
        QTRY_VERIFY(QQmlProperty::read(r.state, QStringLiteral("playback.currentSlide")).value<QObject*>());
        // Read after the click, because the control may have changed it: playPauseButton turns
        // playing into paused, so the first Space must then resume and the second pause again. Two
        // presses also catch a key that works just once.
        const bool paused = QQmlProperty::read(r.state, QStringLiteral("playback.isPaused")).toBool();
        QTest::keyClick(r.window.get(), Qt::Key_Space);
        QTRY_COMPARE(QQmlProperty::read(r.state, QStringLiteral("playback.isPaused")).toBool(), !paused);
        QTest::keyClick(r.window.get(), Qt::Key_Space);
        QTRY_COMPARE(QQmlProperty::read(r.state, QStringLiteral("playback.isPaused")).toBool(), paused);
    }

    // However the settings page is left, the slideshow has the keys again: Space pauses and opens nothing.
    void spaceAfterTheSettingsClose_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("closer");
        // Two ways in and three ways out give six rows. The names are object names of buttons
        // except for "S" and "Escape", which the test turns into key presses.
        for (const char* opener : {"settingsButton", "S"})
            for (const char* closer : {"backButton", "saveButton", "Escape"})
                QTest::addRow("%s then %s", opener, closer)
                    << QString::fromLatin1(opener) << QString::fromLatin1(closer);
    }

    void spaceAfterTheSettingsClose()
    {
        QFETCH(QString, opener);
        QFETCH(QString, closer);
        picture(QStringLiteral("p/a.png"));
        picture(QStringLiteral("p/b.png"));
        auto r = start({m_dir->filePath(QStringLiteral("p"))});
        QTRY_VERIFY(shown(r.root, "picturePanel"));
        auto* screens = r.root->findChild<QQuickItem*>(QStringLiteral("screens"));
        QVERIFY(screens);
        auto* state = qobject_cast<SlideShowScreenState*>(r.state);
        QVERIFY(state);
        // The first gathering must be over before the flushes are counted, or one from the
        // start-up could pass for the one made by closing the page.
        QTRY_VERIFY(!state->reload()->isLoading());
        const int flushed = m_store->flushCount;

        if (opener == u"S")
            QTest::keyClick(r.window.get(), Qt::Key_S);
        else
            QVERIFY(click(*r.window, r.root, opener));
        // The stack holds the slideshow and the settings page on top of it. Waiting until it is no
        // longer busy lets the page change finish: during it the buttons still move and a click
        // could miss.
        QTRY_COMPARE(screens->property("depth").toInt(), 2);
        QTRY_VERIFY(!screens->property("busy").toBool());
        if (closer == u"Escape")
            QTest::keyClick(r.window.get(), Qt::Key_Escape);
        else
            QVERIFY(click(*r.window, r.root, closer));
        QTRY_COMPARE(screens->property("depth").toInt(), 1);
        QTRY_VERIFY(!screens->property("busy").toBool());
        // Leaving the page stores and gathers again, which shuffles anew: the keys act on that playlist.
        // "Mentés" stores once itself and once more as the page closes; the slideshow gathers after each.
        QTRY_COMPARE(m_store->flushCount - flushed, closer == u"saveButton" ? 2 : 1);
        QTRY_VERIFY(!state->reload()->isLoading());

        QTest::keyClick(r.window.get(), Qt::Key_Space);
        QTRY_VERIFY(QQmlProperty::read(r.state, QStringLiteral("playback.isPaused")).toBool());
        // Still one page: Space did not press the settings button again, as it would if that
        // button had kept the focus.
        QCOMPARE(screens->property("depth").toInt(), 1);
        // After the new shuffle the slideshow may stand on either place. Right goes from 1 to 2,
        // and from 2 it wraps round to 1, so the expected counter depends on where it stood.
        const bool atFirst = text(r.root, "counterText").startsWith(QStringLiteral("1 / 2 kép"));
        QTest::keyClick(r.window.get(), Qt::Key_Right);
        const QString next = atFirst ? QStringLiteral("2 / 2 kép") : QStringLiteral("1 / 2 kép");
        QTRY_VERIFY(text(r.root, "counterText").startsWith(next));
    }

    // With the controls hidden a mark tells that playback is paused; ? and F1 show the help, which any key
    // or click closes without running the key's command.
    void pauseMarkAndHelp()
    {
        picture(QStringLiteral("p/a.png"));
        picture(QStringLiteral("p/b.png"));
        auto r = start({m_dir->filePath(QStringLiteral("p"))});
        QTRY_VERIFY(shown(r.root, "picturePanel"));
        QTest::keyClick(r.window.get(), Qt::Key_H);
        QTRY_VERIFY(!shown(r.root, "controls"));
        // With playback running there must be no mark, even though the controls are hidden: hiding
        // them is just one of its two conditions.
        QVERIFY(!shown(r.root, "pauseMark"));
        QTest::keyClick(r.window.get(), Qt::Key_Space);
        QTRY_VERIFY(shown(r.root, "pauseMark"));
        QTest::keyClick(r.window.get(), Qt::Key_Space);
        QTRY_VERIFY(!shown(r.root, "pauseMark"));
        QTest::keyClick(r.window.get(), Qt::Key_H);
        QTRY_VERIFY(shown(r.root, "controls"));

        QTest::keyClick(r.window.get(), Qt::Key_F1);
        QTRY_VERIFY(shown(r.root, "help"));
        QTest::keyClick(r.window.get(), Qt::Key_L); // closes the help only
        QTRY_VERIFY(!shown(r.root, "help"));
        // L normally likes the picture and brings up a message, so a hidden message bar shows that
        // the key was used up by the help.
        QVERIFY(!QQmlProperty::read(r.state, QStringLiteral("messageBar.visible")).toBool());
        QTest::keyClick(r.window.get(), '?');
        QTRY_VERIFY(shown(r.root, "help"));
        QTest::mouseClick(r.window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(640, 360));
        QTRY_VERIFY(!shown(r.root, "help"));
        QTest::keyClick(r.window.get(), Qt::Key_Space); // the keys are the slideshow's again
        QTRY_VERIFY(QQmlProperty::read(r.state, QStringLiteral("playback.isPaused")).toBool());
    }

    void wheelShowsTheZoomBadge()
    {
        picture(QStringLiteral("p/a.png"));
        auto r = start({m_dir->filePath(QStringLiteral("p"))});
        QTRY_VERIFY(shown(r.root, "picturePanel"));
        const QPoint centre(640, 360);
        // An angle delta of 120 is one notch of an ordinary wheel, turned away from the user. The
        // event is built by hand and sent straight to the window, with the global position
        // matching the local one.
        QWheelEvent up(centre, r.window->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(r.window.get(), &up);
        QTRY_VERIFY(shown(r.root, "zoomBadge"));
        // One notch leads to 114%, and the badge also says that the show is paused, since zooming
        // stops it. This is why Space, as resume, takes the zoom away below.
        QCOMPARE(r.root->findChild<QQuickItem*>(QStringLiteral("zoomBadge"))->property("text").toString(),
            QStringLiteral("Nagyítás: 114% • ⏸️ Vetítés szüneteltetve"));
        QVERIFY(!shown(r.root, "stutterBadge"));
        QTest::keyClick(r.window.get(), Qt::Key_Space); // resume clears the zoom
        QTRY_VERIFY(!shown(r.root, "zoomBadge"));
    }

    // The mouse on the picture: a click shows or hides the controls once the double-click interval is
    // over, a double click zooms without that, a click on a control never reaches the picture, and the
    // cursor tells whether the picture can be dragged.
    void mouseOnThePicture()
    {
        picture(QStringLiteral("p/a.png"));
        picture(QStringLiteral("p/b.png"));
        auto r = start({m_dir->filePath(QStringLiteral("p"))});
        QTRY_VERIFY(shown(r.root, "picturePanel"));
        // The timer that holds a single click back until it can no longer become a double click.
        // Its running property tells whether a click has reached the picture.
        auto* singleTap = r.root->findChild<QObject*>(QStringLiteral("singleTap"));
        QVERIFY(singleTap);
        const QPoint centre(640, 360);
        // The shape the screen's pointer handlers give the cursor over the picture.
        auto* screen = r.root->findChild<QQuickItem*>(QStringLiteral("slideShowScreen"));
        QVERIFY(screen);
        // Reads the property anew on each call, so QTRY_COMPARE sees the shape change while it
        // waits.
        const auto cursor = [&] { return Qt::CursorShape(screen->property("cursorShape").toInt()); };

        QVERIFY(click(*r.window, r.root, QStringLiteral("likeButton")));
        // The like button took the click. Had the picture received it too, the timer would be
        // running now and would hide the controls a moment later.
        QVERIFY(!singleTap->property("running").toBool());
        QVERIFY(r.state->property("showControls").toBool());

        QElapsedTimer sinceClick;
        // Started before the click, so the measured time includes the whole interval; started
        // after it, the last check could fail by a few milliseconds.
        sinceClick.start();
        QTest::mouseClick(r.window.get(), Qt::LeftButton, Qt::NoModifier, centre);
        QTRY_VERIFY(!r.state->property("showControls").toBool());
        QVERIFY(sinceClick.elapsed() >= QGuiApplication::styleHints()->mouseDoubleClickInterval());

        QTest::mouseDClick(r.window.get(), Qt::LeftButton, Qt::NoModifier, centre);
        QTRY_COMPARE(QQmlProperty::read(r.state, QStringLiteral("viewer.zoomPercent")).toInt(), 250);
        // The second click must stop the timer the first one started. The controls were hidden by
        // the click before, so they would come back if the timer still ran out.
        QVERIFY(!singleTap->property("running").toBool());
        QVERIFY(!r.state->property("showControls").toBool());
        QTest::keyClick(r.window.get(), Qt::Key_Space); // resume clears the zoom
        QTRY_COMPARE(QQmlProperty::read(r.state, QStringLiteral("viewer.zoomPercent")).toInt(), 100);

        QTest::mouseMove(r.window.get(), centre);
        QTRY_COMPARE(cursor(), Qt::ArrowCursor);
        QTest::mousePress(r.window.get(), Qt::LeftButton, Qt::NoModifier, centre);
        // Three pixels are too few for a drag, so a slightly shaky click does not move the
        // picture.
        QTest::mouseMove(r.window.get(), centre + QPoint(3, 0)); // within the drag threshold
        QVERIFY(!QQmlProperty::read(r.state, QStringLiteral("viewer.isDragging")).toBool());
        QTest::mouseMove(r.window.get(), centre + QPoint(30, 20));
        QTest::mouseMove(r.window.get(), centre + QPoint(40, 20));
        QTRY_VERIFY(QQmlProperty::read(r.state, QStringLiteral("viewer.isDragging")).toBool());
        QTRY_COMPARE(cursor(), Qt::ClosedHandCursor);
        // The offset is counted from the point of the press, not from where the drag was
        // recognised: the last move was to centre + 40,20 and the picture has moved by 40,20, the
        // first few pixels included.
        QCOMPARE(QQmlProperty::read(r.state, QStringLiteral("viewer.panOffset")).toPointF(), QPointF(40, 20));
        QTest::mouseRelease(r.window.get(), Qt::LeftButton, Qt::NoModifier, centre + QPoint(40, 20));
        QTRY_VERIFY(!QQmlProperty::read(r.state, QStringLiteral("viewer.isDragging")).toBool());
        QTest::mouseMove(r.window.get(), centre + QPoint(41, 20));
        QTRY_COMPARE(cursor(), Qt::OpenHandCursor);
        // Dragging pauses the show as zooming does. The Space that follows resumes it and puts the
        // picture back, after which there is nothing to drag and the arrow returns.
        QVERIFY(QQmlProperty::read(r.state, QStringLiteral("playback.isPaused")).toBool());
        QTest::keyClick(r.window.get(), Qt::Key_Space);
        QTRY_VERIFY(!QQmlProperty::read(r.state, QStringLiteral("viewer.zoomedOrPanned")).toBool());
        QTest::mouseMove(r.window.get(), centre);
        QTRY_COMPARE(cursor(), Qt::ArrowCursor);
    }

    // The day taken stands under the file name when the picture tells it and both switches are on.
    void dateLineUnderTheName_data()
    {
        QTest::addColumn<bool>("withExif");
        QTest::addColumn<bool>("dateSwitch");
        QTest::addColumn<bool>("fileNameSwitch");
        QTest::addColumn<bool>("dateShown");
        QTest::newRow("EXIF date") << true << true << true << true;
        QTest::newRow("no EXIF") << false << true << true << false;
        QTest::newRow("date switch off") << true << false << true << false;
        QTest::newRow("picture panel off") << true << true << false << false;
    }

    void dateLineUnderTheName()
    {
        QFETCH(bool, withExif);
        QFETCH(bool, dateSwitch);
        QFETCH(bool, fileNameSwitch);
        QFETCH(bool, dateShown);
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        // 0x9003 is the Exif tag for the time the picture was taken. The length of 20 is given
        // because the value includes its closing zero byte: 19 characters and the zero, which a
        // QByteArray made from the bare literal would leave out.
        const QByteArray exif = withExif
            ? testing::tiff({}, {{0x9003, QByteArray("2019:08:03 10:15:00\0", 20)}})
            : QByteArray();
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("p"))));
        QFile file(m_dir->filePath(QStringLiteral("p/a.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(testing::jpegWithExif(image, exif));
        file.close();
        auto r = start({m_dir->filePath(QStringLiteral("p"))},
            {{QStringLiteral("show_date_taken"), dateSwitch},
                {QStringLiteral("show_file_name"), fileNameSwitch}});
        // Waits for the slide, not the panel, because one row never shows the panel. Without this
        // wait that row could pass before there was a picture at all.
        QTRY_VERIFY(QQmlProperty::read(r.state, QStringLiteral("playback.currentSlide")).value<QObject*>());
        QTRY_COMPARE(shown(r.root, "picturePanel"), fileNameSwitch);
        // In the row without EXIF the line must stay away: the file's own modification time is no
        // substitute for the day taken.
        QCOMPARE(shown(r.root, "dateTakenText"), dateShown);
        if (dateShown) {
            QCOMPARE(text(r.root, "dateTakenText"), QStringLiteral("2019. augusztus 3., szombat"));
            auto* title = r.root->findChild<QQuickItem*>(QStringLiteral("titleText"));
            auto* date = r.root->findChild<QQuickItem*>(QStringLiteral("dateTakenText"));
            // The column and the title's row lay out at their next polish.
            QTRY_VERIFY(
                date->mapToScene(QPointF()).y() >= title->mapToScene(QPointF(0, title->height())).y());
            // The extra line makes the panel taller, so the layout is checked again with it.
            const QString problem = overlayProblem(*r.window, r.root);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }

    // In the quiet hours the window shows nothing but black, without a cursor; a click wakes it.
    void quietScreen()
    {
        picture(QStringLiteral("p/a.png"));
        picture(QStringLiteral("p/b.png"));
        auto r = start({m_dir->filePath(QStringLiteral("p"))});
        QTRY_VERIFY(shown(r.root, "picturePanel"));
        auto* state = qobject_cast<SlideShowScreenState*>(r.state);
        QVERIFY(state);
        QDateTime night(QDate(2026, 1, 10), QTime(23, 30));
        // The fixed clock goes in before the hours are set, so the outcome does not depend on when
        // the test is run.
        state->quiet()->setClock([night] { return night; });
        // Minutes since midnight, with the start later than the end, so the span runs over
        // midnight: from 1380 to 420. The clock says 23:30, which is 1410 and so inside it.
        state->settingsService()->setQuietHoursStart(23 * 60);
        state->settingsService()->setQuietHoursEnd(7 * 60);
        QTRY_VERIFY(shown(r.root, "quietScreen"));
        QVERIFY(!shown(r.root, "slides") && !shown(r.root, "overlays"));
        auto* dark = r.root->findChild<QQuickItem*>(QStringLiteral("quietScreen"));
        QCOMPARE(dark->property("color").value<QColor>(), QColor(Qt::black));
        QCOMPARE(dark->childItems().constFirst()->cursor().shape(), Qt::BlankCursor);

        QTest::mouseClick(r.window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(640, 360));
        QTRY_VERIFY(!shown(r.root, "quietScreen"));
        QVERIFY(shown(r.root, "slides"));
        // The click that wakes the screen does nothing more; the show goes on playing.
        QVERIFY(!QQmlProperty::read(r.state, QStringLiteral("playback.isPaused")).toBool());
    }

    void emptyAndTinyWindow()
    {
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("empty"))));
        auto r = start({m_dir->filePath(QStringLiteral("empty"))});
        QTRY_VERIFY(shown(r.root, "emptyPanel"));
        // The checks below would pass at once for overlays not made yet, and the tiny window could
        // not be tested without them.
        QTRY_VERIFY(overlaysMade(r.root));
        QCOMPARE(text(r.root, "emptyText"),
            QStringLiteral("Nincs megjeleníthető Safe kép a beállított forrásokban."));
        QVERIFY(!shown(r.root, "picturePanel"));
        QTest::keyClick(r.window.get(), Qt::Key_L); // nothing to rate: nothing shown
        // That nothing appears cannot be waited for, so the key is given a short time to have an
        // effect before the check.
        QTest::qWait(50);
        QVERIFY(!shown(r.root, "messageBar"));

        // Every overlay stays inside a tiny window.
        r.window->resize(320, 240);
        // The root follows the window's size through the event loop; measuring earlier would give
        // boxes from the old layout.
        QTRY_COMPARE(r.root->width(), 320.0);
        const QRectF window(0, 0, 320, 240);
        for (const char* name : {"emptyPanel", "topBar", "clock", "toolbar", "previousArrow", "nextArrow"}) {
            auto* item = r.root->findChild<QQuickItem*>(QLatin1String(name));
            QVERIFY(item);
            const QRectF box = item->mapRectToItem(r.root, QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(window.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box),
                qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                               .arg(QLatin1String(name))
                               .arg(box.x())
                               .arg(box.y())
                               .arg(box.width())
                               .arg(box.height())));
        }
    }

    // Every overlay shown stays inside the window and covers no other, in the smallest window and in large
    // ones, in each state that adds or moves one. The screen is at its widest with the clock on and the
    // picture panel shown, as here.
    void overlaysNeverOverlap_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("zoomed");
        QTest::addColumn<bool>("stuttering");
        QTest::addColumn<bool>("controlsHidden");
        QTest::addColumn<bool>("message");
        // Four sizes with six states each give 24 rows, and the size leads the row name, so a
        // failure tells at once which layout broke.
        for (const QSize size : {QSize(320, 240), QSize(800, 600), QSize(1280, 800), QSize(1920, 1080)}) {
            const QByteArray at = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
            QTest::newRow(at + " playing") << size << false << false << false << false;
            QTest::newRow(at + " zoomed and paused") << size << true << false << false << false;
            QTest::newRow(at + " stuttering") << size << false << true << false << false;
            QTest::newRow(at + " zoomed and stuttering") << size << true << true << false << false;
            QTest::newRow(at + " controls hidden, zoomed") << size << true << false << true << false;
            QTest::newRow(at + " message while zoomed") << size << true << false << false << true;
        }
    }

    void overlaysNeverOverlap()
    {
        QFETCH(QSize, size);
        QFETCH(bool, zoomed);
        QFETCH(bool, stuttering);
        QFETCH(bool, controlsHidden);
        QFETCH(bool, message);
        // Names with spaces and an accent, longer than those in the other tests, give the picture
        // panel more text to fit in at 320 x 240.
        picture(QStringLiteral("Nyár 2024/Balaton naplemente.png"));
        auto r = start({m_dir->filePath(QStringLiteral("Nyár 2024"))});
        QVERIFY(r.state);
        r.window->resize(size);
        QTRY_COMPARE(r.root->size(), QSizeF(size));
        QTRY_VERIFY(QQmlProperty::read(r.state, QStringLiteral("playback.currentSlide")).value<QObject*>());
        QTRY_VERIFY(overlaysMade(r.root));

        if (stuttering) {
            auto* timings = r.root->findChild<FrameTimingSource*>();
            QVERIFY(timings);
            timings->setBatchInterval(3600 * 1000); // the window's own quick frames do not end the stutter
            QList<FrameTiming> slow;
            // Frames begin 16667 apart and each takes 40000, more than two such steps (33334), so
            // all 45 are late. The batch is sent twice, and the state is read without waiting, so
            // it must be updated while the signal is being emitted.
            for (int i = 0; i < 45; ++i)
                slow.append(FrameTiming {qint64(i) * 16667, qint64(i) * 16667 + 40000});
            Q_EMIT timings->framesTimed(slow);
            Q_EMIT timings->framesTimed(slow);
            QVERIFY(QQmlProperty::read(r.state, QStringLiteral("playback.isStuttering")).toBool());
        }
        if (zoomed) {
            const QPoint centre(size.width() / 2, size.height() / 2);
            QWheelEvent up(centre, r.window->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(r.window.get(), &up);
            // The pause is the sign that the wheel event has been handled and the zoom is in
            // force.
            QTRY_VERIFY(QQmlProperty::read(r.state, QStringLiteral("playback.isPaused")).toBool());
        }
        if (controlsHidden) {
            QTest::keyClick(r.window.get(), Qt::Key_H);
            QTRY_VERIFY(!r.state->property("showControls").toBool());
        }
        if (message) {
            QTest::keyClick(r.window.get(), Qt::Key_P);
            QTRY_VERIFY(QQmlProperty::read(r.state, QStringLiteral("messageBar.visible")).toBool());
        }

        // Checked once, after a frame has been drawn and so every row laid out: the message bar does not
        // stay.
        QSignalSpy frames(r.window.get(), &QQuickWindow::frameSwapped);
        // The spy is connected before the frame is asked for, so the frame cannot slip by unseen.
        r.window->update();
        QTRY_VERIFY(!frames.isEmpty());
        QCOMPARE(shown(r.root, "zoomBadge"), zoomed);
        // Zooming pauses the show and its badge replaces the stutter badge: in the row with both,
        // just the zoom badge may be visible.
        QCOMPARE(shown(r.root, "stutterBadge"), stuttering && !zoomed);
        QCOMPARE(shown(r.root, "topBar"), !controlsHidden);
        QCOMPARE(shown(r.root, "compactModeChip"), controlsHidden);
        QCOMPARE(shown(r.root, "messageBar"), message);
        // The checks above make sure that the state under test is really on screen; without them
        // the layout check could pass on a screen lacking the very overlay in question.
        const QString problem = overlayProblem(*r.window, r.root);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

private:
    // Replaced by init(). It must outlive the application that start() runs on its files, which
    // holds because that one is local to the test.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The store of the latest start(), shared with the platform object and kept here so that a
    // test can read its flush count.
    std::shared_ptr<MemoryPreferencesStore> m_store;
};

// Makes the application object and runs the private slots as tests. The moc include after it is
// needed because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestSlideShowScreen)
#include "tst_slideshowscreen.moc"
