#include "CacheFiles.h"

#include "platform/Platform.h"

#include <QDir>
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

} // namespace glimmora
