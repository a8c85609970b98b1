/*
 * Value types for the chosen picture sources, each able to write itself as a JSON object and to be
 * read back from one. A fromJson gives nothing, with the reason in error, when a required member
 * is missing or one it reads has the wrong type.
 */
#pragma once

#include "IsoDateTime.h"
#include "platform/Json.h"

#include <optional>
#include <QString>

namespace glimmora {

struct LocalFolderInfo
{
    QString path; // as the user typed it
    bool isNsfw = false;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static std::optional<LocalFolderInfo> fromJson(const Json& j, QString* error = nullptr);
    bool operator==(const LocalFolderInfo&) const = default;
};

struct DriveFolderInfo
{
    QString id;
    QString name; // the folder's name when it was chosen
    bool isNsfw = false;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static std::optional<DriveFolderInfo> fromJson(const Json& j, QString* error = nullptr);
    // Compares every field, so for the merge a new name or isNsfw under the same id is a change to
    // that entry.
    bool operator==(const DriveFolderInfo&) const = default;
};

// The photos picked in one Photos picker session.
struct GooglePhotosGroup
{
    // Without createdAt the group gets the current local time.
    GooglePhotosGroup(QString id, bool isNsfw, QString name, QString sessionId, qint64 itemCount = 0,
        bool isEnabled = true, std::optional<IsoDateTime> createdAt = std::nullopt);

    QString id;
    QString name;
    QString sessionId;
    qint64 itemCount = 0;
    bool isEnabled = true;
    bool isNsfw = false;
    IsoDateTime createdAt;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static std::optional<GooglePhotosGroup> fromJson(const Json& j, QString* error = nullptr);
    bool operator==(const GooglePhotosGroup&) const = default;
};

} // namespace glimmora
