/*
 * Runs the whole application start-up against a local fake Google server and a temporary home, and
 * checks that a rating known only to the other machine's sync document has reached the settings
 * once runApplication finishes. The directories, the preferences store and the environment
 * variable are process-wide, so they are set before the start-up that reads them. The store is
 * kept here as well, so the test can read back what was written to it.
 */
#include "FakeGoogleHome.h"
#include "GlimmoraApp.h"
#include "platform/Platform.h"
#include "services/DriveSyncService.h"
#include "services/GoogleAuthService.h"
#include "services/SettingsService.h"
#include "WireCheck.h"

#include <qcoro/qcorotask.h>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;
using namespace glimmora::fake;

// The whole start-up with the sync on: another machine's records are in the settings before the slideshow
// gathers its first pictures.
class TestStartSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void otherMachinesRecordsArriveBeforeTheFirstReload()
    {
        // Declared first and so destroyed last: the engine and the window are gone before the
        // directory is deleted.
        QTemporaryDir dir;
        FakeGoogleHome fake;
        fake.home = QDir(dir.path());
        QVERIFY(fake.server.start());
        QVERIFY(fake.writeInstallation());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral(".config")).toUtf8());
        Platform::instance().setDirectories(std::make_shared<FixedDirectories>(dir.path()));
        auto store = std::make_shared<MemoryPreferencesStore>();
        store->setValue(QStringLiteral("auto_sync_drive"), true);
        store->setValue(QStringLiteral("enable_local"), false);
        Platform::instance().setPreferencesStore(store);

        // There is no refresh token to renew with, so the access token itself must still be
        // current during the test; an hour leaves ample room.
        const QString expiry = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
        const Json credentials = {{"type", "Bearer"}, {"data", toStd(fake.server.issueAccessToken())},
            {"expiry", toStd(expiry)}, {"refreshToken", nullptr}};
        QVERIFY(fake.writeHomeFile(
            QStringLiteral("documents/glimmora/credentials.json"), dumpCompact(credentials).toUtf8()));
        QFile::setPermissions(dir.filePath(QStringLiteral("documents/glimmora/credentials.json")),
            QFile::ReadOwner | QFile::WriteOwner);
        SyncDocument other;
        // This key is in no local setting, so finding it later proves that it came from the
        // server.
        other.parts.imageRatings.insert({QStringLiteral("drive:elsewhere"), 2});
        other.stamp = SyncStamp {QDateTime::currentMSecsSinceEpoch(), QStringLiteral("other-machine")};
        fake.server.addFile(QStringLiteral("root"), DriveSyncService::fileName,
            QStringLiteral("application/json"), syncDocumentText(other));

        QQmlEngine engine;
        QQuickWindow window;
        QQuickItem* root = QCoro::waitFor(runApplication(engine, window));
        QVERIFY(root);
        auto* app = root->property("app").value<GlimmoraApp*>();
        QVERIFY(app->authService()->isSignedIn());
        QCOMPARE(app->settingsService()->curation().getRating(QStringLiteral("drive:elsewhere")), 2);
        // Reads the store itself, so the record must have been saved and not just held in memory.
        QCOMPARE(readSettings(*store).imageRatings.size(), 1u);
        QVERIFY2(checkAgainstDiscovery(fake.server.requests(), fake.server.port()).isEmpty(),
            qPrintable(checkAgainstDiscovery(fake.server.requests(), fake.server.port())));
    }
};

QTEST_MAIN(TestStartSync)
#include "tst_startsync.moc"
