// Starts the fake Google server with sample Drive folders and a Photos group, and prepares a private home
// whose installation file, credential file and settings point glimmora at it. For looking at the cloud
// sources by hand and for scripts/cloud-screenshot; runs until it is ended.
//
//   fakegoogle_demo HOME PICTURES_DIR
//
// PICTURES_DIR holds the sample pictures: drive-*.jpg go into two Drive folders, photos-*.jpg become the
// Photos group's picks, local-*.jpg stay in a local folder.

#include "FakeGoogleServer.h"
#include "platform/Json.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTextStream>

using namespace glimmora;
using namespace glimmora::fake;

namespace {

bool writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: fakegoogle_demo HOME PICTURES_DIR\n";
        return 2;
    }
    const QDir home(args[1]);
    const QDir pictures(args[2]);

    FakeGoogleServer server;
    if (!server.start()) {
        QTextStream(stderr) << "cannot start the fake Google server\n";
        return 1;
    }

    // Two Drive folders, the second inside the first.
    const QString trips = server.addFolder(QStringLiteral("root"), QStringLiteral("Utazások"));
    const QString lake = server.addFolder(trips, QStringLiteral("Balaton 2024"));
    const QStringList drive = pictures.entryList({QStringLiteral("drive-*.jpg")}, QDir::Files, QDir::Name);
    for (qsizetype i = 0; i < drive.size(); ++i)
        server.addFile(i % 2 ? trips : lake, drive[i].mid(6), QStringLiteral("image/jpeg"),
            readAll(pictures.filePath(drive[i])));

    // One Photos group.
    QList<FakeMediaItem> picks;
    for (const QString& name :
        pictures.entryList({QStringLiteral("photos-*.jpg")}, QDir::Files, QDir::Name)) {
        FakeMediaItem item {QStringLiteral("pick-") + name, name.mid(7)};
        item.bytes = readAll(pictures.filePath(name));
        picks.append(item);
    }
    const QString sessionId = QStringLiteral("demo-session");
    server.finishPicking(sessionId, picks);

    const InstallationConfig config = server.installation();
    const QByteArray ini
        = QStringLiteral("[oauth]\nclient_id=%1\nclient_secret=%2\nauthorize_url=%3\ntoken_url=%4\n"
                         "[google]\napis_root=%5\nphotos_picker_base=%6\n")
              .arg(config.clientId, config.clientSecret, config.authorizeUrl.toString(),
                  config.tokenUrl.toString(), config.apisRoot.toString(), config.photosPickerBase.toString())
              .toUtf8();
    const qint64 expiry = QDateTime::currentMSecsSinceEpoch() + 3599 * 1000;
    const Json credentials = {{"type", "Bearer"}, {"data", toStd(server.issueAccessToken())},
        {"expiry", toStd(QDateTime::fromMSecsSinceEpoch(expiry, Qt::UTC).toString(Qt::ISODateWithMs))},
        {"refreshToken", toStd(server.issueRefreshToken())}};
    // Each list is stored as a list of JSON texts, one per entry.
    const auto entry = [](const Json& j) { return dumpCompact(j).toStdString(); };
    const Json folders = Json::array({entry({{"id", toStd(trips)}, {"name", "Utazások"}, {"isNsfw", false}}),
        entry({{"id", toStd(lake)}, {"name", "Balaton 2024"}, {"isNsfw", false}})});
    const Json groups = Json::array(
        {entry({{"id", "g1"}, {"name", "Családi fotók"}, {"sessionId", toStd(sessionId)}, {"itemCount", 0},
            {"isEnabled", true}, {"isNsfw", false}, {"createdAt", "2024-05-01T08:09:10.000"}})});
    const Json locals = Json::array(
        {entry({{"path", toStd(pictures.filePath(QStringLiteral("local")))}, {"isNsfw", false}})});
    QDir().mkpath(pictures.filePath(QStringLiteral("local")));
    for (const QString& name : pictures.entryList({QStringLiteral("local-*.jpg")}, QDir::Files))
        QFile::copy(pictures.filePath(name), pictures.filePath(QStringLiteral("local/") + name.mid(6)));
    const Json preferences = {{"slide_duration", 8}, {"fade_duration", 1200}, {"safe_mode_only", false},
        {"enable_drive", true}, {"selected_drive_folders", folders}, {"enable_photos", true},
        {"photos_groups_list", groups}, {"enable_local", true}, {"local_folders_list", locals}};

    if (!writeText(home.filePath(QStringLiteral(".config/glimmora/installation.ini")), ini)
        || !writeText(home.filePath(QStringLiteral(".local/share/glimmora/credentials.json")),
            dumpCompact(credentials).toUtf8())
        || !writeText(home.filePath(QStringLiteral(".config/glimmora/preferences.json")),
            dumpCompact(preferences).toUtf8())) {
        QTextStream(stderr) << "cannot write into " << home.path() << "\n";
        return 1;
    }
    QFile::setPermissions(home.filePath(QStringLiteral(".local/share/glimmora/credentials.json")),
        QFile::ReadOwner | QFile::WriteOwner);
    QTextStream(stdout) << "fake Google server at " << server.baseUrl() << Qt::endl;
    return app.exec();
}
