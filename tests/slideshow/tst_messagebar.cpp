/*
 * Tests the message bar's state object directly, with no view: tones are turned into colours by a
 * static lookup, and messages are followed through the getters and a spy on the change signal. The
 * table-driven tests get their rows from the slot of the same name ending in _data, which Qt Test
 * runs first. Tests that show a message build their own bar, so no signal count or running display
 * time carries over from one row to the next.
 */
#include "components/MessageBarState.h"

#include <QSignalSpy>
#include <QTest>

using namespace glimmora;

// The message bar both screens show: what each tone looks like, how long a message stays and when the
// view is told.
class TestMessageBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The bar's colour carries the meaning: green safe, red NSFW, ban or failure, blue like, pink strong
    // like, grey neutral, amber favourites on, blue-grey favourites off.
    void toneColours_data()
    {
        QTest::addColumn<MessageTone>("tone");
        QTest::addColumn<int>("hueFrom"); // HSV hue range, wrapping past 360
        QTest::addColumn<int>("hueTo");
        QTest::addColumn<int>("saturationFrom");
        QTest::addColumn<int>("saturationTo");
        QTest::newRow("safe: green") << MessageTone::Safe << 90 << 150 << 100 << 255;
        // An upper bound of 375 stands for hue 15 past the wrap: a red at hue 5 is read as 365 and
        // passes, while one at 350 is compared as it is.
        QTest::newRow("NSFW: red") << MessageTone::Nsfw << 345 << 375 << 150 << 255;
        QTest::newRow("failed save: red") << MessageTone::SaveFailed << 345 << 375 << 150 << 255;
        QTest::newRow("failure: red") << MessageTone::Failure << 345 << 375 << 150 << 255;
        QTest::newRow("like: blue") << MessageTone::Like << 195 << 235 << 120 << 255;
        QTest::newRow("strong like: pink") << MessageTone::StrongLike << 310 << 345 << 120 << 255;
        // Qt reports hue -1 for a pure grey, which becomes 359 here and fits the full circle, so
        // the saturation limit of 20 is what decides this row.
        QTest::newRow("neutral: grey") << MessageTone::Neutral << 0 << 360 << 0 << 20;
        QTest::newRow("favourites on: amber") << MessageTone::FavouritesOn << 30 << 50 << 150 << 255;
        QTest::newRow("favourites off: blue-grey") << MessageTone::FavouritesOff << 185 << 215 << 40 << 110;
    }

    void toneColours()
    {
        QFETCH(MessageTone, tone);
        QFETCH(int, hueFrom);
        QFETCH(int, hueTo);
        QFETCH(int, saturationFrom);
        QFETCH(int, saturationTo);
        const QColor colour = MessageBarState::colorOf(tone);
        const int hue = colour.hsvHue() < hueFrom ? colour.hsvHue() + 360 : colour.hsvHue();
        // Hue means little in a near-grey, so it is skipped below saturation 20. A grey still
        // can't pass for a coloured tone, as those rows ask for at least 40 in the next check.
        QVERIFY2(colour.hsvSaturation() < 20 || (hue >= hueFrom && hue <= hueTo), qPrintable(colour.name()));
        QVERIFY2(colour.hsvSaturation() >= saturationFrom && colour.hsvSaturation() <= saturationTo,
            qPrintable(colour.name()));
    }

    // The settings page's tones, pinned: its texts stand on these colours.
    void settingsTones()
    {
        // Exact matches, unlike the ranges above: another shade of red for Failure could pass
        // there and would still fail here.
        QCOMPARE(MessageBarState::colorOf(MessageTone::Success), QColor(0x2E7D32));
        QCOMPARE(MessageBarState::colorOf(MessageTone::Failure), QColor(0xC62828));
        QCOMPARE(MessageBarState::colorOf(MessageTone::Ordinary), QColor(0x323232));
    }

    void showsThenHides()
    {
        MessageBarState bar;
        QSignalSpy changes(&bar, &MessageBarState::changed);
        bar.show(QStringLiteral("👍"), QStringLiteral("Tetszik"), MessageTone::Like, 50);
        QCOMPARE(changes.count(), 1);
        QVERIFY(bar.visible());
        QCOMPARE(bar.emoji(), QStringLiteral("👍"));
        QCOMPARE(bar.text(), QStringLiteral("Tetszik"));
        QCOMPARE(bar.tone(), MessageTone::Like);
        QVERIFY(!bar.busy());
        // Nothing has called hide() yet; the macro keeps the event loop running while it waits, so
        // the bar can hide itself.
        QTRY_VERIFY(!bar.visible());
        QCOMPARE(changes.count(), 2);
        bar.hide();
        QCOMPARE(changes.count(), 2); // hidden already
    }

    // A message shown again is announced only when something about it differs; its time starts again
    // either way.
    void repeatsAreAnnouncedOnlyWhenDifferent_data()
    {
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("text");
        QTest::addColumn<MessageTone>("tone");
        QTest::addColumn<bool>("busy");
        // The count includes the first show, so 1 means the second one was silent and 2 that it
        // was announced.
        QTest::addColumn<int>("changes");
        QTest::newRow("the same again") << "⚠️"
                                        << "Hiba" << MessageTone::Failure << false << 1;
        QTest::newRow("another text") << "⚠️"
                                      << "Másik hiba" << MessageTone::Failure << false << 2;
        QTest::newRow("another emoji") << "🛡️"
                                       << "Hiba" << MessageTone::Failure << false << 2;
        // Both tones lie in the same red range, yet the switch must still be announced.
        QTest::newRow("another tone") << "⚠️"
                                      << "Hiba" << MessageTone::SaveFailed << false << 2;
        QTest::newRow("now busy") << "⚠️"
                                  << "Hiba" << MessageTone::Failure << true << 2;
    }

    void repeatsAreAnnouncedOnlyWhenDifferent()
    {
        QFETCH(QString, emoji);
        QFETCH(QString, text);
        QFETCH(MessageTone, tone);
        QFETCH(bool, busy);
        QFETCH(int, changes);
        MessageBarState bar;
        QSignalSpy spy(&bar, &MessageBarState::changed);
        // The long display time keeps the bar from hiding during the test, which would add a
        // signal to the count.
        bar.show(QStringLiteral("⚠️"), QStringLiteral("Hiba"), MessageTone::Failure, 60000);
        bar.show(emoji, text, tone, 60000, busy);
        QCOMPARE(spy.count(), changes);
        QCOMPARE(bar.text(), text);
        QCOMPARE(bar.busy(), busy);
        QCOMPARE(bar.color(), MessageBarState::colorOf(tone));
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below for the
// meta-object to be linked.
QTEST_MAIN(TestMessageBar)
#include "tst_messagebar.moc"
