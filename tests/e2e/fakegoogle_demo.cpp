// Starts the fake Google server with sample Drive folders and a Photos group, and prepares a private home
// whose installation file, credential file and settings point glimmora at it. For looking at the cloud
// sources by hand and for scripts/cloud-screenshot; runs until it is ended.
//
//   fakegoogle_demo HOME PICTURES_DIR [SECOND_HOME]
//
// With SECOND_HOME, a second machine of the same account is prepared there too, and both have the automatic
// sync switched on.
// PICTURES_DIR holds the sample pictures: drive-*.jpg go into two Drive folders, photos-*.jpg become the
// Photos group's picks, local-*.jpg stay in a local folder.

#include "FakeGoogleHome.h"
#include "platform/Json.h"

#include <cstdio>
#include <exception>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTextStream>

using namespace glimmora;
using namespace glimmora::fake;

int main(int argc, char** argv)
try {
    QCoreApplication app(argc, argv);
    FakeGoogleHome fake;
    const QStringList arguments = app.arguments();
    if (const int status = fake.start(arguments.mid(0, 3)))
        return status;
    const bool twoMachines = arguments.size() == 4;
    FakeGoogleServer& server = fake.server;
    const QDir& pictures = fake.pictures;

    // Two Drive folders, the second inside the first.
    const QString trips = server.addFolder(QStringLiteral("root"), QStringLiteral("Utazások"));
    const QString lake = server.addFolder(trips, QStringLiteral("Balaton 2024"));
    fake.addDriveFiles(QStringLiteral("drive-*.jpg"), QStringLiteral("image/jpeg"), {lake, trips});

    // One Photos group.
    const QString sessionId = QStringLiteral("demo-session");
    server.finishPicking(sessionId, fake.picks(QStringLiteral("photos-*.jpg"), QStringLiteral("image/jpeg")));

    // Building the JSON texts throws only on a fault of this program; it ends with its message.
    const auto prepareHome = [&]() -> bool {
        const qint64 expiry = QDateTime::currentMSecsSinceEpoch() + 3599 * 1000;
        const Json credentials = {{"type", "Bearer"}, {"data", toStd(server.issueAccessToken())},
            {"expiry", toStd(QDateTime::fromMSecsSinceEpoch(expiry, Qt::UTC).toString(Qt::ISODateWithMs))},
            {"refreshToken", toStd(server.issueRefreshToken())}};
        // Each list is stored as a list of JSON texts, one per entry.
        const auto entry = [](const Json& j) { return dumpCompact(j).toStdString(); };
        const Json folders
            = Json::array({entry({{"id", toStd(trips)}, {"name", "Utazások"}, {"isNsfw", false}}),
                entry({{"id", toStd(lake)}, {"name", "Balaton 2024"}, {"isNsfw", false}})});
        const Json groups = Json::array({entry(
            {{"id", "g1"}, {"name", "Családi fotók"}, {"sessionId", toStd(sessionId)}, {"itemCount", 0},
                {"isEnabled", true}, {"isNsfw", false}, {"createdAt", "2024-05-01T08:09:10.000"}})});
        const Json locals = Json::array(
            {entry({{"path", toStd(pictures.filePath(QStringLiteral("local")))}, {"isNsfw", false}})});
        QDir().mkpath(pictures.filePath(QStringLiteral("local")));
        for (const QString& name : pictures.entryList({QStringLiteral("local-*.jpg")}, QDir::Files))
            QFile::copy(pictures.filePath(name), pictures.filePath(QStringLiteral("local/") + name.mid(6)));
        const Json preferences = {{"slide_duration", 8}, {"fade_duration", 1200}, {"safe_mode_only", false},
            {"enable_drive", true}, {"selected_drive_folders", folders}, {"enable_photos", true},
            {"photos_groups_list", groups}, {"enable_local", true}, {"local_folders_list", locals},
            {"auto_sync_drive", twoMachines}};

        const QString credentialsPath = QStringLiteral(".local/share/glimmora/credentials.json");
        if (!fake.writeHomeFile(credentialsPath, dumpCompact(credentials).toUtf8())
            || !fake.writeHomeFile(
                QStringLiteral(".config/glimmora/preferences.json"), dumpCompact(preferences).toUtf8()))
            return false;
        QFile::setPermissions(fake.home.filePath(credentialsPath), QFile::ReadOwner | QFile::WriteOwner);
        return true;
    };
    try {
        if (!prepareHome())
            return 1;
        if (twoMachines) {
            fake.home = QDir(arguments[3]);
            if (!fake.writeInstallation() || !prepareHome())
                return 1;
        }
    } catch (const Json::exception& e) {
        QTextStream(stderr) << e.what() << "\n";
        return 1;
    }
    QTextStream(stdout) << "fake Google server at " << server.baseUrl() << Qt::endl;
    return app.exec();
} catch (const std::exception& e) {
    std::fputs(e.what(), stderr);
    return 1;
}
