/*
 * Drives the import of picked Google photos from the opening of a picker session to a stored
 * group, along with renaming, cancelling and the failures on the way. Every test starts with one
 * seeded group, acts through buttons of the loaded dialogs or directly on the flow, and lets a
 * fake server play the Picker API. Results are read in three places: the messages the flow emits,
 * the group list in the settings, and the list in the preferences store. The fixture, service,
 * flow and dialog host depend on each other in that order, so they are built in it and taken down
 * from the other end.
 */
#include "dialogs/DialogHost.h"
#include "google/GoogleFixture.h"
#include "platform/PreferencesStore.h"
#include "screens/settings/PhotosImportFlow.h"
#include "services/GooglePhotosService.h"
#include "services/SettingsService.h"
#include "TestLaunchers.h"

#include <QQmlProperty>
#include <QSignalSpy>

using namespace glimmora;
using namespace glimmora::fake;

namespace {

using Kind = PhotosImportFlow::MessageKind;

} // namespace

// The import flow with its real dialogs offscreen, against the fake Picker API.
class TestPhotosImport : public QObject
{
    Q_OBJECT

    SettingsFixture f;
    // Shared with Platform, which opens pages through it, while the tests read what was launched.
    std::shared_ptr<RecordingLauncher> m_launcher;
    std::unique_ptr<GooglePhotosService> m_photos;
    std::unique_ptr<PhotosImportFlow> m_flow;
    std::unique_ptr<DialogHost> m_host;
    // The spy keeps its recorded signals after the flow is destroyed, which
    // screenClosedWhileListing relies on when it still counts messages.
    std::unique_ptr<QSignalSpy> m_messages;

    DialogHost& host() { return *m_host; }
    // Flattens each recorded signal to "text|kind|number", with the kind as its integer value, so
    // that one string comparison covers all three arguments and a failure prints them readably.
    [[nodiscard]] QStringList messages() const
    {
        QStringList list;
        for (const QList<QVariant>& m : *m_messages)
            list.append(QStringLiteral("%1|%2|%3")
                            .arg(m[0].toString())
                            .arg(int(m[1].value<Kind>()))
                            .arg(m[2].toInt()));
        return list;
    }
    // The expected counterpart of an entry in messages(); the third part is fixed at 4000, so a
    // message with another value there does not match.
    static QString message(const QString& text, Kind kind)
    {
        return QStringLiteral("%1|%2|4000").arg(text).arg(int(kind));
    }

    // Opens the picker and waits for the instructions; the session's id.
    QString openInstructions()
    {
        // Uses qWaitFor and an empty result for a timeout, because the QTRY macros leave a
        // function with a bare return, which one returning a QString cannot have.
        m_flow->openGooglePhotosPicker();
        if (!QTest::qWaitFor([this] { return m_flow->instructionsOpen(); }, 10'000))
            return {};
        return m_flow->pickingSessionId();
    }

    // The dotted name is a grouped property, which QQmlProperty resolves and plain
    // QObject::property does not. The URL is empty as long as the button has no icon.
    [[nodiscard]] QUrl doneIcon() const
    {
        return QQmlProperty::read(
            m_host->find(QStringLiteral("instructionsDone")), QStringLiteral("icon.source"))
            .toUrl();
    }

    [[nodiscard]] QStringList storedGroups() const
    {
        return f.store->getStringList(QStringLiteral("photos_groups_list"))
            .value_or(QStringList {QStringLiteral("<none>")});
    }

private Q_SLOTS:
    void initTestCase() { initialiseApplication(*qGuiApp); }

    void init()
    {
        // A new fixture replaces the old one first, so settings and stored values of the previous
        // test do not leak into this one.
        f = SettingsFixture();
        QVERIFY(f.startWithSettings(true));
        m_launcher = std::make_shared<RecordingLauncher>();
        Platform::instance().setUrlLauncher(m_launcher);
        f.settings->edit([&](SettingsValues& v) {
            v.photosGroups.emplace_back(
                QStringLiteral("old"), false, QStringLiteral("Régi csoport"), QStringLiteral("old"), 3);
        });
        m_photos = std::make_unique<GooglePhotosService>(f.auth.get());
        m_flow = std::make_unique<PhotosImportFlow>();
        m_flow->setSettingsService(f.settings.get());
        m_flow->setPhotosService(m_photos.get());
        // Connected before the dialogs are loaded, so that no message of the flow is missed.
        m_messages = std::make_unique<QSignalSpy>(m_flow.get(), &PhotosImportFlow::messageRequested);
        m_host = std::make_unique<DialogHost>();
        QVERIFY2(m_host->loadPhotosImport(m_flow.get()), qPrintable(m_host->error));
    }

    void cleanup()
    {
        // Users go before what they use: the dialogs show the flow, and the flow was given raw
        // pointers to the photos service and the settings. Resetting one of those earlier would
        // leave the flow with a dangling pointer.
        m_host.reset();
        m_messages.reset();
        m_flow.reset();
        m_photos.reset();
        f.settings.reset();
        const QString problems = f.wireProblems();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        Platform::instance().setUrlLauncher(nullptr);
    }

    // A double press starts one session; the browser gets its page; the dialog tells what to do.
    void openShowsInstructions()
    {
        // Counts both edges of the busy state. One opening gives exactly two changes, on and off;
        // the second call, made while the first is still busy, must add none.
        QSignalSpy busy(m_flow.get(), &PhotosImportFlow::isPhotosPickerBusyChanged);
        m_flow->openGooglePhotosPicker();
        QVERIFY(m_flow->isPhotosPickerBusy());
        m_flow->openGooglePhotosPicker();
        QTRY_VERIFY(m_flow->instructionsOpen());
        QVERIFY(!m_flow->isPhotosPickerBusy());
        QCOMPARE(busy.count(), 2);
        QCOMPARE(f.server->requests("POST", QStringLiteral("/v1/sessions")).size(), 1);
        QCOMPARE(m_launcher->launched.size(), 1);
        // The id in the launched page must be that of the session the flow holds, otherwise the
        // user would pick for one session and the flow would wait for another.
        QCOMPARE(
            m_launcher->launched.first().path(), QStringLiteral("/picker/") + m_flow->pickingSessionId());

        QTRY_VERIFY(host().shown("instructionsDialog"));
        QCOMPARE(host().text("instructionsText"),
            QStringLiteral(
                "A megnyílt böngészőlapon válaszd ki a kívánt fotókat vagy albumokat, majd kattints a Google "
                "felületén a kék \"Done\" (Kész) gombra!\n\nAmikor végeztél a kiválasztással, kattints az "
                "alábbi gombra az importáláshoz."));
        QCOMPARE(host().text("instructionsDone"), QStringLiteral("Kész vagyok a kiválasztással"));
        QTest::mouseClick(host().window.get(), Qt::LeftButton, {}, QPoint(5, 5)); // not closed from outside
        QTest::qWait(300);
        QVERIFY(host().shown("instructionsDialog"));
        QVERIFY(host().click("instructionsCancel"));
        QTRY_VERIFY(!host().shown("instructionsDialog"));
        QVERIFY(!m_flow->instructionsOpen());
        QVERIFY(messages().isEmpty());
        QCOMPARE(f.settings->photosGroups().size(), size_t(1));
    }

    // The column "shown" is compared as a prefix of the message, since the number of its kind and
    // the 4000 follow the text.
    void openFails_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("shown"); // the red bar; empty: none
        QTest::newRow("not signed in") << "signedOut"
                                       << "Hiba: Exception: Nincs bejelentkezve Google fiókba!";
        QTest::newRow("refused by the Picker API") << "refused"
                                                   << "";
        QTest::newRow("answer without pickerUri") << "noUri"
                                                  << "";
        // Only the start is fixed here; the rest of the text describes the network error.
        QTest::newRow("connection dropped") << "drop"
                                            << "Hiba: ";
        QTest::newRow("answer not JSON") << "malformed"
                                         << "Hiba: The Picker session answer is not a JSON object";
        QTest::newRow("screen closed meanwhile") << "closed"
                                                 << "";
    }

    void openFails()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, shown);
        // Anchored at both ends, so the faults hit the creation of a session and not requests
        // below /v1/sessions/ followed by an id.
        const QString sessions = QStringLiteral("^/v1/sessions$");
        if (scenario == u"signedOut")
            QVERIFY(QCoro::waitFor(f.auth->signOut()).ok());
        if (scenario == u"refused")
            f.server->addFault("POST", sessions, Fault {Fault::Kind::Status, 429}, 0, -1); // past every retry
        // A successful status with an id but no page address: the flow must not launch anything
        // and stays silent.
        if (scenario == u"noUri")
            f.server->addFault("POST", sessions, Fault {Fault::Kind::Status, 200, "{\"id\": \"s1\"}"});
        if (scenario == u"drop")
            f.server->addFault("POST", sessions, Fault {Fault::Kind::Drop}, 0, -1);
        if (scenario == u"malformed")
            f.server->addFault("POST", sessions, Fault {Fault::Kind::Malformed});
        // The answer is held back for 500 ms, so that screenClosed() below runs while the request
        // is still under way.
        if (scenario == u"closed") {
            Fault slow;
            slow.kind = Fault::Kind::Delay;
            slow.delayMs = 500;
            f.server->addFault("POST", sessions, slow);
        }
        m_flow->openGooglePhotosPicker();
        // Checked right after the call, without running the event loop: a missing sign-in is found
        // before any request, whereas the other scenarios are waiting for the server.
        QCOMPARE(m_flow->isPhotosPickerBusy(), scenario != u"signedOut"); // that one fails at once
        if (scenario == u"closed")
            m_flow->screenClosed();
        // The long limit leaves room for the repeated attempts in the scenarios whose fault does
        // not go away.
        QTRY_VERIFY_WITH_TIMEOUT(!m_flow->isPhotosPickerBusy(), 20'000);
        // Gives a late dialog or a second message time to appear, without which the checks for
        // their absence would prove little.
        QTest::qWait(100);
        QVERIFY(!m_flow->instructionsOpen());
        if (shown.isEmpty()) {
            QVERIFY(messages().isEmpty());
        } else {
            QCOMPARE(messages().size(), 1);
            QVERIFY2(messages().first().startsWith(shown), qPrintable(messages().first()));
            QVERIFY(messages().first().endsWith(QStringLiteral("|%1|4000").arg(int(Kind::Error))));
        }
        // A session made for a screen closed meanwhile still has its page opened; only the dialog is dropped.
        QCOMPARE(m_launcher->launched.size(), scenario == u"closed" ? 1 : 0);
    }

    // Each row goes through the same dialogs. The expected name also selects the default: 12 items
    // give "Google Fotók (12 db)" both when the field is left alone and when it holds only spaces.
    void import_data()
    {
        QTest::addColumn<int>("picked"); // 0: the user did not finish in the browser
        QTest::addColumn<QString>("typed"); // replaces the default name; "-": left as it is
        QTest::addColumn<bool>("nsfw");
        QTest::addColumn<QString>("name"); // of the new group; empty: none added
        QTest::newRow("picking not finished") << 0 << "-" << false << "";
        QTest::newRow("default name kept") << 12 << "-" << false << "Google Fotók (12 db)";
        QTest::newRow("name trimmed, NSFW") << 2 << "  Nyaralás 2024  " << true << "Nyaralás 2024";
        QTest::newRow("blank name gets the default") << 12 << "   " << false << "Google Fotók (12 db)";
        // The full 230 must reach the name, the count in the dialog and the item count of the
        // group, so a flow that stopped after the first page would fail here.
        QTest::newRow("230 items over three pages") << 230 << "-" << false << "Google Fotók (230 db)";
    }

    // Presses the button of the instructions, then follows one of two roads: nothing picked ends
    // in the "not found" dialog, anything else in the naming dialog and a new group.
    void import()
    {
        QFETCH(int, picked);
        QFETCH(QString, typed);
        QFETCH(bool, nsfw);
        QFETCH(QString, name);
        const QString session = openInstructions();
        QVERIFY(!session.isEmpty());
        // With 0 the session stays unfinished on the server, which is what leads to the "not
        // found" dialog.
        if (picked > 0)
            f.server->finishPicking(session, numberedItems(picked));
        QSignalSpy added(m_flow.get(), &PhotosImportFlow::groupAdded);
        QSignalSpy groups(m_flow.get(), &PhotosImportFlow::groupsChanged);
        QTRY_VERIFY(host().shown("instructionsDone"));
        QVERIFY(host().click("instructionsDone"));
        // No waiting here: the progress bar has to be requested by the time the click returns,
        // before the server has been heard.
        QCOMPARE(messages().value(0),
            message(QStringLiteral("Kiválasztott képek ellenőrzése..."), Kind::Progress));

        if (picked == 0) {
            QTRY_VERIFY(host().shown("notFoundDialog"));
            QCOMPARE(host().text("notFoundText"),
                QStringLiteral(
                    "Nem találtunk kiválasztott képet ehhez a menethez.\n\nKérlek ellenőrizd, hogy a Google "
                    "böngészőablakában kijelölted-e a képeket és megnyomtad-e a kék \"Done\" (Kész) "
                    "gombot!"));
            QTest::mouseClick(host().window.get(), Qt::LeftButton, {}, QPoint(5, 5)); // closes from outside
            QTRY_VERIFY(!host().shown("notFoundDialog"));
            // The dialog being hidden and the state in the flow are separate. Closing from outside
            // must reach the flow too, or it would go on believing the dialog is open.
            QTRY_VERIFY(!m_flow->notFoundOpen());
            QVERIFY(!m_flow->namingOpen());
            QCOMPARE(f.settings->photosGroups().size(), size_t(1));
            QCOMPARE(added.count(), 0);
            return;
        }

        QTRY_VERIFY(host().shown("namingDialog"));
        // The key presses below go to the window and reach the field only if it has the focus.
        QTRY_VERIFY(host().find(QStringLiteral("nameField"))->hasActiveFocus());
        QCOMPARE(host().text("nameField"), PhotosImportFlow::defaultGroupName(picked));
        QCOMPARE(host().text("namingCount"), QStringLiteral("%1 db fotó kiválasztva").arg(picked));
        QCOMPARE(host().text("nsfwSubtitle"), QStringLiteral("Safe for work (Biztonságos családi mód)"));
        QTest::mouseClick(host().window.get(), Qt::LeftButton, {}, QPoint(5, 5)); // not closed from outside
        QVERIFY(m_flow->namingOpen());
        if (typed != u"-") {
            // Selects the default name so that typing replaces it; otherwise the text would be
            // added to it.
            QTest::keyClick(host().window.get(), Qt::Key_A, Qt::ControlModifier);
            host().type(typed);
            // The flow keeps the text exactly as typed, spaces included. Trimming shows only in
            // the finished group: "  Nyaralás 2024  " here becomes "Nyaralás 2024" there.
            QTRY_COMPARE(m_flow->namingText(), typed);
        }
        if (nsfw) {
            QVERIFY(host().click("nsfwSwitch"));
            QTRY_COMPARE(host().text("nsfwSubtitle"),
                QStringLiteral("NSFW forrásként lesz kezelve (Safe módban rejtve)"));
        }
        // Taken before the click, so that the creation time of the group can be checked to lie
        // within 5 seconds of it.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(host().click("namingAdd"));
        QTRY_COMPARE(added.count(), 1);
        QTRY_VERIFY(!host().shown("namingDialog"));

        QCOMPARE(added.first().first().toString(), session);
        QCOMPARE(groups.count(), 1);
        QCOMPARE(f.settings->photosGroups().size(), size_t(2));
        // New groups are appended, so the imported one is last and the seeded one keeps index 0.
        const GooglePhotosGroup& group = f.settings->photosGroups().back();
        QCOMPARE(group.id, session);
        QCOMPARE(group.sessionId, session);
        QCOMPARE(group.name, name);
        QCOMPARE(group.isNsfw, nsfw);
        QCOMPARE(group.itemCount, qint64(picked));
        QVERIFY(group.isEnabled);
        // The time is kept as local time; the next check compares milliseconds since the epoch, so
        // the time zone of the machine does not matter.
        QVERIFY(!group.createdAt.isUtc());
        QVERIFY(qAbs(group.createdAt.value.toMSecsSinceEpoch() - before) < 5000);
        QCOMPARE(messages().last(),
            message(QStringLiteral("\"%1\" (%2 db kép) hozzáadva a forrásokhoz!").arg(name).arg(picked),
                Kind::Success));
        // The list in memory changes at once, but the store is written later, hence the wait. Two
        // entries show that the seeded group is saved along with the new one.
        QTRY_COMPARE(storedGroups().size(), 2); // saved by itself
        QVERIFY(storedGroups().last().contains(session));
    }

    // Goes as far as the naming dialog with a finished pick, then cancels: neither the settings
    // nor the store may change.
    void namingCancelled()
    {
        const QString session = openInstructions();
        f.server->finishPicking(session, numberedItems(4));
        m_flow->instructionsDone();
        QTRY_VERIFY(host().shown("namingDialog"));
        QVERIFY(host().click("namingCancel"));
        QTRY_VERIFY(!host().shown("namingDialog"));
        QCOMPARE(f.settings->photosGroups().size(), size_t(1));
        // Saving happens with a delay, so a group stored by mistake needs this time to show up.
        QTest::qWait(100);
        QCOMPARE(storedGroups(), QStringList({"<none>"}));
    }

    // The listing fails: a red bar, logged, no group.
    void listingFails_data()
    {
        // The fault kind travels through the table as an int and is cast back where it is used.
        QTest::addColumn<int>("kind");
        QTest::newRow("connection dropped") << int(Fault::Kind::Drop);
        QTest::newRow("answer not JSON") << int(Fault::Kind::Malformed);
    }

    void listingFails()
    {
        QFETCH(int, kind);
        const QString session = openInstructions();
        f.server->finishPicking(session, numberedItems(3));
        // Only the listing is broken, so the check of the session still succeeds and the failure
        // comes from the step after it.
        f.server->addFault("GET", QStringLiteral("^/v1/mediaItems$"), Fault {Fault::Kind(kind)}, 0, -1);
        // Has to exist before the listing starts in order to catch its log line.
        LogCapture log;
        m_flow->instructionsDone();
        // The first message is the progress bar, the second the error.
        QTRY_COMPARE_WITH_TIMEOUT(messages().size(), 2, 20'000);
        QVERIFY2(messages().last().startsWith(QStringLiteral("Hiba: ")), qPrintable(messages().last()));
        QVERIFY(messages().last().endsWith(QStringLiteral("|%1|4000").arg(int(Kind::Error))));
        QCOMPARE(log.count(QStringLiteral("Error fetching media items: ")), 1);
        QVERIFY(!m_flow->namingOpen());
        QVERIFY(!m_flow->notFoundOpen());
        QCOMPARE(f.settings->photosGroups().size(), size_t(1));
    }

    void screenClosedWhileListing_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("screen closed") << false;
        QTest::newRow("flow destroyed") << true;
    }

    // The listing answer arrives 500 ms late, after its screen or the whole flow is gone. It must
    // then have no effect: no dialog, no message and no group.
    void screenClosedWhileListing()
    {
        QFETCH(bool, destroyed);
        const QString session = openInstructions();
        f.server->finishPicking(session, numberedItems(3));
        Fault slow;
        slow.kind = Fault::Kind::Delay;
        slow.delayMs = 500;
        f.server->addFault("GET", QStringLiteral("^/v1/mediaItems$"), slow);
        QSignalSpy dialogs(m_flow.get(), &PhotosImportFlow::dialogsChanged);
        m_flow->instructionsDone();
        if (destroyed) {
            // The dialogs go before the flow they are bound to, as in cleanup().
            m_host.reset();
            m_flow.reset();
        } else {
            m_flow->screenClosed();
        }
        // Drops the changes caused by closing itself, so that the count below covers only what the
        // late answer brings. The wait of 1200 ms is well past the delay of 500 ms.
        dialogs.clear();
        QTest::qWait(1200);
        // Shows that the listing was really under way; without it the test would also pass if no
        // request had been sent.
        QCOMPARE(f.server->requests("GET", QStringLiteral("/v1/mediaItems")).size(), 1);
        QCOMPARE(messages().size(), 1); // the checking bar only
        QCOMPARE(dialogs.count(), 0);
        QCOMPARE(f.settings->photosGroups().size(), size_t(1));
    }

    // While the instructions are open the session is polled; the button shows when picking is done.
    void pollingNoticesThePick()
    {
        // Set before the session is opened. At half a second, the waits of 1200 ms below have room
        // for two polls, which makes both their presence and their absence visible.
        f.server->setPollInterval(QStringLiteral("0.5s"));
        const QString session = openInstructions();
        QTest::qWait(1200);
        // The path is matched by its beginning, and the trailing slash keeps the creation of
        // sessions out of the count.
        const auto polls = f.server->requests("GET", QStringLiteral("/v1/sessions/"));
        QVERIFY2(!polls.empty(), qPrintable(QString::number(polls.size())));
        QCOMPARE(polls.first().path, QStringLiteral("/v1/sessions/") + session);
        QVERIFY(!m_flow->pickingDone());
        QCOMPARE(doneIcon(), QUrl());
        f.server->finishPicking(session, numberedItems(2));
        QTRY_VERIFY_WITH_TIMEOUT(m_flow->pickingDone(), 5000);
        QTRY_COMPARE(doneIcon().fileName(), QStringLiteral("check_circle.svg"));
        // Counted after the flow has noticed the pick; more than two intervals then pass in which
        // the number may not grow.
        const auto afterDone = f.server->requests("GET", QStringLiteral("/v1/sessions/")).size();
        QTest::qWait(1200);
        QCOMPARE(f.server->requests("GET", QStringLiteral("/v1/sessions/")).size(), afterDone); // stops
        QVERIFY(m_flow->instructionsOpen()); // nothing imported without the button
        QCOMPARE(f.settings->photosGroups().size(), size_t(1));

        // Closing the dialog stops the polling of a new session too.
        m_flow->instructionsCancel();
        const QString next = openInstructions();
        m_flow->instructionsCancel();
        const auto afterCancel = f.server->requests("GET", QStringLiteral("/v1/sessions/")).size();
        QTest::qWait(1200);
        QCOMPARE(f.server->requests("GET", QStringLiteral("/v1/sessions/")).size(), afterCancel);
        // Confirms that a second session was really opened, since otherwise an unchanged number of
        // polls would say nothing about cancelling.
        QVERIFY(!next.isEmpty());
    }

    // A row whose "name" is still "Régi csoport" expects no change at all: no signal and nothing
    // stored.
    void rename_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how"); // save, cancel, outside
        QTest::addColumn<QString>("name");
        QTest::newRow("trimmed new name") << "  Kerbó fiam "
                                          << "save"
                                          << "Kerbó fiam";
        QTest::newRow("empty keeps the old name") << ""
                                                  << "save"
                                                  << "Régi csoport";
        QTest::newRow("spaces keep the old name") << "   "
                                                  << "save"
                                                  << "Régi csoport";
        QTest::newRow("Mégse") << "Más"
                               << "cancel"
                               << "Régi csoport";
        QTest::newRow("click outside") << "Más"
                                       << "outside"
                                       << "Régi csoport";
    }

    void rename()
    {
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(QString, name);
        QSignalSpy groups(m_flow.get(), &PhotosImportFlow::groupsChanged);
        m_flow->renamePhotosGroup(0);
        QTRY_VERIFY(host().shown("renameDialog"));
        QTRY_VERIFY(host().find(QStringLiteral("renameField"))->hasActiveFocus());
        QCOMPARE(host().text("renameField"), QStringLiteral("Régi csoport"));
        QTest::keyClick(host().window.get(), Qt::Key_A, Qt::ControlModifier);
        // Needed for the row with empty text: typing nothing would leave the selected old name in
        // the field.
        QTest::keyClick(host().window.get(), Qt::Key_Delete);
        host().type(typed);
        // Waits until the text has arrived in the flow, because saving works from renameText() and
        // not from the field.
        QTRY_COMPARE(m_flow->renameText(), typed);
        if (how == u"save")
            QVERIFY(host().click("renameSave"));
        else if (how == u"cancel")
            QVERIFY(host().click("renameCancel"));
        else
            QTest::mouseClick(host().window.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!host().shown("renameDialog"));
        const bool changed = name != u"Régi csoport";
        // A real change is awaited in the store. For the other rows there is nothing to wait for,
        // so the fixed 100 ms below give an unwanted save the chance to appear.
        if (changed)
            QTRY_VERIFY(storedGroups().first().contains(name));
        QTest::qWait(100);
        QCOMPARE(f.settings->photosGroups().front().name, name);
        QCOMPARE(groups.count(), changed ? 1 : 0);
        if (!changed)
            QCOMPARE(storedGroups(), QStringList({"<none>"})); // nothing stored
    }

    // A group removed while its rename dialog was open is not brought back; the others are untouched.
    void renameAfterListChanged()
    {
        f.settings->edit([&](SettingsValues& v) {
            v.photosGroups.emplace_back(
                QStringLiteral("second"), false, QStringLiteral("Második"), QStringLiteral("second"));
        });
        // Index 1 is "Második". Once the first group is erased it moves to index 0, and index 1
        // would lie past the end of the list, so the flow has to find the group again by something
        // other than its position.
        m_flow->renamePhotosGroup(1);
        QTRY_VERIFY(m_flow->renameOpen());
        f.settings->edit([&](SettingsValues& v) {
            v.photosGroups.erase(v.photosGroups.begin());
        }); // removed on the screen meanwhile
        // Sets the text directly, because the point is the saving and not the typing.
        m_flow->setRenameText(QStringLiteral("Új"));
        m_flow->renameSave();
        QTRY_COMPARE(f.settings->photosGroups().front().name, QStringLiteral("Új"));
        QCOMPARE(f.settings->photosGroups().size(), size_t(1));
    }

    // The whole road through real browsers: sign-in by consent, then picking on the picker page.
    void chromiumSignInAndPick()
    {
        if (!ChromiumLauncher::isAvailable())
            QSKIP("chromium is not installed (scripts/setup installs it)");
        // The fixture starts signed in, so that has to be undone before the consent in the browser
        // can be tested.
        QVERIFY(QCoro::waitFor(f.auth->signOut()).ok());
        // Sign-in and picking get a launcher each, so that a timeout prints the output of the
        // browser that was running at that step.
        auto signInBrowser = std::make_shared<ChromiumLauncher>();
        Platform::instance().setUrlLauncher(signInBrowser);
        // Filled when the sign-in finishes: an empty optional means still waiting, while a
        // contained false means finished without success. That is why the value is read only after
        // has_value(), with one star for the pointer and one for the optional.
        auto signedIn = std::make_shared<std::optional<bool>>();
        auto signIn = storeResult(f.auth->signInWithBrowser(), signedIn);
        QTRY_VERIFY2_WITH_TIMEOUT(signedIn->has_value(), qPrintable(signInBrowser->output()), 120'000);
        QVERIFY(**signedIn);

        f.server->setPollInterval(QStringLiteral("0.5s"));
        // Loading the picker page completes the pick with the three default items, so this test
        // does not call finishPicking() and depends on the browser really opening the page.
        f.server->setPickOnPageLoad(true);
        f.server->setDefaultPick(numberedItems(3));
        auto pickBrowser = std::make_shared<ChromiumLauncher>();
        Platform::instance().setUrlLauncher(pickBrowser);
        const QString session = openInstructions();
        QVERIFY(!session.isEmpty());
        QTRY_VERIFY2_WITH_TIMEOUT(m_flow->pickingDone(), qPrintable(pickBrowser->output()), 120'000);
        // One request for the page: the browser was sent there once, and the polling does not load
        // it again.
        QCOMPARE(f.server->requests("GET", QStringLiteral("/picker/")).size(), 1);
        QVERIFY(host().click("instructionsDone"));
        QTRY_VERIFY(m_flow->namingOpen());
        QCOMPARE(m_flow->namingCount(), 3);
        m_flow->namingAdd();
        // Read without waiting, since namingAdd() puts the group into the settings before it
        // returns.
        QCOMPARE(f.settings->photosGroups().back().id, session);
        QCOMPARE(f.settings->photosGroups().back().itemCount, qint64(3));
    }
};

// Supplies main() with the application object that initTestCase() uses. The moc file is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestPhotosImport)
#include "tst_photosimport.moc"
