#include "LocalFolderScan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <QFile>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace glimmora {

QString normalisedFolderPath(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString localSourceName(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? path : parts.last();
}

namespace {

bool endsWithPictureExtension(const char* name, size_t length)
{
    static constexpr const char* kExtensions[] = {".png", ".jpg", ".jpeg", ".webp"};
    for (const char* ext : kExtensions) {
        const size_t n = std::strlen(ext);
        if (length >= n && strncasecmp(name + length - n, ext, n) == 0)
            return true;
    }
    return false;
}

class Walker
{
public:
    Walker(const LocalFolderJob& job, const CancelTokenPtr& abandon, LocalFolderResult& out)
        : m_job(job)
        , m_abandon(abandon)
        , m_out(out)
    {
        for (const QString& nested : job.nestedFolders)
            m_nested.push_back(QFile::encodeName(nested).toStdString());
        m_key = QStringLiteral("local:");
    }

    // The folder's own tree first, then the links to directories found in it, round by round: a directory
    // gets the path without a link whenever it has one, whatever order the system lists entries in.
    void run(std::string root)
    {
        if (!walk(root))
            return;
        int followed = 0;
        while (!m_links.empty()) {
            std::vector<std::string> round;
            round.swap(m_links);
            std::sort(round.begin(), round.end());
            for (std::string& link : round) {
                struct stat target
                {
                };
                // One already listed (its real path, an earlier link, or the link's own path) costs nothing.
                if (::stat(link.c_str(), &target) != 0 || m_listed.count({target.st_dev, target.st_ino}))
                    continue;
                if (followed >= m_job.linkLimit) {
                    ++m_out.linksLeftOut;
                    continue;
                }
                ++followed;
                if (!walk(link))
                    return;
            }
        }
    }

private:
    // False when the walk must end: an error was recorded or the run was abandoned.
    bool walk(std::string& path)
    {
        if (m_abandon && m_abandon->isCancelled()) {
            m_out.abandoned = true;
            return false;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat self
        {
        };
        if (fd < 0 || ::fstat(fd, &self) != 0) {
            fail(path, errno);
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        // Each directory is listed once per walk: a link back up the path would loop for ever, and folders
        // each holding two links to the next would double the listing at every level.
        if (!m_listed.insert({self.st_dev, self.st_ino}).second) {
            ::close(fd);
            return true;
        }
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            fail(path, errno);
            ::close(fd);
            return false;
        }
        const size_t baseLength = path.size();
        if (path.empty() || path.back() != '/')
            path.push_back('/');
        const size_t prefixLength = path.size();
        // This directory's row of the folder table, made at its first picture.
        Row row;

        bool ok = true;
        while (true) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0) {
                    path.resize(baseLength);
                    fail(path, errno);
                    ok = false;
                }
                break;
            }
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;

            unsigned char type = entry->d_type;
            bool isLink = type == DT_LNK;
            if (type == DT_UNKNOWN) {
                struct stat own
                {
                };
                if (::fstatat(::dirfd(dir), name, &own, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                isLink = S_ISLNK(own.st_mode);
            }
            if (isLink || type == DT_UNKNOWN) {
                struct stat target
                {
                };
                if (::fstatat(::dirfd(dir), name, &target, 0) != 0)
                    continue; // a dangling link is neither file nor directory
                type = S_ISREG(target.st_mode) ? DT_REG : S_ISDIR(target.st_mode) ? DT_DIR : DT_UNKNOWN;
            }
            if (type == DT_DIR && isLink) {
                path.resize(prefixLength);
                path.append(name);
                m_links.push_back(path);
            } else if (type == DT_DIR) {
                path.resize(prefixLength);
                path.append(name);
                if (!walk(path)) {
                    ok = false;
                    break;
                }
            } else if (type == DT_REG) {
                const size_t nameLength = std::strlen(name);
                if (!endsWithPictureExtension(name, nameLength))
                    continue;
                path.resize(prefixLength);
                path.append(name, nameLength);
                take(path, prefixLength, row);
            }
        }
        ::closedir(dir);
        path.resize(baseLength);
        if (ok && !m_firstTold && !m_out.items.empty() && m_job.firstPictures) {
            m_firstTold = true;
            m_job.firstPictures(m_out.items);
        }
        return ok;
    }

    struct Row
    {
        PictureFolderPtr folder;
        bool checked = false;
    };

    void take(const std::string& path, size_t prefixLength, Row& row)
    {
        // Files below another configured folder are gathered by that folder, with its name and flag.
        for (const std::string& nested : m_nested) {
            if (path.compare(0, nested.size(), nested) == 0)
                return;
        }
        if (!row.checked) {
            row.checked = true;
            const QByteArray prefix = QByteArray::fromRawData(path.data(), qsizetype(prefixLength));
            const QString folderPath = QFile::decodeName(prefix);
            if (QFile::encodeName(folderPath) == prefix)
                row.folder
                    = std::make_shared<const PictureFolder>(PictureFolder {folderPath, m_job.sourceName});
        }
        // The path splits after a '/', where UTF-8 decoding starts afresh: it reads back from its text form
        // exactly when both the folder and the name do.
        const QByteArray name
            = QByteArray::fromRawData(path.data() + prefixLength, qsizetype(path.size() - prefixLength));
        const QString fileName = QFile::decodeName(name);
        if (!row.folder || QFile::encodeName(fileName) != name) {
            // Such a name could never be opened again from its text form.
            m_out.skippedNames.append(QFile::decodeName(QByteArray::fromStdString(path)));
            return;
        }
        auto item = std::make_shared<ImageItem>(row.folder, QByteArray(name.constData(), name.size()));
        item->sourceIsNsfw = m_job.isNsfw;
        item->isNsfw = m_job.isNsfw;
        if (!m_job.overrides.isEmpty()) {
            m_key.truncate(6);
            m_key.append(row.folder->path).append(fileName);
            const auto it = m_job.overrides.constFind(m_key);
            if (it != m_job.overrides.constEnd())
                item->isNsfw = *it;
        }
        m_out.items.push_back(std::move(item));
    }

    void fail(const std::string& path, int error)
    {
        m_out.error = QStringLiteral("Cannot list folder \"%1\": %2")
                          .arg(QFile::decodeName(QByteArray::fromStdString(path)),
                              QString::fromLocal8Bit(std::strerror(error)));
    }

    const LocalFolderJob& m_job;
    const CancelTokenPtr& m_abandon;
    LocalFolderResult& m_out;
    std::vector<std::string> m_nested;
    std::set<std::pair<dev_t, ino_t>> m_listed; // (device, inode) of every directory listed so far
    std::vector<std::string> m_links; // links to directories found and not yet followed
    QString m_key;
    bool m_firstTold = false;
};

} // namespace

bool hasPictureExtension(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    return endsWithPictureExtension(bytes.constData(), size_t(bytes.size()));
}

LocalFolderResult listLocalFolder(const LocalFolderJob& job, const CancelTokenPtr& abandon)
{
    LocalFolderResult result;
    std::string path = QFile::encodeName(job.path).toStdString();
    Walker walker(job, abandon, result);
    walker.run(std::move(path));
    // Items of a folder whose listing failed are not added; a cancelled listing keeps what it found, like a
    // cancelled Drive search.
    if (result.error)
        result.items.clear();
    return result;
}

} // namespace glimmora
