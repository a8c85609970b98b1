#include "CacheFiles.h"

#include "platform/DebugLog.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace glimmora {

QString safeCacheFileName(QString name)
{
    for (QChar& c : name) {
        if (c == u'/' || c == u'\\' || c == QChar(0))
            c = u'_';
    }
    if (name.isEmpty() || name == u"." || name == u"..")
        name.prepend(u'_');
    return name;
}

std::optional<QString> cacheDirectory(const QString& name, QString* error)
{
    const QString temporary = Platform::instance().directories().temporaryDirectory();
    if (temporary.isEmpty()) {
        *error = QStringLiteral("No temporary directory");
        return std::nullopt;
    }
    const QString path = QDir(temporary).filePath(name);
    if (!QDir().mkpath(path)) {
        *error = QStringLiteral("Could not create %1").arg(path);
        return std::nullopt;
    }
    return path;
}

bool isUsableCacheFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

CacheDownload::CacheDownload(QString filePath, QString tempPath, QString logPrefix)
    : m_filePath(std::move(filePath))
    , m_tempPath(std::move(tempPath))
    , m_logPrefix(std::move(logPrefix))
    , m_temp(std::make_unique<QFile>(m_tempPath))
{
}

CacheDownload::~CacheDownload()
{
    // A download abandoned half-way leaves nothing behind.
    if (m_temp->isOpen()) {
        m_temp->close();
        QFile::remove(m_tempPath);
    }
}

bool CacheDownload::open()
{
    if (m_temp->open(QIODevice::WriteOnly))
        return true;
    debugLog(QStringLiteral("%1: %2").arg(m_logPrefix, m_temp->errorString()));
    return false;
}

QIODevice* CacheDownload::sink() const
{
    return m_temp.get();
}

std::optional<QString> CacheDownload::finish(const std::optional<QString>& failure)
{
    const bool flushed = m_temp->flush();
    const QString writeError = m_temp->errorString();
    m_temp->close();
    if (failure || !flushed) {
        debugLog(failure ? *failure : QStringLiteral("%1: %2").arg(m_logPrefix, writeError));
        QFile::remove(m_tempPath);
        return std::nullopt;
    }
    QFile::remove(m_filePath);
    if (!QFile::rename(m_tempPath, m_filePath)) {
        debugLog(QStringLiteral("%1: could not rename %2").arg(m_logPrefix, m_tempPath));
        QFile::remove(m_tempPath);
        return std::nullopt;
    }
    return m_filePath;
}

} // namespace glimmora
