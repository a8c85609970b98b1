#pragma once

#include <optional>
#include <QString>

namespace glimmora {

// A Drive v3 file resource as a listing returns it; folders and pictures alike.
struct DriveFile
{
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> mimeType;
    std::optional<qint64> size;
    // Drive's change counter of the file; read only where it is asked for.
    std::optional<qint64> version;

    bool operator==(const DriveFile&) const = default;
};

} // namespace glimmora
