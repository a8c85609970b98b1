#include "SafeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/stat.h>
#include <unistd.h>

namespace glimmora {

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Where a write to path lands: path itself unless it is a symbolic link; for a link, the regular file at the
// end of its chain. None, with the reason, for a link that leads nowhere or to anything else (a FIFO, a
// device, a folder).
std::optional<QString> linkedRegularFile(const QString& path, QString* error)
{
    if (!QFileInfo(path).isSymLink())
        return path;
    // Followed as a whole by the system first: only a chain that ends at a regular file is written through.
    struct stat target
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &target) != 0) {
        setError(error, QStringLiteral("a link that leads nowhere (%1)").arg(systemError()));
        return std::nullopt;
    }
    if (!S_ISREG(target.st_mode)) {
        setError(error, QStringLiteral("a link to something other than a regular file"));
        return std::nullopt;
    }
    QFileInfo link(path);
    for (int depth = 0; link.isSymLink(); ++depth) {
        if (depth == 40) { // the system's own limit; stat above would have failed first
            setError(error, QStringLiteral("too many links"));
            return std::nullopt;
        }
        link.setFile(link.symLinkTarget());
    }
    return link.absoluteFilePath();
}

// An open descriptor of a regular file of at most cap bytes (its size in *size), taken without blocking; -1
// and the reason otherwise.
int openRegular(const QString& path, qint64 cap, QString* error, qint64* size = nullptr)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        setError(error, systemError());
        return -1;
    }
    struct stat info
    {
    };
    QString refusal;
    if (::fstat(fd, &info) != 0)
        refusal = systemError();
    else if (!S_ISREG(info.st_mode))
        refusal = QStringLiteral("not a regular file");
    else if (info.st_size > cap)
        refusal = QStringLiteral("larger than %1 bytes").arg(cap);
    if (refusal.isEmpty()) {
        if (size)
            *size = info.st_size;
        return fd;
    }
    ::close(fd);
    setError(error, refusal);
    return -1;
}

} // namespace

std::unique_ptr<QFile> openRegularFile(const QString& path, qint64 cap, QString* error)
{
    const int fd = openRegular(path, cap, error);
    if (fd < 0)
        return nullptr;
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        setError(error, file->errorString());
        ::close(fd);
        return nullptr;
    }
    return file;
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 cap, QString* error)
{
    qint64 size = 0;
    const int fd = openRegular(path, cap, error, &size);
    if (fd < 0)
        return std::nullopt;
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer {fd};

    // The size may change under us: read to the end, but never past the cap.
    QByteArray bytes;
    bytes.reserve(qsizetype(size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setError(error, systemError());
            return std::nullopt;
        }
        if (n == 0)
            break;
        if (bytes.size() + n > cap) {
            setError(error, QStringLiteral("larger than %1 bytes").arg(cap));
            return std::nullopt;
        }
        bytes.append(buffer, qsizetype(n));
    }
    return bytes;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    // A link is kept as a link: the file it leads to is replaced in its own folder, and only a regular one.
    // Left to QSaveFile, a link to a FIFO or a device would have that node replaced.
    const std::optional<QString> target = linkedRegularFile(path, error);
    if (!target)
        return false;
    QSaveFile file(*target);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, file.errorString());
        return false;
    }
    // Restricted before any byte lands in it; the rename keeps the mode.
    file.setPermissions(kOwnerOnly);
    // A small write only fills the buffer, so a full disk shows at the flush; committing after a failed
    // write would put an empty file in place of the old one.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        setError(error, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

bool makeOwnerOnlyFolder(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The missing parents are ours too; existing ones are left as they are.
    QStringList missing;
    for (QString folder = absolute; !QFileInfo::exists(folder) && folder != u"/";
         folder = QFileInfo(folder).path())
        missing.prepend(folder);
    for (const QString& folder : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (!QFile::setPermissions(folder, kOwnerOnly | QFileDevice::ExeOwner))
            return false;
    }
    if (!QFileInfo(absolute).isDir())
        return false;
    return QFile::setPermissions(absolute, kOwnerOnly | QFileDevice::ExeOwner);
}

} // namespace glimmora
