/*
 * Draws the folder picker and the Google Photos naming dialog in a real window and checks the
 * grabbed pixels. Before each test the Google fixture is replaced and signed in; the test then
 * fills its fake server, loads the dialog through DialogHost, drives the state object behind it
 * and waits for the expected state. After a short pause for the drawing it grabs the window, looks
 * for the expected colours and hands the picture to save.
 */
#include "dialogs/DialogHost.h"
#include "dialogs/FolderPickerModalState.h"
#include "google/GoogleFixture.h"
#include "screens/settings/PhotosImportFlow.h"
#include "services/GooglePhotosService.h"
#include "services/SettingsService.h"
#include "TestLaunchers.h"
#include "view/ButtonLabel.h"

#include <QDir>
#include <QImage>

using namespace glimmora;
using namespace glimmora::fake;

// The dialogs drawn for real (OpenGL under Xvfb). With GLIMMORA_SCREENSHOT_DIR set, the pictures are kept
// there as the README's screenshots.
class TestDialogScreenshots : public QObject
{
    Q_OBJECT

    GoogleFixture f;

    // Without the variable this returns true and writes nothing, so the tests also pass where no
    // pictures are wanted. The folder must already exist, as QImage::save does not create it.
    static bool save(const QImage& image, const QString& name)
    {
        const QString dir = qEnvironmentVariable("GLIMMORA_SCREENSHOT_DIR");
        return dir.isEmpty() || image.save(QDir(dir).filePath(name), "JPG", 90);
    }

    // The dialog is drawn: a dark panel, and with marks something green (Safe) and something red (NSFW).
    static void verifyDrawn(const QImage& image, bool marks)
    {
        // A failing check returns from this helper only: the test is marked as failed, but the
        // caller carries on with its next line.
        QVERIFY(!image.isNull());
        // Allows 4 steps per channel: 0x1E is 30, so 26 to 34 passes for each of red, green and
        // blue.
        const auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) <= 4 && qAbs(a.green() - b.green()) <= 4
                && qAbs(a.blue() - b.blue()) <= 4;
        };
        bool panel = false, amber = false, safe = false, nsfw = false;
        // Every second pixel in both directions is read, a quarter of the image; a line one pixel
        // wide can be missed.
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const QColor c = image.pixelColor(x, y);
                panel |= near(c, QColor(0x1E, 0x1E, 0x1E)) || near(c, QColor(0x24, 0x24, 0x24));
                // The theme's amber, also where the style shades it (a button's own tint).
                amber |= c.hsvHue() >= 35 && c.hsvHue() <= 50 && c.hsvSaturation() > 180 && c.value() > 150;
                // The margins keep greys out, whose channels are equal. For example (76, 175, 80)
                // counts as green, since 175 is above both 116 and 120.
                safe |= c.green() > c.red() + 40 && c.green() > c.blue() + 40;
                nsfw |= c.red() > c.green() + 60 && c.red() > c.blue() + 60;
            }
        }
        // Every dialog shows its surface and its amber main button; the picker also its Safe and NSFW marks.
        QVERIFY2(panel, "no dialog surface drawn");
        QVERIFY2(amber, "no amber button drawn");
        QVERIFY2(!marks || (safe && nsfw), "no Safe and NSFW marks drawn");
    }

private Q_SLOTS:
    void initTestCase() { initialiseApplication(*qGuiApp); }

    // Runs before each test, so folders and picked items added by one test do not reach the next.
    // If signing in fails, the test itself is skipped.
    void init()
    {
        f = GoogleFixture();
        QVERIFY(f.startSignedIn());
    }

    void folderPicker()
    {
        const QString family = f.server->addFolder(QStringLiteral("root"), QStringLiteral("Család"));
        const QString travel = f.server->addFolder(QStringLiteral("root"), QStringLiteral("Utazás"));
        // Overwritten on each pass, so it ends up with the id of the last folder, "Zene borítók",
        // which is preselected below under that name.
        QString old;
        for (const char* name : {"Hétvégék", "Munka", "Régi telefon", "Screenshots", "Zene borítók"})
            old = f.server->addFolder(QStringLiteral("root"), QString::fromUtf8(name));
        for (const char* name : {"Balaton 2023", "Karácsony", "Kerbó", "Nagyi 80", "Nyár 2024", "Óvoda"})
            f.server->addFolder(family, QString::fromUtf8(name));

        // Declared before the host, so it is destroyed after it and the QML never outlives the
        // state it is bound to.
        FolderPickerModalState picker;
        DialogHost host;
        QVERIFY2(host.loadFolderPicker(&picker), qPrintable(host.error));
        // The outer optional stays empty until the pick has ended; the inner one belongs to the
        // pick's own result.
        auto result = std::make_shared<std::optional<std::optional<std::vector<DriveFolderInfo>>>>();
        auto task = storeResult(
            picker.pick(f.drive.get(),
                {{travel, QStringLiteral("Utazás"), false}, {old, QStringLiteral("Zene borítók"), true}}),
            result);
        QTRY_COMPARE(picker.body(), FolderPickerModalState::Body::List);
        // The state says List before the window has necessarily painted it, hence the extra wait
        // ahead of the grab.
        QTest::qWait(500);
        const QImage root = host.window->grabWindow();
        verifyDrawn(root, true);
        const QString label = darkLabelProblem(root, host.find(QStringLiteral("confirmButton")));
        QVERIFY2(label.isEmpty(), qPrintable(label));
        QVERIFY(save(root, QStringLiteral("picker-root.jpg")));

        // Row 0 has to be "Család". The root lists seven folders and this one holds six, so a row
        // count of 6 shows that the new level has arrived.
        picker.openFolder(0);
        QTRY_COMPARE_WITH_TIMEOUT(picker.rows()->rowCount(), 6, 15000); // a listing under the sanitizers
        QTRY_COMPARE(picker.body(), FolderPickerModalState::Body::List);
        picker.toggleFolder(2);
        picker.toggleFolder(4);
        // Takes a folder id where toggleFolder takes a row. Index 4 is within range because six
        // rows were awaited above.
        picker.toggleNsfw(picker.currentFolders().at(4).id.value_or(QString()));
        picker.setCurrentRow(4);
        QTest::qWait(500);
        const QImage level = host.window->grabWindow();
        verifyDrawn(level, true);
        QVERIFY(save(level, QStringLiteral("picker-level.jpg")));

        // By keyboard: Shift+Tab from the list to the last chip, whose focus ring shows.
        QTest::keyClick(host.window.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(host.window->activeFocusItem()->objectName(), QStringLiteral("folderChip"));
        QTest::qWait(300);
        const QImage keyboard = host.window->grabWindow();
        verifyDrawn(keyboard, true);
        QVERIFY(save(keyboard, QStringLiteral("picker-keyboard.jpg")));
        // Ends the pending pick, and the wait lets its result arrive while picker and host still
        // exist.
        picker.cancel();
        QTRY_VERIFY(result->has_value());
    }

    void namingDialog()
    {
        // Set on the shared Platform instance, so it has to be in place before the flow opens the
        // picker, and it is removed again at the end of the test.
        Platform::instance().setUrlLauncher(std::make_shared<RecordingLauncher>());
        // The flow is given plain pointers to both services; declared ahead of it, they outlive
        // it.
        SettingsService settings;
        GooglePhotosService photos(f.auth.get());
        PhotosImportFlow flow;
        flow.setSettingsService(&settings);
        flow.setPhotosService(&photos);
        DialogHost host;
        QVERIFY2(host.loadPhotosImport(&flow), qPrintable(host.error));
        flow.openGooglePhotosPicker();
        QTRY_VERIFY(flow.instructionsOpen());
        // The session id is read once the instructions are open, and the twelve items are put on
        // the server before instructionsDone moves the flow on to naming.
        f.server->finishPicking(flow.pickingSessionId(), numberedItems(12));
        flow.instructionsDone();
        QTRY_VERIFY(flow.namingOpen());
        // The flow's flag can change before the popup has finished opening, so the dialog itself
        // is awaited too.
        QTRY_VERIFY(host.shown(QStringLiteral("namingDialog")));
        QTest::qWait(500);
        const QImage naming = host.window->grabWindow();
        verifyDrawn(naming, false);
        const QString label = darkLabelProblem(naming, host.find(QStringLiteral("namingAdd")));
        QVERIFY2(label.isEmpty(), qPrintable(label));
        QVERIFY(save(naming, QStringLiteral("photos-naming.jpg")));
        flow.namingCancel();
        Platform::instance().setUrlLauncher(nullptr);
    }
};

QTEST_MAIN(TestDialogScreenshots)
#include "tst_dialogscreenshots.moc"
