/*
 * Starts the application on a test store, opens the settings page and works it by its visible
 * texts, object names and key presses. A test first writes the store, then calls start() and
 * openSettings(), because the page shows what was loaded at the start. Two kinds of change run
 * through the tests: list buttons and badges of stored entries reach the settings at once, while
 * switches, fields and added local folders stay in the page's copy until it closes. Many checks
 * therefore look at the page, the settings and the store in turn, and poll with QTRY where the
 * interface needs time to follow.
 */
#include "screens/settings/PhotosImportFlow.h"
#include "screens/settings/SettingsListModel.h"
#include "services/GoogleAuthService.h"
#include "settings/SettingsPageFixture.h"
#include "view/ButtonLabel.h"

#include <functional>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QQmlProperty>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace glimmora;
using namespace glimmora::testing;

namespace {

// Builds one entry of local_folders_list; "/a" gives {"path":"/a","isNsfw":false}. The path is
// inserted without escaping, so it must contain no quote or backslash. Both values go into one
// arg() call, so a percent sign in the path can't be taken for the second placeholder.
QString folderJson(const QString& path, bool nsfw = false)
{
    return QStringLiteral("{\"path\":\"%1\",\"isNsfw\":%2}")
        .arg(path, nsfw ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace

// The settings page as the user meets it: the real application offscreen, the page opened with S, controls
// used with mouse and keyboard.
class TestSettingsScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsPageFixture> f;

    // A store with one group, one Drive folder, one ban and one override, and an empty local folder.
    void fillStore()
    {
        // The folder exists but holds no picture, so the local source is set and still has nothing
        // to play.
        QDir().mkpath(f->dir->filePath(QStringLiteral("empty")));
        f->store->setValue(QStringLiteral("local_folders_list"),
            QStringList {folderJson(f->dir->filePath(QStringLiteral("empty")))});
        // An itemCount of 0 makes the page say that pictures are stored instead of giving a
        // number, and createdAt appears as its date alone: 2024.05.01.
        f->store->setValue(QStringLiteral("photos_groups_list"),
            QStringList {QStringLiteral(
                "{\"id\":\"g1\",\"name\":\"Nyaralás 2024\",\"sessionId\":\"g1\",\"itemCount\":0,"
                "\"isEnabled\":true,\"isNsfw\":false,\"createdAt\":\"2024-05-01T08:09:10.123\"}")});
        f->store->setValue(QStringLiteral("selected_drive_folders"),
            QStringList {QStringLiteral("{\"id\":\"d1\",\"name\":\"Fotók\",\"isNsfw\":false}")});
        // The key carries the source and the path, the value is the name that the ban list shows.
        f->store->setValue(
            QStringLiteral("banned_images_map"), QStringLiteral("{\"local:/a/b.jpg\":\"b.jpg\"}"));
        // The two keys cover both ways of showing one: "title:x.jpg" appears whole, while
        // "drive:abc" appears as "abc".
        f->store->setValue(QStringLiteral("image_nsfw_overrides_map"),
            QStringLiteral("{\"title:x.jpg\":true,\"drive:abc\":false}"));
    }

    // The account panel's icon shown, as its file below the icon folder, once it has loaded.
    [[nodiscard]] QString accountIcon() const
    {
        for (QQuickItem* item : f->page()->findChildren<QQuickItem*>()) {
            const QString source = item->property("source").toUrl().toString();
            // Other images on the page and hidden account icons are passed over; the first visible
            // match decides the result.
            if (item->inherits("QQuickImage") && item->isVisible()
                && source.contains(QStringLiteral("account"))) {
                const int ready = 1; // Image.Ready
                // The last two parts of the address are the colour folder and the file, as in
                // "green/account_circle.svg". While the image is still loading the result is
                // empty, so callers have to poll.
                return item->property("status").toInt() == ready ? source.section(u'/', -2) : QString();
            }
        }
        return {};
    }

private Q_SLOTS:
    // Runs once for the whole class, on the application object that QTEST_MAIN has made, before
    // the first window exists.
    void initTestCase() { initialiseApplication(*qGuiApp); }
    // Nothing is started here, which leaves each test free to fill the store or choose command
    // line options first.
    void init() { f = std::make_unique<SettingsPageFixture>(); }
    void cleanup() { f.reset(); }

    // Reads all panels once and then works through them on the same page, so later steps rely on
    // earlier ones: the empty-list texts can show up only after the single ban and the single
    // group have been removed.
    void panelsShowTheStore()
    {
        // Must come before start(), as in the other tests that use it. The 12 seconds, 2.5 seconds
        // and 1.35x expected below are not seeded; they are the defaults.
        fillStore();
        QVERIFY2(f->start() && f->openSettings(), f->why());
        for (const char* text : {"Globális Safe Mód: BEKAPCSOLVA", "Nincs Google fiók csatlakoztatva",
                 "Kijelölt fotó-csoportok és albumok (1 csoport)", "1 fotó-csoport hozzáadva",
                 "Nyaralás 2024", "Képek tárolva • 2024.05.01", "1 mappa bejelölve", "Fotók [Safe]",
                 "Tiltólista / Bannolt képek (1 db)", "b.jpg", "Összes feloldása",
                 "Egyedileg besorolt képek (2 db)", "title:x.jpg", "abc", "12 másodperc", "2.5 másodperc",
                 "1.35x", "A Drive felhőmentéshez jelentkezz be fent a Google fiókodba."})
            QVERIFY2(f->shows(QString::fromUtf8(text)), f->why());

        // Signed out: only the two buttons that need an account, and the two storage buttons, are disabled.
        for (const char* text : {"+ Új fotó-csoport hozzáadása", "Mappák kezelése", "Mentés Google Drive-ra",
                 "Visszatöltés Drive-ról"})
            QVERIFY2(!f->find(QString::fromUtf8(text))->isEnabled(), text);
        // Removing a group and signing in need no account, so they stay usable while the four
        // buttons above are off.
        QVERIFY(f->find(QStringLiteral("Csoport eltávolítása"))->isEnabled());
        QVERIFY(f->find(QStringLiteral("Bejelentkezés"))->isEnabled());

        // Chips, badges and list buttons act on the store at once.
        QVERIFY2(f->click(QStringLiteral("Fotók [Safe]")), f->why());
        // The settings are asked here, not the page: the click on the chip has to change them
        // while the page is still open.
        QTRY_VERIFY(f->settings()->selectedFolders()[0].isNsfw);
        QVERIFY2(f->shows(QStringLiteral("Fotók [NSFW]")), f->why());
        QVERIFY2(f->click(QStringLiteral("Feloldás")), f->why());
        QTRY_VERIFY(f->settings()->curation().bannedImages().empty());
        QVERIFY2(f->shows(QStringLiteral("Tiltólista / Bannolt képek (0 db)")), f->why());
        // find() gives null for a text that isn't shown, so this also says that the button for
        // lifting all bans goes away with the last ban.
        QVERIFY(!f->find(QStringLiteral("Összes feloldása")));
        QVERIFY2(f->shows(QStringLiteral("Nincsenek letiltott képek. Vetítés közben a [B] billentyűvel vagy "
                                         "a 🚫 gombbal tudsz képet kitiltani.")),
            f->why());
        QVERIFY2(f->click(QStringLiteral("Összes törlése")), f->why());
        QTRY_VERIFY(f->settings()->curation().imageNsfwOverrides().empty());
        QVERIFY2(f->shows(QStringLiteral("Minden egyedi Safe/NSFW felülbírálás törölve!")), f->why());
        QVERIFY2(f->click(QStringLiteral("Csoport eltávolítása")), f->why());
        QTRY_VERIFY(f->settings()->photosGroups().empty());
        QVERIFY2(
            f->shows(QStringLiteral("Kattints a fenti gombra fotók kijelöléséhez a böngészőben!")), f->why());

        // Switching a source off hides its lists but keeps them.
        QVERIFY2(f->clickSwitch(QStringLiteral("Google Drive mappák (Rekurzív keresés)")), f->why());
        QTRY_VERIFY(!f->find(QStringLiteral("Mappák kezelése")));
        // Hiding the list must not be mistaken for clearing it: the folder is still there when the
        // source is switched on again.
        QCOMPARE(f->settings()->selectedFolders().size(), 1u);
        QVERIFY(f->settings()->enableDrive()); // a copy edit: not stored before the page closes
    }

    // The amber buttons read: dark labels, as on every amber surface of the theme.
    void amberButtonsHaveDarkLabels()
    {
        QVERIFY2(f->start(), f->why());
        QVERIFY2(f->openSettings(), f->why());
        QQuickItem* signIn = f->find(QStringLiteral("Bejelentkezés"));
        QVERIFY(signIn);
        // The check gets a picture of the window, so it judges the label as drawn, with the style
        // and the theme applied, and not a colour property. An empty answer means no problem.
        const QString problem = glimmora::fake::darkLabelProblem(f->window->grabWindow(), signIn);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The account icon follows a sign-out, and every icon it passes through exists.
    void accountIconFollowsSignOut()
    {
        // An image with a missing file logs this warning. Turning it into a failure also covers
        // icons shown too briefly to be caught by a comparison. It has to be set before start()
        // and holds for this test function alone.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Cannot open")));
        QVERIFY2(f->start(), f->why());
        GoogleAuthService* auth = f->root->property("app").value<GlimmoraApp*>()->authService();
        // There is no refresh token to renew the access token with, so the expiry is put an hour
        // ahead. Signing in from ready credentials needs no browser.
        const QString expiry = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
        QVERIFY(QCoro::waitFor(auth->signInWithCredentialsJson(
            QStringLiteral(R"({"type":"Bearer","data":"token","expiry":"%1","refreshToken":null})")
                .arg(expiry))));
        QVERIFY2(f->openSettings(), f->why());
        // Polled because accountIcon() stays empty until the image has loaded.
        QTRY_COMPARE(accountIcon(), QStringLiteral("green/account_circle.svg"));

        QVERIFY2(f->click(QStringLiteral("Kijelentkezés")), f->why());
        // The first click only asks; the account is left after the confirm button inside the
        // question is pressed.
        QVERIFY2(
            f->clickInDialog(QStringLiteral("signOutQuestion"), QStringLiteral("signOutQuestionConfirm")),
            f->why());
        // Both the folder and the file name change, so a grey icon of the old shape would fail
        // here as well.
        QTRY_COMPARE(accountIcon(), QStringLiteral("grey/no_accounts.svg"));
        QVERIFY(!auth->isSignedIn());
    }

    // Follows the switch through three states: disabled without an account, enabled by a sign-in
    // while the page is open, and stored on close although the account is gone again by then.
    void autoSyncSwitchNeedsTheAccount()
    {
        const QString title = QStringLiteral("Automatikus szinkronizálás");
        QVERIFY2(f->start() && f->openSettings(), f->why());
        QVERIFY2(f->shows(QStringLiteral("A kedvelések, tiltások, NSFW jelölések, Drive mappák és "
                                         "Fotó-csoportok követnek a többi gépedre.")),
            f->why());
        // The item is kept and checked again after the sign-in, which shows that the same switch
        // becomes enabled without the page being opened anew.
        QQuickItem* toggle = f->switchOf(title);
        QVERIFY(toggle);
        QVERIFY(!toggle->isEnabled());

        GoogleAuthService* auth = f->root->property("app").value<GlimmoraApp*>()->authService();
        const QString expiry = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
        QVERIFY(QCoro::waitFor(auth->signInWithCredentialsJson(
            QStringLiteral(R"({"type":"Bearer","data":"token","expiry":"%1","refreshToken":null})")
                .arg(expiry))));
        QTRY_VERIFY(toggle->isEnabled());
        QVERIFY2(f->clickSwitch(title), f->why());
        QVERIFY(!f->settings()->autoSyncDrive()); // the page's copy until it closes
        // Signed out again before the page stores, so that no sync sets out for Google from a test.
        QVERIFY(QCoro::waitFor(auth->signOut()));
        QTest::keyClick(f->window.get(), Qt::Key_Escape);
        QVERIFY2(f->closedAgain(), f->why());
        // The value is stored as the user left it, with no account needed at the moment of
        // storing.
        QVERIFY(f->settings()->autoSyncDrive());
        QCOMPARE(*f->store->getBool(QStringLiteral("auto_sync_drive")), true);
    }

    // Makes many edits on one page and checks twice: before the close the settings must hold the
    // old values, after it the new ones, with one notification for all of them.
    void copyEditsReachTheStoreOnClose()
    {
        fillStore();
        QVERIFY2(f->start() && f->openSettings(), f->why());
        QVERIFY2(f->clickSwitch(QStringLiteral("Óra és dátum megjelenítése")), f->why());
        QVERIFY2(f->clickSwitch(QStringLiteral("Álló képek egészben (elmosott háttérrel)")), f->why());
        // The title of this switch tells its state, so it is found by the old text and the new
        // text is looked for afterwards.
        QVERIFY2(f->clickSwitch(QStringLiteral("Globális Safe Mód: BEKAPCSOLVA")), f->why());
        QVERIFY2(f->shows(QStringLiteral("Globális Safe Mód: KIKAPCSOLVA (NSFW Engedélyezve)")), f->why());
        QVERIFY2(f->shows(QStringLiteral(
                     "Minden mappa és album megjelenik, beleértve a 🔞 NSFW megjelölésűeket is.")),
            f->why());

        // Spaces only: nothing added and the field keeps them; Enter adds nothing.
        QVERIFY2(f->type(QStringLiteral("localPathField"), QStringLiteral("   ")), f->why());
        QVERIFY2(f->click(QStringLiteral("Hozzáadás")), f->why());
        QCOMPARE(f->state()->localPath(), QStringLiteral("   "));
        QVERIFY2(f->type(QStringLiteral("localPathField"), QStringLiteral("/x/y/ ")), f->why());
        // The count stays at 1, the folder from fillStore(), although the field holds a usable
        // path: Enter in the field is not the add button.
        QTest::keyClick(f->window.get(), Qt::Key_Return);
        QCOMPARE(f->state()->localFolders()->count(), 1);
        // The new-folder badge makes both of the next additions NSFW; the same path twice gives two entries.
        QQuickItem* addRow = f->find(QStringLiteral("Hozzáadás"))->parentItem();
        QVERIFY2(
            f->clickItem(f->find(QStringLiteral("🛡️ Safe"), addRow), QStringLiteral("new-folder badge")),
            f->why());
        QTRY_VERIFY(f->state()->newLocalIsNsfw());
        // Clears what the steps above left in the field, so that the next path is typed into an
        // empty one.
        f->state()->setLocalPath(QString());
        QVERIFY2(f->type(QStringLiteral("localPathField"), QStringLiteral("  /x/y/  ")), f->why());
        QVERIFY2(f->click(QStringLiteral("Hozzáadás")), f->why());
        // A successful add empties the field, unlike the refused one above, which kept its spaces.
        QCOMPARE(f->state()->localPath(), QString());
        QVERIFY2(f->type(QStringLiteral("localPathField"), QStringLiteral("/x/y/")), f->why());
        QVERIFY2(f->click(QStringLiteral("Hozzáadás")), f->why());
        // One folder from the store and two added make 3; the equal path is not merged.
        QTRY_COMPARE(f->state()->localFolders()->count(), 3);
        QVERIFY2(f->shows(QStringLiteral("/x/y/")), f->why());
        QCOMPARE(f->settings()->localFolders().size(), 1u); // the store still has the old list
        QVERIFY(f->settings()->showClock());
        // This switch starts off and is turned on, while the clock starts on and is turned off, so
        // the test sees an edit in each direction.
        QVERIFY(!f->settings()->wholePortraits());

        QSignalSpy changed(f->settings(), &SettingsService::editsStored);
        QTest::keyClick(f->window.get(), Qt::Key_Escape);
        QVERIFY2(f->closedAgain(), f->why());
        QCOMPARE(changed.size(), 1);
        QVERIFY(!f->settings()->showClock());
        QVERIFY(!f->settings()->safeModeOnly());
        QCOMPARE(f->settings()->localFolders().size(), 3u);
        // Entry 0 is the old folder. The path was typed with spaces around it, so this shows that
        // they are trimmed before storing.
        QCOMPARE(f->settings()->localFolders()[1].path, QStringLiteral("/x/y/"));
        QVERIFY(f->settings()->localFolders()[1].isNsfw && f->settings()->localFolders()[2].isNsfw);
        QCOMPARE(*f->store->getBool(QStringLiteral("show_clock")), false);
        QCOMPARE(*f->store->getBool(QStringLiteral("whole_portraits")), true);

        // Opened again, the new-folder badge starts as Safe.
        QVERIFY2(f->openSettings(), f->why());
        QVERIFY(!f->state()->newLocalIsNsfw());
    }

    // Folders from the command line play for this run only: the page shows, edits and stores the stored
    // sources, and nothing of the run reaches the file.
    void runFoldersAreNeverStored()
    {
        const QStringList stored {QStringLiteral("/a/"), QStringLiteral("/b/"), QStringLiteral("/c/")};
        QStringList texts;
        for (const QString& path : stored)
            texts.append(QStringLiteral("{\"path\":\"%1\",\"isNsfw\":false}").arg(path));
        f->store->setValue(QStringLiteral("local_folders_list"), texts);
        // Written out so that the check after the close compares with a known value: a run that
        // plays local folders alone must not switch the Drive source off in the store.
        f->store->setValue(QStringLiteral("enable_drive"), true);
        CommandLine options;
        options.folders = {f->dir->path() + QStringLiteral("/run/")};
        QVERIFY2(f->start(options) && f->openSettings(), f->why());
        QVERIFY2(f->shows(QStringLiteral("Ebben a futásban csak a parancssorban megadott mappák láthatók.")),
            f->why());
        QVERIFY2(f->shows(QStringLiteral("/b/")), f->why());
        // The three stored folders are listed; counting the one from the command line would give
        // 4.
        QCOMPARE(f->state()->localFolders()->count(), 3);
        QVERIFY2(f->type(QStringLiteral("localPathField"), QStringLiteral("/uj/")), f->why());
        QVERIFY2(f->click(QStringLiteral("Hozzáadás")), f->why());
        QTest::keyClick(f->window.get(), Qt::Key_Escape);
        QVERIFY2(f->closedAgain(), f->why());

        const QStringList written = *f->store->getStringList(QStringLiteral("local_folders_list"));
        // Three stored folders and the one typed in make 4, with the new one at the end.
        QCOMPARE(written.size(), 4);
        QVERIFY(written.last().contains(QStringLiteral("/uj/")));
        QVERIFY(!written.join(u' ').contains(QStringLiteral("/run/")));
        QCOMPARE(*f->store->getBool(QStringLiteral("enable_drive")), true);
        QCOMPARE(*f->store->getBool(QStringLiteral("enable_local")), true);
        // The run still plays only its own folder.
        QCOMPARE(f->settings()->playedLocalFolders().size(), 1u);
    }

    void everyCloseStores_data()
    {
        QTest::addColumn<QString>("how");
        // Counted as flushes of the store, while the next column counts editsStored signals. The
        // two differ for a closed window, which stores once and announces nothing.
        QTest::addColumn<int>("stores");
        QTest::addColumn<int>("notifications");
        QTest::newRow("back arrow") << QStringLiteral("back") << 1 << 1;
        QTest::newRow("Mentés stores twice") << QStringLiteral("save") << 2 << 2;
        QTest::newRow("Escape") << QStringLiteral("escape") << 1 << 1;
        QTest::newRow("window closed") << QStringLiteral("window") << 1 << 0;
    }

    void everyCloseStores()
    {
        QFETCH(QString, how);
        QFETCH(int, stores);
        QFETCH(int, notifications);
        QVERIFY2(f->start() && f->openSettings(), f->why());
        // One edit is enough, and its value is the same in the four cases, so the cases differ in
        // the way of closing alone.
        QVERIFY2(f->clickSwitch(QStringLiteral("Fájlnév és számláló kijelzése")), f->why());
        QSignalSpy changed(f->settings(), &SettingsService::editsStored);
        // Starting and opening may have flushed already, so the closes are counted from here.
        const int before = f->store->flushCount;
        if (how == u"back") {
            // Sends the button's own signal through the meta-object, which needs neither a mouse
            // position nor scrolling the button into view.
            QVERIFY(QMetaObject::invokeMethod(
                f->page()->findChild<QObject*>(QStringLiteral("backButton")), "clicked"));
        } else if (how == u"save") {
            QVERIFY(QMetaObject::invokeMethod(
                f->page()->findChild<QObject*>(QStringLiteral("saveButton")), "clicked"));
        } else if (how == u"escape") {
            QTest::keyClick(f->window.get(), Qt::Key_Escape);
        } else {
            f->window->close();
        }
        // Closing the window takes a different way out, so there is no return to the slideshow to
        // wait for in that case.
        if (how != u"window")
            QVERIFY2(f->closedAgain(), f->why());
        // The flush is waited for first; the number of notifications can then be compared without
        // polling.
        QTRY_COMPARE(f->store->flushCount - before, stores);
        QCOMPARE(changed.size(), notifications);
        QCOMPARE(*f->store->getBool(QStringLiteral("show_file_name")), false);
        if (how != u"window") // the slideshow has its keys back
            QTRY_VERIFY(!f->slideShowState()->property("settingsOpen").toBool());
    }

    void sliderTexts_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("key"); // a key press, or 0 for a click at the far end given by `end`
        QTest::addColumn<double>("end");
        QTest::addColumn<QString>("text");
        QTest::newRow("slide time right end")
            << QStringLiteral("slideDurationSlider") << 0 << 1.0 << QStringLiteral("30 másodperc");
        QTest::newRow("slide time left end")
            << QStringLiteral("slideDurationSlider") << 0 << 0.0 << QStringLiteral("4 másodperc");
        // Key rows start from the default value, 12 seconds here, and ignore the end column.
        QTest::newRow("slide time one step") << QStringLiteral("slideDurationSlider") << int(Qt::Key_Right)
                                             << 0.0 << QStringLiteral("13 másodperc");
        QTest::newRow("fade right end")
            << QStringLiteral("fadeDurationSlider") << 0 << 1.0 << QStringLiteral("5.0 másodperc");
        QTest::newRow("fade left end")
            << QStringLiteral("fadeDurationSlider") << 0 << 0.0 << QStringLiteral("0.5 másodperc");
        // One step left of 2.5 is 2.25, which lies halfway between two one-decimal texts and is
        // shown as 2.3.
        QTest::newRow("fade tie rounds up") << QStringLiteral("fadeDurationSlider") << int(Qt::Key_Left)
                                            << 0.0 << QStringLiteral("2.3 másodperc");
        QTest::newRow("zoom right end")
            << QStringLiteral("maxZoomSlider") << 0 << 1.0 << QStringLiteral("1.60x");
        QTest::newRow("zoom left end")
            << QStringLiteral("maxZoomSlider") << 0 << 0.0 << QStringLiteral("1.10x");
        // From the default 1.35 one step leads to 1.40, and the text keeps both decimals.
        QTest::newRow("zoom one step")
            << QStringLiteral("maxZoomSlider") << int(Qt::Key_Right) << 0.0 << QStringLiteral("1.40x");
    }

    void sliderTexts()
    {
        QFETCH(QString, slider);
        QFETCH(int, key);
        QFETCH(double, end);
        QFETCH(QString, text);
        QVERIFY2(f->start() && f->openSettings(), f->why());
        // The object name belongs to the whole line with its label. The slider that takes focus
        // and clicks is a child of it and is found by its type.
        auto* line = f->page()->findChild<QQuickItem*>(slider);
        QVERIFY(line);
        QQuickItem* control = nullptr;
        for (QQuickItem* child : line->childItems())
            if (child->inherits("QQuickSlider"))
                control = child;
        QVERIFY(control);
        // A mouse click is sent to a point of the window, so the slider has to be inside the
        // visible part before its position is worked out.
        f->scrollIntoView(control);
        if (key) {
            control->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(f->window.get(), Qt::Key(key));
        } else {
            // Aims 2 pixels inside the end and not at the edge, where the click could miss the
            // control. The slider's range then brings the value to its end stop.
            const QPointF at
                = control->mapToScene(QPointF(end > 0.5 ? control->width() - 2 : 2, control->height() / 2));
            QTest::mouseClick(f->window.get(), Qt::LeftButton, {}, at.toPoint());
        }
        QVERIFY2(f->shows(text), f->why());
        // What is stored is the slider's own value for its stop.
        if (slider == u"maxZoomSlider")
            QCOMPARE(f->state()->draft()->maxZoom(), control->property("value").toDouble());
    }

    // The quiet hours' switch brings a night span; a time field takes an hour:minute and keeps its last good
    // time for anything else. The date switch sits with the overlays.
    void quietHoursAndDateSwitch_data()
    {
        // Rows that expect 23:00 have their input refused, since that is the start time the switch
        // brings.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("start");
        QTest::newRow("a valid time") << "22:30"
                                      << "22:30";
        // Accepted, and written back with two digits for the hour.
        QTest::newRow("one-digit hour") << "6:05"
                                        << "06:05";
        QTest::newRow("hour 24") << "24:00"
                                 << "23:00";
        QTest::newRow("letters") << "ab:cd"
                                 << "23:00";
        QTest::newRow("empty") << ""
                               << "23:00";
        // A valid time, but equal to the end; the span would have no length, so the field returns
        // to its last good start.
        QTest::newRow("the end time") << "07:00"
                                      << "23:00";
    }

    void quietHoursAndDateSwitch()
    {
        QFETCH(QString, typed);
        QFETCH(QString, start);
        QVERIFY2(f->start() && f->openSettings(), f->why());
        auto* field = f->page()->findChild<QQuickItem*>(QStringLiteral("quietHoursStartField"));
        QVERIFY(field);
        QVERIFY(!f->state()->quietHoursOn());
        QVERIFY2(f->clickSwitch(QStringLiteral("Csendes órák")), f->why());
        // Checked before anything is typed, because the refused inputs are expected to fall back
        // to this time.
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("23:00"));
        QVERIFY(field->isEnabled());
        QVERIFY2(f->clickSwitch(QStringLiteral("Készítés dátumának mutatása")), f->why());

        QVERIFY2(f->clickItem(field, QStringLiteral("start field")), f->why());
        // Selecting all and deleting empties the field. The row with empty input types nothing
        // more, so the field is left blank when the focus moves on.
        QTest::keyClick(f->window.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f->window.get(), Qt::Key_Backspace);
        // Qt's key codes for digits, the colon and Latin letters equal the upper-case character
        // codes, hence toUpper(). The text goes along separately, so the letters still arrive in
        // lower case.
        for (const QChar ch : typed)
            QTest::sendKeyEvent(
                QTest::Click, f->window.get(), Qt::Key(ch.toUpper().unicode()), QString(ch), Qt::NoModifier);
        QTest::keyClick(f->window.get(), Qt::Key_Tab); // editing ends as the focus moves on
        QTRY_COMPARE(field->property("text").toString(), start);
        // Whatever was typed into the start field, the end time must not move.
        QCOMPARE(f->state()->quietHoursEndText(), QStringLiteral("07:00"));

        QTest::keyClick(f->window.get(), Qt::Key_Escape);
        QVERIFY2(f->closedAgain(), f->why());
        // Times are stored as minutes of the day: 22:30 is 22 * 60 + 30 = 1350, and a refused
        // input leaves 23:00, which is 1380.
        QCOMPARE(*f->store->getInt(QStringLiteral("quiet_hours_start")),
            qint64(SettingsScreenState::minuteOfDay(start)));
        QCOMPARE(*f->store->getInt(QStringLiteral("quiet_hours_end")), qint64(7 * 60));
        QCOMPARE(*f->store->getBool(QStringLiteral("show_date_taken")), false);
        // Start and end differ in all the rows, so the span counts as set.
        QVERIFY(f->settings()->quietHours().isSet());
    }

    // The slideshow's keys are inactive while the page is open; Tab walks the controls in order.
    void keyboardOnly()
    {
        QVERIFY2(f->start() && f->openSettings(), f->why());
        QObject* show = f->slideShowState();
        // Remembered and compared later, because the test is about the state staying the same,
        // whichever it was.
        const bool paused = QQmlProperty::read(show, QStringLiteral("playback.isPaused")).toBool();
        // Mixes letters, a space and an accented character. S is the key that opens this page from
        // the slideshow; here it must end up in the field like any other letter.
        QVERIFY2(f->type(QStringLiteral("localPathField"), QStringLiteral("SP Kép")), f->why());
        QCOMPARE(f->state()->localPath(), QStringLiteral("SP Kép"));
        QCOMPARE(QQmlProperty::read(show, QStringLiteral("playback.isPaused")).toBool(), paused);
        QVERIFY(f->settings()->safeModeOnly());

        // From the field, Tab reaches the browse button, the badge and "Hozzáadás"; Space adds the folder.
        QTest::keyClick(f->window.get(), Qt::Key_Tab);
        // Buttons are told apart by their text, so a changed tab order fails at the stop where it
        // first differs.
        QCOMPARE(f->window->activeFocusItem()->property("text").toString(), QStringLiteral("Tallózás…"));
        QTest::keyClick(f->window.get(), Qt::Key_Tab);
        QTest::keyClick(f->window.get(), Qt::Key_Space); // the badge: the next folder is NSFW
        QTRY_VERIFY(f->state()->newLocalIsNsfw());
        QTest::keyClick(f->window.get(), Qt::Key_Tab);
        QCOMPARE(f->window->activeFocusItem()->property("text").toString(), QStringLiteral("Hozzáadás"));
        QTest::keyClick(f->window.get(), Qt::Key_Return);
        // One folder was in the list from the start, so the added one makes 2; it is the last row
        // and carries the badge's NSFW mark.
        QTRY_COMPARE(f->state()->localFolders()->count(), 2);
        QVERIFY(f->state()->localFolders()->rows().back().isNsfw);
        // Tab on into the timing panel; the focused control is scrolled into view.
        QTest::keyClick(f->window.get(), Qt::Key_Tab);
        QQuickItem* focused = f->window->activeFocusItem();
        QVERIFY(focused->inherits("QQuickSlider"));
        const QPointF centre = focused->mapToScene(QPointF(focused->width() / 2, focused->height() / 2));
        // The centre of the slider has to lie within the window's height, which it would not if
        // the focus had moved on without scrolling.
        QVERIFY(centre.y() > 0 && centre.y() < f->window->height());
        QTest::keyClick(f->window.get(), Qt::Key_Escape);
        QVERIFY2(f->closedAgain(), f->why());
        QCOMPARE(f->settings()->localFolders().size(), 2u);
    }

    // A row removed from the keyboard hands the focus on: to the row now in its place, to the one before when
    // the last went, to the path field when none is left; the ring stays on.
    void focusAfterRemovingARow()
    {
        f->store->setValue(QStringLiteral("local_folders_list"),
            QStringList {folderJson(QStringLiteral("/a")), folderJson(QStringLiteral("/b")),
                folderJson(QStringLiteral("/c"))});
        QVERIFY2(f->start() && f->openSettings(), f->why());
        // Collects the remove buttons now on the page, from top to bottom. It is called afresh for
        // each check because removing a row destroys its button, and a kept list would point to a
        // deleted item.
        const auto removes = [this] {
            QList<QQuickItem*> found;
            // Through the visual tree: the rows are the repeater's, not the page's children.
            std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
                for (QQuickItem* child : item->childItems()) {
                    // A hidden item is skipped with everything below it, so buttons in hidden
                    // parts are not counted.
                    if (!child->isVisible())
                        continue;
                    if (child->objectName() == u"folderRemove")
                        found.append(child);
                    walk(child);
                }
            };
            walk(f->page());
            // The order of child items need not be the order on the screen, so the scene's y
            // decides which button belongs to which row.
            std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
                return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
            });
            return found;
        };
        const auto paths = [this] {
            QStringList list;
            for (const SettingsListModel::Row& row : f->state()->localFolders()->rows())
                list.append(row.label);
            return list;
        };
        QTRY_COMPARE(removes().size(), 3);
        // The button of /b, the middle row. The Tab reason matters: a control shows its focus ring
        // for keyboard focus, and the ring is checked after the removal.
        removes().at(1)->forceActiveFocus(Qt::TabFocusReason);

        QTest::keyClick(f->window.get(), Qt::Key_Space);
        QTRY_COMPARE(paths(), QStringList({"/a", "/c"}));
        // /c has moved up into place 1 and has to hold the focus. The size is tested first, so
        // that at(1) is not reached while the list is shorter.
        QTRY_VERIFY(removes().size() == 2 && removes().at(1)->hasActiveFocus());
        QVERIFY(removes().at(1)->property("visualFocus").toBool());

        QTest::keyClick(f->window.get(), Qt::Key_Space); // the last row: the one before takes the focus
        QTRY_COMPARE(paths(), QStringList({"/a"}));
        // /c was the last row, so no row follows into its place and the focus goes back to /a at
        // place 0.
        QTRY_VERIFY(removes().size() == 1 && removes().at(0)->hasActiveFocus());

        QTest::keyClick(f->window.get(), Qt::Key_Return);
        QTRY_VERIFY(paths().isEmpty());
        // With the list empty there is no remove button left to take the focus, so it goes to the
        // field where a new path is typed.
        QTRY_COMPARE(f->window->activeFocusItem(),
            f->page()->findChild<QQuickItem*>(QStringLiteral("localPathField")));
        QTest::keyClick(f->window.get(), Qt::Key_Tab); // and Tab goes on from there, not from the top
        QCOMPARE(f->window->activeFocusItem()->property("text").toString(), QStringLiteral("Tallózás…"));
    }

    // A message of work still running turns a spinner on its bar; the next message stops it.
    void progressMessageShowsASpinner()
    {
        QVERIFY2(f->start() && f->openSettings(), f->why());
        // The flow's signals are sent from here, so the message bar is tested without an import or
        // an account.
        PhotosImportFlow* flow = f->state()->photosImport();
        Q_EMIT flow->messageRequested(QStringLiteral("Kiválasztott képek ellenőrzése..."),
            PhotosImportFlow::MessageKind::Progress, 4000);
        QTRY_VERIFY(f->named(QStringLiteral("messageSpinner")));
        QVERIFY(f->state()->messageBar()->busy());
        // A message of another kind has to clear the busy state itself; the test doesn't wait for
        // the first one to run out.
        Q_EMIT flow->messageRequested(QStringLiteral("Kész"), PhotosImportFlow::MessageKind::Success, 4000);
        QTRY_VERIFY(!f->named(QStringLiteral("messageSpinner")));
        QVERIFY(!f->state()->messageBar()->busy());
    }

    // The folder chooser starts beside the folder added last, browses by keyboard and adds its choice at
    // once.
    void folderChooserAddsAtOnce()
    {
        const QString pictures = f->dir->filePath(QStringLiteral("Képek"));
        // mkpath creates missing parents, so the first round also makes the folder that holds
        // them. Tél gets a folder of its own, which makes it a place to browse into.
        for (const char* sub : {"Nyár", "Tél", "Tél/Karácsony"})
            QVERIFY(QDir().mkpath(pictures + u'/' + QString::fromUtf8(sub)));
        f->store->setValue(QStringLiteral("local_folders_list"),
            QStringList {folderJson(pictures + QStringLiteral("/Nyár"))});
        QVERIFY2(f->start() && f->openSettings(), f->why());
        QVERIFY2(f->click(QStringLiteral("Tallózás…")), f->why());
        QObject* chooser = f->page()->findChild<QObject*>(QStringLiteral("localFolderChooser"));
        QVERIFY(chooser);
        // "opened" becomes true when the popup has finished opening; keys sent earlier might not
        // reach its list.
        QTRY_VERIFY(chooser->property("opened").toBool());
        // The stored folder is Képek/Nyár, so starting beside it means showing its parent, Képek.
        QCOMPARE(f->named(QStringLiteral("chooserPath"))->property("text").toString(), pictures);
        QTRY_COMPARE(f->window->activeFocusItem(), f->named(QStringLiteral("chooserList")));

        QTest::keyClick(f->window.get(), Qt::Key_Down);
        QTest::keyClick(f->window.get(), Qt::Key_Down); // Tél
        // Return on a list entry goes into that folder and adds nothing yet; the path and the add
        // button's text both follow to Tél.
        QTest::keyClick(f->window.get(), Qt::Key_Return);
        QTRY_COMPARE(f->named(QStringLiteral("chooserPath"))->property("text").toString(),
            pictures + QStringLiteral("/Tél"));
        QTRY_COMPARE(f->named(QStringLiteral("chooserAdd"))->property("text").toString(),
            QStringLiteral("Hozzáadás: Tél"));
        QTest::keyClick(f->window.get(), Qt::Key_Tab);
        QTest::keyClick(f->window.get(), Qt::Key_Tab);
        QCOMPARE(f->window->activeFocusItem(), f->named(QStringLiteral("chooserAdd")));
        QTest::keyClick(f->window.get(), Qt::Key_Return);
        // Reached while the settings page is still open, with no press on the page's own add
        // button: one folder from the store plus the chosen one.
        QTRY_COMPARE(f->state()->localFolders()->count(), 2);
        // The chosen folder is listed with a slash at its end, though the path shown in the
        // chooser had none.
        QCOMPARE(f->state()->localFolders()->rows().back().label, pictures + QStringLiteral("/Tél/"));
        // Visibility is polled because a popup can stay visible for a moment while it closes.
        QTRY_VERIFY(!chooser->property("visible").toBool());
    }

    // Seen working: an empty home, a folder added through the page, its pictures playing after the close.
    void folderAddedThroughThePagePlays()
    {
        QDir().mkpath(f->dir->filePath(QStringLiteral("empty")));
        f->store->setValue(QStringLiteral("local_folders_list"),
            QStringList {folderJson(f->dir->filePath(QStringLiteral("empty")))});
        // With the other two sources off and an empty local folder nothing can play, so the empty
        // text is certain to appear first.
        f->store->setValue(QStringLiteral("enable_photos"), false);
        f->store->setValue(QStringLiteral("enable_drive"), false);
        const QString pictures = f->dir->filePath(QStringLiteral("Képek"));
        QDir().mkpath(pictures);
        // A real picture file is needed, as the slideshow has to find and load it; its size and
        // colour don't matter.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(pictures + QStringLiteral("/a.png"), "PNG"));
        QVERIFY2(f->start(), f->why());
        // Waiting for this text proves that the run began without pictures, so the title seen at
        // the end can come only from the folder added in between.
        QTRY_COMPARE(
            f->root->findChild<QQuickItem*>(QStringLiteral("emptyText"))->property("text").toString(),
            QStringLiteral("Nincs megjeleníthető Safe kép a beállított forrásokban."));

        QVERIFY2(f->openSettings(), f->why());
        QVERIFY2(f->type(QStringLiteral("localPathField"), pictures + u'/'), f->why());
        QVERIFY2(f->click(QStringLiteral("Hozzáadás")), f->why());
        // The folder is in the page's copy until this click stores it and closes the page; after
        // that the sources are read again.
        QVERIFY2(f->click(QStringLiteral("Mentés")), f->why());
        QVERIFY2(f->closedAgain(), f->why());
        QTRY_COMPARE(
            f->root->findChild<QQuickItem*>(QStringLiteral("titleText"))->property("text").toString(),
            QStringLiteral("a.png"));
    }
};

// Creates the application object that initTestCase() sets up through qGuiApp.
QTEST_MAIN(TestSettingsScreen)
#include "tst_settingsscreen.moc"
