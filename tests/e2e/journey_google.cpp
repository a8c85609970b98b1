// The fake Google server of the end-to-end journey (tests/e2e/journey.py), in a process of its own so the
// real glimmora can talk to it. Prepares a fresh home that holds nothing but the installation file, then
// answers the test's questions on standard input, one per line:
//
//   wire            "wire: ok" when every recorded Drive and Picker request passes the wire check
//   count PREFIX    how many requests reached paths starting with PREFIX
//   file NAME       the content of the Drive file NAME on one line, or "none"
//
//   journey_google HOME PICTURES_DIR
//
// PICTURES_DIR holds the sample pictures: drive-*.png go into two Drive folders, photos-*.png are what the
// Photos picking page picks.

#include "FakeGoogleServer.h"
#include "WireCheck.h"

#include <cstdio>
#include <iostream>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <string>

using namespace glimmora;
using namespace glimmora::fake;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString answer(FakeGoogleServer& server, const QString& line)
{
    const QString command = line.section(u' ', 0, 0);
    const QString argument = line.section(u' ', 1);
    if (command == u"wire") {
        const QString report = checkAgainstDiscovery(server.requests(), server.port());
        return report.isEmpty() ? QStringLiteral("wire: ok") : QStringLiteral("wire: ") + report.simplified();
    }
    if (command == u"count")
        return QString::number(server.requests({}, argument).size());
    if (command == u"file") {
        const QList<FakeDriveFile> files = server.driveFilesNamed(argument);
        return files.isEmpty() ? QStringLiteral("none")
                               : QString::fromUtf8(files.constLast().content).simplified();
    }
    return QStringLiteral("unknown command");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: journey_google HOME PICTURES_DIR\n";
        return 2;
    }
    const QDir home(args[1]);
    const QDir pictures(args[2]);

    FakeGoogleServer server;
    if (!server.start()) {
        QTextStream(stderr) << "cannot start the fake Google server\n";
        return 1;
    }

    // Three folders at the root, the pictures spread over the first two, the third empty.
    const QString trips = server.addFolder(QStringLiteral("root"), QStringLiteral("Utazások"));
    const QString lake = server.addFolder(QStringLiteral("root"), QStringLiteral("Balaton 2024"));
    server.addFolder(QStringLiteral("root"), QStringLiteral("Munka"));
    const QStringList drive = pictures.entryList({QStringLiteral("drive-*.png")}, QDir::Files, QDir::Name);
    for (qsizetype i = 0; i < drive.size(); ++i)
        server.addFile(i % 2 ? trips : lake, drive[i].mid(6), QStringLiteral("image/png"),
            readAll(pictures.filePath(drive[i])));

    QList<FakeMediaItem> picks;
    for (const QString& name :
        pictures.entryList({QStringLiteral("photos-*.png")}, QDir::Files, QDir::Name)) {
        FakeMediaItem item {QStringLiteral("pick-") + name, name.mid(7)};
        item.bytes = readAll(pictures.filePath(name));
        item.mimeType = QStringLiteral("image/png");
        picks.append(item);
    }
    server.setDefaultPick(picks);
    server.setPickOnPageLoad(true);
    server.setPollInterval(QStringLiteral("0.5s"));

    const InstallationConfig config = server.installation();
    const QByteArray ini
        = QStringLiteral("[oauth]\nclient_id=%1\nclient_secret=%2\nauthorize_url=%3\ntoken_url=%4\n"
                         "[google]\napis_root=%5\nphotos_picker_base=%6\n")
              .arg(config.clientId, config.clientSecret, config.authorizeUrl.toString(),
                  config.tokenUrl.toString(), config.apisRoot.toString(), config.photosPickerBase.toString())
              .toUtf8();
    const QString iniPath = home.filePath(QStringLiteral(".config/glimmora/installation.ini"));
    QDir().mkpath(QFileInfo(iniPath).absolutePath());
    QFile iniFile(iniPath);
    if (!iniFile.open(QIODevice::WriteOnly) || iniFile.write(ini) != ini.size()) {
        QTextStream(stderr) << "cannot write " << iniPath << "\n";
        return 1;
    }
    iniFile.close();

    QSocketNotifier input(fileno(stdin), QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&server, &input] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        std::cout << answer(server, QString::fromStdString(line).trimmed()).toStdString() << std::endl;
    });
    std::cout << "fake Google server at " << server.baseUrl().toStdString() << std::endl;
    return app.exec();
}
