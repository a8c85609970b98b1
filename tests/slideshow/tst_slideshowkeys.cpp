#include "SlideshowFixture.h"

#include <QKeyEvent>
#include <QTest>
#include <QWindow>

using namespace glimmora;
using namespace glimmora::test;

// Three pictures that cannot be prepared, so a step only shows which position it tried first.
class KeyProbeState : public SlideShowScreenState
{
public:
    QList<qint64> tried;
    QCoro::Task<SlidePtr> _resolveSlide(qint64 index) override
    {
        tried.append(index);
        co_return SlidePtr();
    }
};

class TestSlideshowKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<bool>("settingsOpen");
        QTest::addColumn<QString>("effect"); // empty: not handled, nothing changes

        const int none = Qt::NoModifier;
        QTest::newRow("Right") << int(Qt::Key_Right) << none << false << false << false << "next";
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << none << false << false << false << "next";
        QTest::newRow("main Enter (Return)") << int(Qt::Key_Return) << none << false << false << false << "next";
        QTest::newRow("Enter off the keypad") << int(Qt::Key_Enter) << none << false << false << false << "next";
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << true << false
                                      << "";
        QTest::newRow("Left") << int(Qt::Key_Left) << none << false << false << false << "previous";
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << none << false << false << false << "previous";
        QTest::newRow("Space") << int(Qt::Key_Space) << none << false << false << false << "pause";
        QTest::newRow("L") << int(Qt::Key_L) << none << false << false << false << "rate1";
        QTest::newRow("Shift+L") << int(Qt::Key_L) << int(Qt::ShiftModifier) << false << false << false << "rate1";
        QTest::newRow("K") << int(Qt::Key_K) << none << false << false << false << "rate2";
        QTest::newRow("B") << int(Qt::Key_B) << none << false << false << false << "ban";
        QTest::newRow("N") << int(Qt::Key_N) << none << false << false << false << "nsfw";
        QTest::newRow("F") << int(Qt::Key_F) << none << false << false << false << "favourites";
        QTest::newRow("P") << int(Qt::Key_P) << none << false << false << false << "safe";
        QTest::newRow("S") << int(Qt::Key_S) << none << false << false << false << "settings";
        QTest::newRow("Shift+S") << int(Qt::Key_S) << int(Qt::ShiftModifier) << false << false << false
                                 << "settings";
        QTest::newRow("Control+S") << int(Qt::Key_S) << int(Qt::ControlModifier) << false << false << false
                                   << "settings";
        QTest::newRow("H") << int(Qt::Key_H) << none << false << false << false << "controls";
        QTest::newRow("held Right repeats nothing") << int(Qt::Key_Right) << none << true << false << false << "";
        QTest::newRow("other key passes on") << int(Qt::Key_X) << none << false << false << false << "";
        QTest::newRow("P while settings are open") << int(Qt::Key_P) << none << false << false << true << "";
        QTest::newRow("Space while settings are open") << int(Qt::Key_Space) << none << false << false << true << "";
    }

    void keyTable()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, repeat);
        QFETCH(bool, keypad);
        QFETCH(bool, settingsOpen);
        QFETCH(QString, effect);

        SlideshowFixture fx;
        KeyProbeState state;
        state.setSettingsService(fx.settings.get());
        for (const char* title : {"a", "b", "c"})
            state._playlist.push_back(titledItem(QString::fromLatin1(title)));
        state._allImages = state._playlist;
        state._currentIndex = 1;
        state._currentSlide = std::make_unique<SlideItem>(state._playlist[1], QStringLiteral("b"), KenBurnsConfig{},
                                                          1000, QImage(), std::nullopt);
        state._settingsOpen = settingsOpen;
        const QString key1 = QStringLiteral("title:b");

        const bool handled = state.handleKey(key, modifiers, repeat, keypad);
        QCOMPARE(handled, !effect.isEmpty());

        // A step tries the neighbour first; a ban steps on in the rebuilt two-entry playlist.
        const QMap<QString, qint64> firstTried{{"next", 2}, {"previous", 0}, {"ban", 0}};
        QCOMPARE(state.tried.value(0, -1), firstTried.value(effect, -1));
        QCOMPARE(state.isPaused(), effect == QLatin1String("pause"));
        const qint64 rating = effect == QLatin1String("rate1") ? 1 : effect == QLatin1String("rate2") ? 2 : 0;
        QCOMPARE(fx.settings->getRating(key1), rating);
        QCOMPARE(fx.settings->bannedImages.count(key1), size_t(effect == QLatin1String("ban")));
        QCOMPARE(fx.settings->imageNsfwOverrides.count(key1), size_t(effect == QLatin1String("nsfw")));
        QCOMPARE(fx.settings->favoritesOnly, effect == QLatin1String("favourites"));
        QCOMPARE(fx.settings->safeModeOnly, effect == QLatin1String("safe"));
        QCOMPARE(state.settingsOpen(), settingsOpen || effect == QLatin1String("settings"));
        QCOMPARE(state.showControls(), effect != QLatin1String("controls"));
    }

    void onePressRunsOnceThroughTheApplicationFilter()
    {
        SlideshowFixture fx;
        SlideShowScreenState state;
        state.setSettingsService(fx.settings.get());
        state.componentComplete();
        QTRY_COMPARE(state.runningReloads(), 0);
        QWindow window;
        QObject item; // a key press reaches items after its window

        QKeyEvent press(QEvent::KeyPress, Qt::Key_H, Qt::NoModifier, QStringLiteral("h"));
        QVERIFY(QCoreApplication::sendEvent(&window, &press)); // handled: the window's item never sees it
        QCOMPARE(state.showControls(), false);
        QKeyEvent toItem(QEvent::KeyPress, Qt::Key_H, Qt::NoModifier, QStringLiteral("h"));
        QCoreApplication::sendEvent(&item, &toItem);
        QCOMPARE(state.showControls(), false);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_H, Qt::NoModifier, QStringLiteral("h"));
        QCoreApplication::sendEvent(&window, &release);
        QCOMPARE(state.showControls(), false);
    }

    void keysWithoutAPictureShowNothing()
    {
        SlideshowFixture fx;
        SlideShowScreenState state;
        state.setSettingsService(fx.settings.get());
        for (int key : {Qt::Key_L, Qt::Key_K, Qt::Key_B, Qt::Key_N, Qt::Key_Right, Qt::Key_Left})
            state.handleKey(key, Qt::NoModifier, false, false);
        QVERIFY(!state.messageVisible());
        QVERIFY(fx.settings->imageRatings.empty() && fx.settings->bannedImages.empty());
        QCOMPARE(fx.store->flushCount, 0);
    }
};

QTEST_MAIN(TestSlideshowKeys)
#include "tst_slideshowkeys.moc"
