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

#include "FakeGoogleHome.h"
#include "WireCheck.h"

#include <cstdio>
#include <iostream>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <string>

using namespace glimmora;
using namespace glimmora::fake;

namespace {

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
    FakeGoogleHome fake;
    if (const int status = fake.start(app.arguments()))
        return status;
    FakeGoogleServer& server = fake.server;

    // Three folders at the root, the pictures spread over the first two, the third empty.
    const QString trips = server.addFolder(QStringLiteral("root"), QStringLiteral("Utazások"));
    const QString lake = server.addFolder(QStringLiteral("root"), QStringLiteral("Balaton 2024"));
    server.addFolder(QStringLiteral("root"), QStringLiteral("Munka"));
    fake.addDriveFiles(QStringLiteral("drive-*.png"), QStringLiteral("image/png"), {lake, trips});

    server.setDefaultPick(fake.picks(QStringLiteral("photos-*.png"), QStringLiteral("image/png")));
    server.setPickOnPageLoad(true);
    server.setPollInterval(QStringLiteral("0.5s"));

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
