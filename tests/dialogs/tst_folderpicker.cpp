/*
 * Drives the folder picker's view and state against a fake Drive and checks both what the dialog
 * shows and what it hands back. init() builds a fresh fixture and folder tree before a test row,
 * open() loads the view over a picker and starts a pick, and the test then clicks or types through
 * the host. Listings, redraws and the result arrive through the event loop, so the tests wait with
 * the QTRY macros before a step that depends on them. cleanup() ends a test row by asking the
 * fixture for problems in the recorded traffic.
 */
#include "dialogs/DialogHost.h"
#include "dialogs/FolderPickerModalState.h"
#include "google/GoogleFixture.h"

#include <QSignalSpy>

using namespace glimmora;
using namespace glimmora::fake;

namespace {

using Picked = std::optional<std::vector<DriveFolderInfo>>;

// Turns a selection into strings that carry name, mark and order at once: {Utazás, true} then
// {Nyár, false} gives "Utazás [NSFW]", "Nyár". Ids are left out, so a test that cares about them
// compares them separately.
QStringList names(const std::vector<DriveFolderInfo>& folders)
{
    QStringList list;
    for (const DriveFolderInfo& f : folders)
        list.append(f.name + (f.isNsfw ? QStringLiteral(" [NSFW]") : QString()));
    return list;
}

} // namespace

// The picker as the user sees it: the real QML offscreen over the fake Drive.
class TestFolderPicker : public QObject
{
    Q_OBJECT

    GoogleFixture f;
    // Drive ids handed out by the fake server in init(). They change with the fixture, so tests
    // must read them from here and not keep them across rows.
    QString m_family, m_work, m_travel, m_summer;

    // The picker open over `initial`, its view loaded, and the result once it closes.
    // Torn down view first, then the picker (which releases a pick still waiting), then the task.
    struct Open
    {
        // C++ destroys members in reverse order of declaration, so the order of these fields is
        // the teardown order. Moving one changes what is still alive when the view goes away.
        std::optional<QCoro::Task<>> task;
        // Two optionals are nested here. The outer one is empty while the picker is open; once it
        // is filled, an empty inner one means cancelled and a filled one means confirmed, even
        // when the list in it has no folders.
        std::shared_ptr<std::optional<Picked>> result = std::make_shared<std::optional<Picked>>();
        std::unique_ptr<FolderPickerModalState> picker = std::make_unique<FolderPickerModalState>();
        DialogHost host;
    };

    // Loads the view first and starts the pick second, so the view is there when the picker opens.
    // It returns before the root listing is in; callers wait on rows() before touching a row.
    std::unique_ptr<Open> open(std::vector<DriveFolderInfo> initial = {})
    {
        auto o = std::make_unique<Open>();
        // A view that fails to load is only reported here, since a helper returning a value cannot
        // use QVERIFY. The test then fails at its first check of the view, with this message above
        // it in the log.
        if (!o->host.loadFolderPicker(o->picker.get()))
            qWarning() << o->host.error;
        o->task.emplace(storeResult(o->picker->pick(f.drive.get(), std::move(initial)), o->result));
        return o;
    }

    // Rows of the level shown, once the listing is in.
    QStringList rows(const Open& o) const { return o.host.texts(QStringLiteral("rowName")); }
    // Finds one part of the row with the given name, by the part's objectName. The result is null
    // both when no such row is listed and when the row has no visible part of that name, which
    // lets a test assert that a badge is absent.
    QQuickItem* row(const Open& o, const QString& name, const char* part) const
    {
        for (QQuickItem* r : o.host.all(QStringLiteral("folderRow")))
            if (r->property("name").toString() == name) {
                if (QByteArray(part) == "row")
                    return r;
                QList<QQuickItem*> found;
                // Depth-first walk over the visual children. Hidden items are not collected but
                // their children are still visited; isVisible() already takes hidden parents into
                // account.
                std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
                    if (i->objectName() == QLatin1String(part) && i->isVisible())
                        found.append(i);
                    for (QQuickItem* c : i->childItems())
                        walk(c);
                };
                walk(r);
                // value(0) yields null for an empty list, where first() or an index would assert.
                return found.value(0);
            }
        return nullptr;
    }

private Q_SLOTS:
    // QTEST_MAIN has created the application object by the time this runs, so qGuiApp is valid
    // here.
    void initTestCase() { initialiseApplication(*qGuiApp); }

    // Qt Test calls this before each data row as well as before each plain test. A new fixture
    // gives a new server, so the request counts compared in navigation() and keyboard() do not
    // include earlier rows.
    void init()
    {
        f = GoogleFixture();
        QVERIFY(f.startSignedIn());
        // The tests lean on this shape: Család, Munka and Utazás are listed in that order at the
        // root, Munka has no subfolders and serves as the empty level, and Család holds Nyár and
        // Tél.
        m_family = f.server->addFolder(QStringLiteral("root"), QStringLiteral("Család"));
        m_work = f.server->addFolder(QStringLiteral("root"), QStringLiteral("Munka"));
        m_travel = f.server->addFolder(QStringLiteral("root"), QStringLiteral("Utazás"));
        m_summer = f.server->addFolder(m_family, QStringLiteral("Nyár"));
        f.server->addFolder(m_family, QStringLiteral("Tél"));
        f.server->addFolder(m_travel, QStringLiteral("Róma"));
    }

    // Runs after a failed test too, so wire problems are reported next to the failure. An empty
    // string means there were none.
    void cleanup()
    {
        const QString problems = f.wireProblems();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void navigation_data()
    {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("pointer") << false;
        QTest::newRow("keyboard") << true;
    }

    // Opens an empty folder and comes back, once by pointer and once by keyboard, with the same
    // checks for both.
    void navigation()
    {
        QFETCH(bool, keyboard);
        auto o = open();
        QTRY_COMPARE(rows(*o), QStringList({"Család", "Munka", "Utazás"}));
        QCOMPARE(o->host.text("levelText"), QStringLiteral("Jelenlegi szint: Google Drive (Gyökér)"));
        QVERIFY(!o->host.shown("backButton"));
        QVERIFY(o->host.texts("folderChip").isEmpty()); // their room is kept, empty
        QCOMPARE(o->host.text("countText"), QStringLiteral("0 mappa bejelölve"));

        if (keyboard) {
            // The current row starts at the first one, so Down, Down, Up moves 0, 1, 2, 1 and
            // Return opens Munka. Going one too far and back also shows that Up works.
            o->host.key(Qt::Key_Down);
            o->host.key(Qt::Key_Down);
            o->host.key(Qt::Key_Up);
            o->host.key(Qt::Key_Return); // the second row: Munka
        } else {
            QVERIFY(o->host.click(row(*o, QStringLiteral("Munka"), "openButton")));
        }
        // The empty text stands for a finished listing without subfolders, so waiting for it also
        // waits for the level change. The checks after it can then compare at once.
        QTRY_VERIFY(o->host.shown("emptyText"));
        QCOMPARE(o->host.text("emptyText"), QStringLiteral("Nincs almappa ezen a szinten."));
        QCOMPARE(o->host.text("levelText"), QStringLiteral("Jelenlegi szint: Munka"));
        QVERIFY(o->host.shown("backButton"));

        if (keyboard)
            o->host.key(Qt::Key_Backspace);
        else
            QVERIFY(o->host.click("backButton"));
        QTRY_COMPARE(rows(*o), QStringList({"Család", "Munka", "Utazás"}));
        QCOMPARE(o->host.text("levelText"), QStringLiteral("Jelenlegi szint: Google Drive (Gyökér)"));
        QVERIFY(!o->result->has_value()); // still open
        // Root, Munka, and root again: going back asks the Drive anew instead of showing a
        // remembered listing.
        QCOMPARE(f.server->requests("GET", QStringLiteral("/drive/v3/files")).size(), 3);
    }

    // The keyboard model: each focus stop, reached by Tab, takes its own keys and acts on nothing else.
    void keyboard_data()
    {
        QTest::addColumn<QString>("stop"); // the focused item's objectName
        // Key names separated by commas, pressed one after another once the stop has the focus.
        // They must be names QKeySequence can parse, such as "Del" or "Return".
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QStringList>("chips");
        // One of "open", "cancelled" or "confirmed". It also decides which other columns
        // keyboard() looks at.
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("focus"); // the focused item's text, or its objectName when it has none
        const QString root = QStringLiteral("Google Drive (Gyökér)");
        const QString family = QStringLiteral("Család");
        // The two folders every row starts with, both unmarked, as their chips read. Munka is
        // first, so it is the chip that Tab reaches.
        const QStringList given {QStringLiteral("🛡️ Munka"), QStringLiteral("🛡️ Utazás")};
        const QString list = QStringLiteral("folderBody");
        // Down moves from Család to Munka, which is ticked at the start, so Space takes it out and
        // Utazás stays.
        QTest::newRow("list: arrow then Space unticks that row")
            << list << "Down,Space" << root << QStringList({"🛡️ Utazás"}) << "open" << list;
        // The current row is Család, not yet ticked. A new tick goes to the end of the selection,
        // behind the two given folders.
        QTest::newRow("list: Space ticks the current row")
            << list << "Space" << root << (given + QStringList({"🛡️ Család"})) << "open" << list;
        QTest::newRow("list: Enter opens") << list << "Return" << family << given << "open" << list;
        QTest::newRow("list: keypad Enter opens") << list << "Enter" << family << given << "open" << list;
        QTest::newRow("list: → opens") << list << "Right" << family << given << "open" << list;
        QTest::newRow("list: Backspace goes up")
            << list << "Return,Backspace" << root << given << "open" << list;
        QTest::newRow("list: ← goes up") << list << "Return,Left" << root << given << "open" << list;
        // N switches the mark in place: Munka becomes NSFW but keeps its position before Utazás.
        QTest::newRow("list: N marks a ticked row")
            << list << "Down,N" << root << QStringList({"🔞 Munka", "🛡️ Utazás"}) << "open" << list;
        QTest::newRow("chip: Space switches its mark")
            << "folderChip"
            << "Space" << root << QStringList({"🔞 Munka", "🛡️ Utazás"}) << "open"
            << "🔞 Munka";
        QTest::newRow("chip: Enter switches its mark")
            << "folderChip"
            << "Return" << root << QStringList({"🔞 Munka", "🛡️ Utazás"}) << "open"
            << "🔞 Munka";
        QTest::newRow("chip: Delete removes it, the next chip takes the focus")
            << "folderChip"
            << "Del" << root << QStringList({"🛡️ Utazás"}) << "open"
            << "🛡️ Utazás";
        // The same key goes up a level when the list has the focus. On a chip it must remove that
        // chip and leave the level alone.
        QTest::newRow("chip: Backspace removes it and stays on the level")
            << "folderChip"
            << "Backspace" << root << QStringList({"🛡️ Utazás"}) << "open"
            << "🛡️ Utazás";
        // The first Del removes Munka and hands the focus to Utazás, the second removes Utazás.
        // With no chip left to take the focus, the list gets it.
        QTest::newRow("chip: removing the last one gives the focus to the list")
            << "folderChip"
            << "Del,Del" << root << QStringList() << "open"
            << "folderBody";
        // For the rows that close the picker, level, chips and focus are just fillers: keyboard()
        // checks the result and the request count.
        QTest::newRow("Mégse: Enter") << "cancelButton"
                                      << "Return" << root << given << "cancelled"
                                      << "";
        QTest::newRow("Mégse: Space") << "cancelButton"
                                      << "Space" << root << given << "cancelled"
                                      << "";
        QTest::newRow("Kész: Enter") << "confirmButton"
                                     << "Return" << root << given << "confirmed"
                                     << "";
        QTest::newRow("Kész: Space") << "confirmButton"
                                     << "Space" << root << given << "confirmed"
                                     << "";
    }

    // Opens the picker with two folders ticked, tabs to the stop, presses the keys and compares
    // the state. Rows that stay open are checked through the view, rows that close it through the
    // result.
    void keyboard()
    {
        QFETCH(QString, stop);
        QFETCH(QString, keys);
        QFETCH(QString, level);
        QFETCH(QStringList, chips);
        QFETCH(QString, result);
        QFETCH(QString, focus);
        auto o
            = open({{m_work, QStringLiteral("Munka"), false}, {m_travel, QStringLiteral("Utazás"), false}});
        QTRY_COMPARE(rows(*o), QStringList({"Család", "Munka", "Utazás"}));
        QQuickWindow* window = o->host.window.get();
        // Reads the focus by objectName, so both chips look the same here. An empty string means
        // nothing has the focus.
        const auto focused = [window] {
            QQuickItem* item = window->activeFocusItem();
            return item ? item->objectName() : QString();
        };
        // The list has the keys once the picker has opened (its opening gives them to the list).
        QTRY_VERIFY(o->host.shown(QStringLiteral("folderPicker")));
        // Tabbing before the picker has placed its initial focus would start from the wrong item,
        // and the focus could still jump afterwards.
        QTRY_COMPARE(focused(), QStringLiteral("folderBody"));
        // The chips and footer take part in the Tab chain once they are laid out.
        QTRY_COMPARE(o->host.texts("folderChip").size(), 2);
        QVERIFY(QQuickTest::qWaitForPolish(window));
        // The limit turns an unreachable stop into a failed comparison below instead of an endless
        // loop. For the list no Tab is pressed, as it has the focus already; for a chip the loop
        // ends at the first one.
        for (int i = 0; i < 12 && focused() != stop; ++i) {
            o->host.key(Qt::Key_Tab);
            QVERIFY(QQuickTest::qWaitForPolish(window));
        }
        QCOMPARE(focused(), stop);

        for (const QString& key : keys.split(u',')) {
            // Counted before the key is pressed, so the wait below can tell a new listing from the
            // old ones. That wait applies to the list alone: Return or Backspace on a chip changes
            // a mark or removes the chip, and waiting there for a request would time out.
            const qsizetype before = f.server->requests("GET", QStringLiteral("/drive/v3/files")).size();
            o->host.key(QKeySequence::fromString(key)[0].key());
            // A level change lists again: wait for it before the next key.
            if (key == u"Return" || key == u"Enter" || key == u"Right" || key == u"Backspace"
                || key == u"Left")
                if (result == u"open" && stop == u"folderBody")
                    QTRY_VERIFY(f.server->requests("GET", QStringLiteral("/drive/v3/files")).size() > before
                        && o->picker->body() != FolderPickerModalState::Body::Loading);
        }

        if (result == u"open") {
            QTRY_COMPARE(o->host.text("levelText"), QStringLiteral("Jelenlegi szint: ") + level);
            QTRY_COMPARE(o->host.texts("folderChip"), chips);
            QVERIFY(!o->result->has_value());
            // Focus may move on once the removed chip's row is gone.
            const auto focusedText = [window] {
                // Looked up again on each try, since the item that had the focus may have been
                // removed in between.
                QQuickItem* item = window->activeFocusItem();
                const QString text = item ? item->property("text").toString() : QString();
                return text.isEmpty() && item ? item->objectName() : text;
            };
            QTRY_COMPARE(focusedText(), focus);
            return;
        }
        QTRY_VERIFY(o->result->has_value());
        // Cancelling also delivers a result, but with the inner optional empty, so this one
        // comparison covers both endings.
        QCOMPARE(o->result->value().has_value(), result == u"confirmed");
        if (result == u"confirmed")
            QCOMPARE(names(*o->result->value()), QStringList({"Munka", "Utazás"}));
        // The one request is the root listing from opening. A second would mean that the key meant
        // for the button had also opened a row.
        QCOMPARE(f.server->requests("GET", QStringLiteral("/drive/v3/files")).size(), 1); // nothing opened
    }

    // Ticked at different levels, the folders stay together, in the order of ticking.
    void selectionAcrossLevels()
    {
        auto o = open();
        QTRY_COMPARE(rows(*o), QStringList({"Család", "Munka", "Utazás"}));
        // Clicking the row's area ticks it, and a newly ticked folder starts as safe.
        QVERIFY(o->host.click(row(*o, QStringLiteral("Utazás"), "rowArea")));
        QTRY_COMPARE(o->host.texts("folderChip"), QStringList({"🛡️ Utazás"}));
        QCOMPARE(row(*o, QStringLiteral("Utazás"), "rowBadge")->property("text").toString(),
            QStringLiteral("🛡️ Safe"));
        // Only ticked rows show a badge, so row() finds no visible one for Munka and returns null.
        QVERIFY(!row(*o, QStringLiteral("Munka"), "rowBadge"));
        // The badge switches the mark without unticking the folder, although it sits inside the
        // row.
        QVERIFY(o->host.click(row(*o, QStringLiteral("Utazás"), "rowBadge")));
        QTRY_COMPARE(o->host.texts("folderChip"), QStringList({"🔞 Utazás"}));

        QVERIFY(o->host.click(row(*o, QStringLiteral("Család"), "openButton")));
        QTRY_COMPARE(rows(*o), QStringList({"Nyár", "Tél"}));
        // Sent to the list without a click on it first: after opening a level the list still has
        // the keys and its first row is current.
        o->host.key(Qt::Key_Space); // the first row: Nyár
        QVERIFY(o->host.click(row(*o, QStringLiteral("Tél"), "rowCheck")));
        QTRY_COMPARE(o->host.texts("folderChip"), QStringList({"🔞 Utazás", "🛡️ Nyár", "🛡️ Tél"}));
        QCOMPARE(o->host.text("countText"), QStringLiteral("3 mappa bejelölve"));
        // Chips follow the order of ticking, so index 2 is Tél. Its removal leaves Utazás and Nyár
        // for the confirm below.
        QVERIFY(o->host.click(o->host.all(QStringLiteral("chipRemove")).value(2)));
        QTRY_COMPARE(o->host.texts("folderChip").size(), 2);

        QVERIFY(o->host.click("confirmButton"));
        QTRY_VERIFY(o->result->has_value());
        QVERIFY(o->result->value().has_value());
        const auto picked = *o->result->value();
        QCOMPARE(names(picked), QStringList({"Utazás [NSFW]", "Nyár"}));
        // Names alone would not show that a folder ticked one level down kept its own id, so the
        // ids are compared with those the server gave out.
        QCOMPARE(picked[0].id, m_travel);
        QCOMPARE(picked[1].id, m_summer);
        // The result and the hiding of the view are separate effects, so the second is awaited on
        // its own.
        QTRY_VERIFY(!o->host.shown("folderPicker"));
    }

    void confirm_data()
    {
        // How many entries confirm() takes from the front of its fixed list, from 0 to 3.
        QTest::addColumn<int>("given");
        QTest::addColumn<QStringList>("untick"); // rows unticked before confirming
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("three given, unchanged")
            << 3 << QStringList() << QStringList({"Utazás", "Régi [NSFW]", "Család"});
        // Confirming with nothing ticked gives an empty list, which is not the same as a cancel.
        QTest::newRow("nothing ticked") << 0 << QStringList() << QStringList();
        // Régi has no row on this level, so it cannot be unticked there and must come through with
        // its mark.
        QTest::newRow("two unticked, one from elsewhere kept")
            << 3 << QStringList({"Utazás", "Család"}) << QStringList({"Régi [NSFW]"});
    }

    void confirm()
    {
        QFETCH(int, given);
        QFETCH(QStringList, untick);
        QFETCH(QStringList, expected);
        // Given in an order that is not the Drive's; one of them is not on this level.
        const std::vector<DriveFolderInfo> all {{m_travel, QStringLiteral("Utazás"), false},
            {QStringLiteral("gone-id"), QStringLiteral("Régi"), true},
            {m_family, QStringLiteral("Család"), false}};
        // With given at 0 both iterators are equal and the picker starts empty; with 3 it gets the
        // whole list.
        auto o = open(std::vector<DriveFolderInfo>(all.begin(), all.begin() + given));
        QTRY_COMPARE(rows(*o), QStringList({"Család", "Munka", "Utazás"}));
        QCOMPARE(o->host.text("countText"), QStringLiteral("%1 mappa bejelölve").arg(given));
        QCOMPARE(o->host.texts("folderChip").size(), given);
        for (const QString& name : untick)
            QVERIFY(o->host.click(row(*o, name, "rowCheck")));
        // Three given and two unticked leaves one chip. Waiting for the count makes sure the
        // clicks have taken effect before the confirm.
        QTRY_COMPARE(o->host.texts("folderChip").size(), expected.size());
        QVERIFY(o->host.click("confirmButton"));
        QTRY_VERIFY(o->result->has_value());
        QVERIFY(o->result->value().has_value());
        QCOMPARE(names(*o->result->value()), expected);
    }

    // Unticked and ticked again: a new safe entry at the end.
    void retickMovesToEndAsSafe()
    {
        // Család starts marked NSFW and in first place, so losing either one on a re-tick is
        // visible in the chips.
        auto o = open({{m_family, QStringLiteral("Család"), true}, {m_work, QStringLiteral("Munka"), false}});
        QTRY_COMPARE(rows(*o), QStringList({"Család", "Munka", "Utazás"}));
        QCOMPARE(o->host.texts("folderChip"), QStringList({"🔞 Család", "🛡️ Munka"}));
        QCOMPARE(row(*o, QStringLiteral("Család"), "rowBadge")->property("text").toString(),
            QStringLiteral("🔞 NSFW"));
        QVERIFY(o->host.click(row(*o, QStringLiteral("Család"), "rowArea")));
        // The second click toggles whatever state the first one left, so the unticking has to be
        // seen before it is sent.
        QTRY_COMPARE(o->host.texts("folderChip"), QStringList({"🛡️ Munka"}));
        QVERIFY(o->host.click(row(*o, QStringLiteral("Család"), "rowArea")));
        QTRY_COMPARE(o->host.texts("folderChip"), QStringList({"🛡️ Munka", "🛡️ Család"}));
        o->picker->confirm();
        QTRY_VERIFY(o->result->has_value());
        QCOMPARE(names(*o->result->value()), QStringList({"Munka", "Család"}));
    }

    void cancel_data()
    {
        QTest::addColumn<QString>("how");
        // Button rows hold the objectName to click; "escape" and "outside" are handled as special
        // cases in cancel().
        QTest::newRow("Mégse") << "cancelButton";
        QTest::newRow("close mark") << "closeButton";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("click outside") << "outside";
    }

    // The picker works on copies: marks changed inside are gone with a cancel.
    void cancel()
    {
        QFETCH(QString, how);
        const std::vector<DriveFolderInfo> given {{m_family, QStringLiteral("Család"), false}};
        auto o = open(given);
        QTRY_COMPARE(rows(*o), QStringList({"Család", "Munka", "Utazás"}));
        // Changes one mark and adds one folder before leaving, so there is something that a cancel
        // has to throw away.
        QVERIFY(o->host.click(row(*o, QStringLiteral("Család"), "rowBadge")));
        QVERIFY(o->host.click(row(*o, QStringLiteral("Munka"), "rowArea")));
        QTRY_COMPARE(o->host.texts("folderChip"), QStringList({"🔞 Család", "🛡️ Munka"}));
        if (how == u"escape")
            o->host.key(Qt::Key_Escape);
        else if (how == u"outside")
            QTest::mouseClick(o->host.window.get(), Qt::LeftButton, {}, QPoint(10, 10));
        else
            QVERIFY(o->host.click(how));
        QTRY_VERIFY(o->result->has_value());
        // The outer optional is filled and the inner one empty: the pick ended without a
        // selection.
        QVERIFY(!o->result->value().has_value());
        QTRY_VERIFY(!o->host.shown("folderPicker"));
        QCOMPARE(names(given), QStringList({"Család"}));

        // Opened again, the selection is what it was given, not what was left inside.
        auto again = std::make_shared<std::optional<Picked>>();
        // Uses the same picker and the same loaded view again. It was left with Család marked NSFW
        // and Munka ticked, so either one showing up now would be a leftover of the first round.
        auto task = storeResult(o->picker->pick(f.drive.get(), given), again);
        QTRY_COMPARE(o->host.texts("folderChip"), QStringList({"🛡️ Család"}));
        o->picker->confirm();
        QTRY_VERIFY(again->has_value());
        QCOMPARE(names(*again->value()), QStringList({"Család"}));
    }

    void listingError_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("error");
        // Compared as a prefix, because the shown text may go on after the status code.
        QTest::newRow("Drive error one level down") << true << "Hiba: Drive API error 500";
        QTest::newRow("not signed in") << false << "Hiba: Exception: Drive API nincs bejelentkezve!";
    }

    // The error replaces the list; the selection, the level bar and the footer stay usable.
    void listingError()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, error);
        if (!signedIn) {
            // Signing out before the picker opens makes the very first listing fail, so no row was
            // ever shown in this case.
            QVERIFY(QCoro::waitFor(f.auth->signOut()).ok());
            auto o = open({{m_family, QStringLiteral("Család"), false}});
            QTRY_VERIFY(o->host.shown("errorText"));
            QCOMPARE(o->host.text("errorText"), error);
            QVERIFY(!o->host.shown("folderList"));
            QCOMPARE(o->host.texts("folderChip"), QStringList({"🛡️ Család"}));
            // Chips do not depend on the listing, so the selection can still be changed and
            // confirmed under the error.
            o->host.click(o->host.find(QStringLiteral("chipRemove")));
            QTRY_COMPARE(o->host.text("countText"), QStringLiteral("0 mappa bejelölve"));
            QVERIFY(o->host.click("confirmButton"));
            QTRY_VERIFY(o->result->has_value());
            QVERIFY(o->result->value()->empty());
            return;
        }
        auto o = open();
        QTRY_COMPARE(rows(*o), QStringList({"Család", "Munka", "Utazás"}));
        // Ticked before the failure, so that the chip check further down proves the selection
        // outlives it.
        QVERIFY(o->host.click(row(*o, QStringLiteral("Utazás"), "rowArea")));
        // The first try and its three retries.
        f.server->addFault(
            "GET", QStringLiteral("^/drive/v3/files$"), Fault {Fault::Kind::Status, 500}, 0, 4);
        QVERIFY(o->host.click(row(*o, QStringLiteral("Család"), "openButton")));
        QTRY_VERIFY(o->host.shown("errorText"));
        QVERIFY2(o->host.text("errorText").startsWith(error), qPrintable(o->host.text("errorText")));
        QVERIFY(!o->host.shown("folderList"));
        // The level changes even though its listing failed, which is what gives the back button a
        // place to return from.
        QCOMPARE(o->host.text("levelText"), QStringLiteral("Jelenlegi szint: Család"));
        QCOMPARE(o->host.texts("folderChip"), QStringList({"🛡️ Utazás"}));
        // The four faults were used up by the failed listing and its retries, so the root lists
        // normally again and the error goes away.
        QVERIFY(o->host.click("backButton"));
        QTRY_COMPARE(rows(*o), QStringList({"Család", "Munka", "Utazás"}));
        QVERIFY(!o->host.shown("errorText"));
    }

    // A level left before its listing came back does not replace the level shown.
    void staleListingIgnored()
    {
        auto o = open();
        QTRY_COMPARE(rows(*o), QStringList({"Család", "Munka", "Utazás"}));
        // Added after the root listing is in, so the delay hits the request for the opened folder.
        Fault slow;
        slow.kind = Fault::Kind::Delay;
        slow.delayMs = 1500;
        f.server->addFault("GET", QStringLiteral("^/drive/v3/files$"), slow);
        // Index 0 is Család. Its rows, Nyár and Tél, are what a late answer would wrongly put on
        // screen.
        o->picker->openFolder(0);
        QTRY_VERIFY(o->host.shown("loadingIndicator"));
        o->host.key(Qt::Key_Backspace);
        QTRY_COMPARE(rows(*o), QStringList({"Család", "Munka", "Utazás"}));
        // Longer than the 1500 ms delay, so the late answer has had time to arrive. Without this
        // wait the last comparison would pass before there was anything to ignore.
        QTest::qWait(2000);
        QCOMPARE(rows(*o), QStringList({"Család", "Munka", "Utazás"}));
        QVERIFY(o->picker->atRoot());
    }
};

// The moc include has to follow because a class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(TestFolderPicker)
#include "tst_folderpicker.moc"
