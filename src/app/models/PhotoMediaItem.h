#pragma once

#include "platform/Json.h"

#include <optional>
#include <QString>

namespace glimmora {

// One photo picked in a Photos Picker session.
struct PhotoMediaItem
{
    QString id;
    QString filename = QStringLiteral("Photo");
    std::optional<QString> baseUrl;
    // Kept with a group's picks, so a kept copy can be told apart from a stray file.
    std::optional<QString> mimeType;
    // When the photo was taken (RFC 3339).
    std::optional<QString> createTime;

    // From one media item object of a listing answer. An item without "id" gets a placeholder that is
    // unique within the run, so it never shares a curation key with another.
    [[nodiscard]] static PhotoMediaItem fromJson(const Json& object);

    bool operator==(const PhotoMediaItem&) const = default;
};

} // namespace glimmora
