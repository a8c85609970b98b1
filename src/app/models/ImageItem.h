#pragma once

#include "DriveFile.h"
#include "PhotoMediaItem.h"

#include <QString>
#include <memory>
#include <optional>

namespace glimmora {

// One displayable picture from any source. Shared between the picture list, the playlist and slides, so a
// change of isNsfw is seen everywhere at once.
struct ImageItem
{
    QString title;
    std::optional<QString> localFile;
    std::optional<DriveFile> driveFile;
    std::optional<PhotoMediaItem> photoItem;
    QString sourceName;
    bool sourceIsNsfw = false;
    bool isNsfw = false;

    // The key of every curation record; computed afresh at each call.
    [[nodiscard]] QString uniqueKey() const;
};

using ImageItemPtr = std::shared_ptr<ImageItem>;

} // namespace glimmora
