#include "screens/slideshow/SlidePreparer.h"
#include "SlideshowFixture.h"

#include <QKeyEvent>
#include <QTest>
#include <QWindow>

using namespace glimmora;
using namespace glimmora::test;

// The first preparation succeeds, so a picture is on screen; later ones fail, so a step only shows which
// picture it tried first.
class KeyProbe : public SlidePreparer
{
public:
    explicit KeyProbe(const SlideshowFixture& fx)
        : SlidePreparer(fx.settings.get(), nullptr, std::make_shared<std::mt19937_64>(1))
    { }
    QList<ImageItemPtr> tried;
    bool first = true;
    QCoro::Task<SlidePtr> resolveSlide(ImageItemPtr item) override
    {
        if (std::exchange(first, false))
            co_return std::make_unique<SlideItem>(
                item, *item->localFile(), KenBurnsConfig {}, 60000, QImage(), std::nullopt);
        tried.append(item);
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
        QTest::newRow("main Enter (Return)")
            << int(Qt::Key_Return) << none << false << false << false << "next";
        QTest::newRow("Enter off the keypad")
            << int(Qt::Key_Enter) << none << false << false << false << "next";
        QTest::newRow("keypad Enter")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << true << false << "";
        QTest::newRow("Left") << int(Qt::Key_Left) << none << false << false << false << "previous";
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << none << false << false << false << "previous";
        QTest::newRow("Space") << int(Qt::Key_Space) << none << false << false << false << "pause";
        QTest::newRow("media play") << int(Qt::Key_MediaPlay) << none << false << false << false << "pause";
        QTest::newRow("media pause") << int(Qt::Key_MediaPause) << none << false << false << false << "pause";
        QTest::newRow("media play/pause")
            << int(Qt::Key_MediaTogglePlayPause) << none << false << false << false << "pause";
        QTest::newRow("media next") << int(Qt::Key_MediaNext) << none << false << false << false << "next";
        QTest::newRow("media previous")
            << int(Qt::Key_MediaPrevious) << none << false << false << false << "previous";
        QTest::newRow("Escape passes on") << int(Qt::Key_Escape) << none << false << false << false << "";
        QTest::newRow("L") << int(Qt::Key_L) << none << false << false << false << "rate1";
        QTest::newRow("Shift+L") << int(Qt::Key_L) << int(Qt::ShiftModifier) << false << false << false
                                 << "rate1";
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
        QTest::newRow("held Right repeats nothing")
            << int(Qt::Key_Right) << none << true << false << false << "";
        QTest::newRow("other key passes on") << int(Qt::Key_X) << none << false << false << false << "";
        QTest::newRow("P while settings are open") << int(Qt::Key_P) << none << false << false << true << "";
        QTest::newRow("Space while settings are open")
            << int(Qt::Key_Space) << none << false << false << true << "";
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
        for (const char* name : {"a.png", "b.png", "c.png"})
            QVERIFY(fx.picture(QStringLiteral("f/") + QLatin1String(name)));
        fx.addFolder(QStringLiteral("f"));
        fx.settings->setSlideDuration(60);
        SlideShowScreenState state;
        state.setSettingsService(fx.settings.get());
        auto probe = std::make_shared<KeyProbe>(fx);
        state.setSlidePreparer(probe);
        QVERIFY(reloadAndWait(state));
        QVERIFY(state.playback()->currentSlide());
        QCOMPARE(state.playback()->currentIndex(), 0);
        const Playlist before = state.playback()->playlist();
        const QString key1 = state.playback()->currentSlide()->uniqueKey();
        if (settingsOpen)
            state.openSettings();

        const bool handled = state.handleKey(key, modifiers, repeat, keypad);
        QCOMPARE(handled, !effect.isEmpty());

        // A step tries the neighbour first; a ban steps on in the rebuilt two-entry playlist.
        if (effect == QLatin1String("next") || effect == QLatin1String("previous")) {
            QTRY_VERIFY(!probe->tried.isEmpty());
            QCOMPARE(probe->tried.front(), before[effect == QLatin1String("next") ? 1 : 2]);
        } else if (effect == QLatin1String("ban")) {
            QTRY_VERIFY(!probe->tried.isEmpty());
            QCOMPARE(state.playback()->playlistLength(), 2);
            QCOMPARE(probe->tried.front(), state.playback()->playlist()[1]);
        } else {
            QTest::qWait(50);
            QVERIFY(probe->tried.isEmpty());
        }
        QCOMPARE(state.playback()->isPaused(), effect == QLatin1String("pause"));
        const qint64 rating = effect == QLatin1String("rate1") ? 1 : effect == QLatin1String("rate2") ? 2 : 0;
        QCOMPARE(fx.settings->curation().getRating(key1), rating);
        QCOMPARE(fx.settings->curation().bannedImages().count(key1), size_t(effect == QLatin1String("ban")));
        QCOMPARE(fx.settings->curation().imageNsfwOverrides().count(key1),
            size_t(effect == QLatin1String("nsfw")));
        QCOMPARE(fx.settings->favoritesOnly(), effect == QLatin1String("favourites"));
        QCOMPARE(fx.settings->safeModeOnly(), effect == QLatin1String("safe"));
        QCOMPARE(state.settingsOpen(), settingsOpen || effect == QLatin1String("settings"));
        QCOMPARE(state.showControls(), effect != QLatin1String("controls"));
    }

    void keysWithoutAPictureShowNothing()
    {
        SlideshowFixture fx;
        SlideShowScreenState state;
        state.setSettingsService(fx.settings.get());
        for (int key : {Qt::Key_L, Qt::Key_K, Qt::Key_B, Qt::Key_N, Qt::Key_Right, Qt::Key_Left})
            state.handleKey(key, Qt::NoModifier, false, false);
        QVERIFY(!state.messageBar()->visible());
        QVERIFY(
            fx.settings->curation().imageRatings().empty() && fx.settings->curation().bannedImages().empty());
        QCOMPARE(fx.store->flushCount, 0);
    }
};

QTEST_MAIN(TestSlideshowKeys)
#include "tst_slideshowkeys.moc"
