#include "ImageItem.h"

namespace glimmora {

QString ImageItem::uniqueKey() const
{
    if (driveFile && driveFile->id)
        return QStringLiteral("drive:") + *driveFile->id;
    if (photoItem)
        return QStringLiteral("photos:") + photoItem->id;
    if (localFile)
        return QStringLiteral("local:") + *localFile;
    return QStringLiteral("title:") + title;
}

} // namespace glimmora
