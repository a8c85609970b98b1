/*
 * Prepares a home directory and a running fake Google server for programs that start the real
 * application against it. start() checks the arguments, starts the server and writes the
 * installation file whose addresses come from that server. After that, addDriveFiles() and picks()
 * turn sample pictures into server content, and writeHomeFile() stores further files under the
 * home.
 */
#include "FakeGoogleHome.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace glimmora::fake {

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives empty bytes, not an error.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString withoutPrefix(const QString& name, const QString& pattern)
{
    // For the pattern "drive-*.jpg" the star is at 6, so "drive-lake.jpg" becomes "lake.jpg".
    // Without a star indexOf() gives -1, and qMax keeps the whole name.
    return name.mid(qMax(0, pattern.indexOf(u'*')));
}

} // namespace

int FakeGoogleHome::start(const QStringList& arguments)
{
    if (arguments.size() != 3) {
        QTextStream(stderr) << "usage: " << QFileInfo(arguments.value(0)).fileName()
                            << " HOME PICTURES_DIR\n";
        return 2;
    }
    home = QDir(arguments[1]);
    pictures = QDir(arguments[2]);
    if (!server.start()) {
        QTextStream(stderr) << "cannot start the fake Google server\n";
        return 1;
    }
    // The return value serves as the exit status: 0 ready, 1 failed, 2 wrong arguments.
    return writeInstallation() ? 0 : 1;
}

bool FakeGoogleHome::writeInstallation() const
{
    // Written into whatever home is set at the time, so a caller may change it and call again.
    const InstallationConfig config = server.installation();
    const QByteArray ini
        = QStringLiteral("[oauth]\nclient_id=%1\nclient_secret=%2\nauthorize_url=%3\ntoken_url=%4\n"
                         "[google]\napis_root=%5\nphotos_picker_base=%6\n")
              .arg(config.clientId, config.clientSecret, config.authorizeUrl.toString(),
                  config.tokenUrl.toString(), config.apisRoot.toString(), config.photosPickerBase.toString())
              .toUtf8();
    return writeHomeFile(QStringLiteral(".config/glimmora/installation.ini"), ini);
}

void FakeGoogleHome::addDriveFiles(
    const QString& pattern, const QString& mimeType, const QStringList& folders)
{
    const QStringList names = pictures.entryList({pattern}, QDir::Files, QDir::Name);
    // Deals the files out in turn: with two folders, files 0, 1, 2 go to folders 0, 1, 0. The
    // folder list must not be empty when a picture matches, or the remainder divides by zero.
    for (qsizetype i = 0; i < names.size(); ++i)
        server.addFile(folders[i % folders.size()], withoutPrefix(names[i], pattern), mimeType,
            readAll(pictures.filePath(names[i])));
}

QList<FakeMediaItem> FakeGoogleHome::picks(const QString& pattern, const QString& mimeType) const
{
    QList<FakeMediaItem> items;
    for (const QString& name : pictures.entryList({pattern}, QDir::Files, QDir::Name)) {
        FakeMediaItem item {QStringLiteral("pick-") + name, withoutPrefix(name, pattern)};
        item.bytes = readAll(pictures.filePath(name));
        item.mimeType = mimeType;
        items.append(item);
    }
    return items;
}

bool FakeGoogleHome::writeHomeFile(const QString& path, const QByteArray& bytes) const
{
    const QString full = home.filePath(path);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    // A short write counts as a failure too.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        return true;
    QTextStream(stderr) << "cannot write " << full << "\n";
    return false;
}

} // namespace glimmora::fake
