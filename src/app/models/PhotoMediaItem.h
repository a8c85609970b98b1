#pragma once

#include <QString>
#include <optional>

namespace glimmora {

// One photo picked in a Photos Picker session.
struct PhotoMediaItem
{
    QString id;
    QString filename = QStringLiteral("Photo");
    std::optional<QString> baseUrl;

    bool operator==(const PhotoMediaItem&) const = default;
};

} // namespace glimmora
