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
    void keyPressEvent(QKeyEvent* event) override { event->setAccepted(event->key() == Qt::Key_Escape); }
};

struct Fixture
{
    MemoryPreferencesStore store;
    QQuickWindow window;
    std::unique_ptr<WindowController> controller;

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
        QCOMPARE(f.store.flushCount, 0);
    }

    void f11TogglesAndIsRemembered()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        const QRect windowed = f.window.geometry();

        QTest::keyClick(&f.window, Qt::Key_F11);
        QTRY_COMPARE(f.window.visibility(), QWindow::FullScreen);
        QVERIFY(f.stored());
        QCOMPARE(f.store.flushCount, 1);

        QTest::keyClick(&f.window, Qt::Key_F11);
        QTRY_COMPARE(f.window.visibility(), QWindow::Windowed);
        QTRY_COMPARE(f.window.geometry().size(), windowed.size());
        QVERIFY(!f.stored());
    }

    void escapeLeavesFullScreenOnlyWhenNothingTakesIt()
    {
        Fixture f(true);
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QTRY_COMPARE(f.window.visibility(), QWindow::FullScreen);

        EscapeTaker page;
        page.setParentItem(f.window.contentItem());
        page.forceActiveFocus();
        QTest::keyClick(&f.window, Qt::Key_Escape);
        QTest::qWait(50);
        QCOMPARE(f.window.visibility(), QWindow::FullScreen);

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
        QTRY_VERIFY_WITH_TIMEOUT(
            f.controller->isPointerHidden(), WindowController::pointerHideDelayMs + 2000);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);

        QTest::mouseMove(&f.window, QPoint(120, 110));
        QTRY_VERIFY(!f.controller->isPointerHidden());
        QVERIFY(!QGuiApplication::overrideCursor());

        // Back in a window the pointer stays.
        QTest::keyClick(&f.window, Qt::Key_F11);
        QTRY_COMPARE(f.window.visibility(), QWindow::Windowed);
        QTest::qWait(WindowController::pointerHideDelayMs + 500);
        QVERIFY(!f.controller->isPointerHidden());
    }
};

QTEST_MAIN(TestWindowController)
#include "tst_windowcontroller.moc"
