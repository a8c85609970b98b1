/*
 * Gives the per-user data and cache folders named by QStandardPaths; only the cache path gets the
 * application's own subfolder.
 */
#include "StandardDirectories.h"

#include <QStandardPaths>

namespace glimmora {

QString StandardDirectories::documentsDirectory() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString StandardDirectories::temporaryDirectory() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/glimmora");
}

} // namespace glimmora
