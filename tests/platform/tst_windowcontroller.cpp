/*
 * Drives WindowController through real key and mouse events on a shown window and checks full
 * screen, the window's place and the hiding of the pointer. Most tests build a Fixture, which
 * fills an in-memory store, shows the window, and then creates the controller and applies the
 * start state. What the user changes is read back from that store, while placement is checked
 * through the static functions, without a controller. State changes arrive through the event loop,
 * so they are polled, and checks that nothing happens wait a fixed time first.
 */
#include "platform/PreferencesStore.h"
#include "platform/WindowController.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace glimmora;

namespace {

// Stands for a page or dialog that keeps Escape for itself.
class EscapeTaker : public QQuickItem
{
protected:
    // Other keys are explicitly not accepted, so they travel on as if this item were not there.
    void keyPressEvent(QKeyEvent* event) override { event->setAccepted(event->key() == Qt::Key_Escape); }
};

// The controller is declared last and therefore destroyed first, while the store and window it was
// given still exist.
struct Fixture
{
    MemoryPreferencesStore store;
    QQuickWindow window;
    std::unique_ptr<WindowController> controller;

    // The preference must be in the store before applyStartState() runs. When nothing is stored,
    // the key stays absent instead of being written as false, as on a first start.
    explicit Fixture(bool storedFullScreen = false, bool forced = false)
    {
        if (storedFullScreen)
            store.setValue(WindowController::preferenceKey, true);
        window.resize(640, 400);
        window.show();
        controller = std::make_unique<WindowController>(window, store);
        controller->applyStartState(forced);
        window.requestActivate();
    }

    // A missing key reads as false, so this cannot tell "never stored" from "stored as windowed".
    bool stored() { return store.getBool(WindowController::preferenceKey).value_or(false); }
};

} // namespace

class TestWindowController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startState_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("first start") << false << false << false;
        QTest::newRow("remembered") << true << false << true;
        QTest::newRow("--fullscreen") << false << true << true;
        QTest::newRow("--fullscreen over remembered") << true << true << true;
    }

    void startState()
    {
        QFETCH(bool, stored);
        QFETCH(bool, forced);
        QFETCH(bool, fullScreen);
        Fixture f(stored, forced);
        QTRY_COMPARE(f.controller->isFullScreen(), fullScreen);
        QCOMPARE(f.window.visibility() == QWindow::FullScreen, fullScreen);
        // The command line holds for its run; what is stored stays the user's own choice.
        QCOMPARE(f.stored(), stored);
        // Starting up must not write to the store, whichever way full screen was chosen.
        QCOMPARE(f.store.flushCount, 0);
    }

    void f11TogglesAndIsRemembered()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        const QRect windowed = f.window.geometry();
        // Compared as a difference, so flushes made while the window settled do not count.
        const int flushes = f.store.flushCount;

        QTest::keyClick(&f.window, Qt::Key_F11);
        QTRY_COMPARE(f.window.visibility(), QWindow::FullScreen);
        QVERIFY(f.stored());
        QCOMPARE(f.store.flushCount, flushes + 1); // written at once

        QTest::keyClick(&f.window, Qt::Key_F11);
        QTRY_COMPARE(f.window.visibility(), QWindow::Windowed);
        // Compares the size and not the position, which may shift when the window returns.
        QTRY_COMPARE(f.window.geometry().size(), windowed.size());
        QVERIFY(!f.stored());
    }

    // Nothing here grants full screen (the test's X server runs no window manager): the window covers the
    // screen itself, and leaving full screen brings its window back.
    void fullScreenWithoutWindowManager()
    {
        Fixture f(false, true);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QTRY_COMPARE(f.window.geometry(), f.window.screen()->geometry());
        QTest::keyClick(&f.window, Qt::Key_F11);
        QTRY_COMPARE(f.window.geometry().size(), QSize(640, 400));
        // The frameless flag must not outlast full screen, or the window would come back without
        // its frame.
        QVERIFY(!(f.window.flags() & Qt::FramelessWindowHint));
    }

    // The first place is 80 percent of the available area, at most 1600x1000, centred. For
    // 1280x800 that is 1024x640 with margins of 128 and 80. Under a 30 pixel panel the height is
    // 616 of 770, and the top is 30 + 77 = 107. On 3840x2160 the 3072x1728 is cut to 1600x1000,
    // leaving margins of 1120 and 580.
    void firstPlace_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("place");
        QTest::newRow("1280x800") << QRect(0, 0, 1280, 800) << QRect(128, 80, 1024, 640);
        QTest::newRow("1280x800 under a panel") << QRect(0, 30, 1280, 770) << QRect(128, 107, 1024, 616);
        QTest::newRow("3840x2160: at most 1600x1000")
            << QRect(0, 0, 3840, 2160) << QRect(1120, 580, 1600, 1000);
        // The area's own origin counts: 1920 + 192 = 2112.
        QTest::newRow("a second screen") << QRect(1920, 0, 1920, 1080) << QRect(2112, 108, 1536, 864);
    }

    void firstPlace()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, place);
        QCOMPARE(WindowController::firstGeometry(available), place);
    }

    // Stored places come back as they were, moved and shrunk onto the screen where they stick out; a place
    // on a screen that is gone gives the first place. The test screen is 1920x1080.
    void storedPlace_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QRect>("place");
        const QRect screen(0, 0, 1920, 1080);
        QTest::newRow("nothing stored") << QString() << WindowController::firstGeometry(screen);
        QTest::newRow("as left") << "50,60,700,500" << QRect(50, 60, 700, 500);
        // The size fits, so the place is only moved: 1920 - 800 = 1120 and 1080 - 600 = 480.
        QTest::newRow("sticking out") << "1500,700,800,600" << QRect(1120, 480, 800, 600);
        // Too large in both directions, so it shrinks to the screen and its left edge moves from
        // -10 to 0.
        QTest::newRow("larger than the screen") << "-10,0,3000,2000" << screen;
        QTest::newRow("on a screen that is gone")
            << "5000,5000,800,600" << WindowController::firstGeometry(screen);
        // One unreadable number discards the whole place; the three good ones are not used.
        QTest::newRow("damaged") << "50,60,x,500" << WindowController::firstGeometry(screen);
    }

    void storedPlace()
    {
        QFETCH(QString, stored);
        QFETCH(QRect, place);
        // The expected places are worked out for this screen, so another size should fail here
        // with a clear cause.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1920, 1080));
        MemoryPreferencesStore store;
        if (!stored.isEmpty())
            store.setValue(WindowController::geometryKey, stored);
        QQuickWindow window;
        WindowController::placeWindow(window, store);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.geometry(), place);
    }

    // Moved and resized, the window's place is stored once it rests, and the next run opens there.
    void placeIsRemembered()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.window.setGeometry(QRect(70, 90, 900, 560));
        // Stored as x, y, width and height, separated by commas. Polled, because the write waits
        // until the window rests.
        QTRY_COMPARE(f.store.getString(WindowController::geometryKey).value_or(QString()),
            QStringLiteral("70,90,900,560"));
        // The flag must really be stored as false; a missing one would fail here.
        QCOMPARE(f.store.getBool(WindowController::maximizedKey), std::optional<bool>(false));

        QQuickWindow next;
        WindowController::placeWindow(next, f.store);
        // The second window is never shown, so placeWindow() has to set the geometry by itself.
        QCOMPARE(next.geometry(), QRect(70, 90, 900, 560));
    }

    void escapeLeavesFullScreenOnlyWhenNothingTakesIt()
    {
        // Starts from a stored true, so the false checked later can only come from leaving with
        // Escape.
        Fixture f(true);
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QTRY_COMPARE(f.window.visibility(), QWindow::FullScreen);

        EscapeTaker page;
        page.setParentItem(f.window.contentItem());
        // Keys go to the focused item first, which gives the page its chance to take Escape.
        page.forceActiveFocus();
        QTest::keyClick(&f.window, Qt::Key_Escape);
        QTest::qWait(50);
        QCOMPARE(f.window.visibility(), QWindow::FullScreen);

        // Takes the page out of the window and hands focus back, so the next Escape finds nobody
        // who accepts it.
        page.setParentItem(nullptr);
        f.window.contentItem()->forceActiveFocus();
        QTest::keyClick(&f.window, Qt::Key_Escape);
        QTRY_COMPARE(f.window.visibility(), QWindow::Windowed);
        QVERIFY(!f.stored());

        // In a window Escape belongs to whoever wants it.
        QTest::keyClick(&f.window, Qt::Key_Escape);
        QTest::qWait(50);
        QCOMPARE(f.window.visibility(), QWindow::Windowed);
    }

    void pointerHidesWhenItRestsInFullScreen()
    {
        Fixture f(true);
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QTRY_COMPARE(f.window.visibility(), QWindow::FullScreen);
        QTest::mouseMove(&f.window, QPoint(100, 100));
        QVERIFY(!f.controller->isPointerHidden());
        // The delay itself plus two seconds of slack for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(
            f.controller->isPointerHidden(), WindowController::pointerHideDelayMs + 2000);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);

        QTest::mouseMove(&f.window, QPoint(120, 110));
        QTRY_VERIFY(!f.controller->isPointerHidden());
        // A null override cursor shows that the blank one was taken off again and not merely
        // replaced by another shape.
        QVERIFY(!QGuiApplication::overrideCursor());

        // Back in a window the pointer stays.
        QTest::keyClick(&f.window, Qt::Key_F11);
        QTRY_COMPARE(f.window.visibility(), QWindow::Windowed);
        // Waits past the delay, so a hide timer still running from full screen would be caught.
        QTest::qWait(WindowController::pointerHideDelayMs + 500);
        QVERIFY(!f.controller->isPointerHidden());
    }
};

QTEST_MAIN(TestWindowController)
#include "tst_windowcontroller.moc"
