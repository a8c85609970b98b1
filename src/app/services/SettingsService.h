#pragma once

#include "SourceDescriptors.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <tsl/ordered_map.h>

#include <memory>
#include <optional>
#include <vector>

namespace glimmora {

class GoogleAuthService;
class PreferencesStore;

// Curation maps keep insertion order (they are written in that order) and look keys up in O(1).
template<class V>
using OrderedMap = tsl::ordered_map<QString, V>;

// Every user choice and the per-picture curation records. Fields are changed in place by their users and
// reach the preferences store only through save().
class SettingsService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created once at start-up")

public:
    explicit SettingsService(QObject* parent = nullptr);

    // Every preference read from the store, with defaults for what is missing or damaged.
    [[nodiscard]] static std::unique_ptr<SettingsService> load(PreferencesStore& store);
    [[nodiscard]] static std::unique_ptr<SettingsService> load();

    // Writes every key in its fixed order; false when the store could not be written (logged).
    QCoro::Task<bool> save();
    bool saveTo(PreferencesStore& store) const;

    // The whole configuration as one document, members in their fixed order.
    [[nodiscard]] Json toFullJson() const;
    // Merges a configuration document: members that are missing or null keep their field. All or nothing:
    // the whole document is checked first, so a member of the wrong form changes no field at all.
    bool loadFromMap(const Json& document, QString* error = nullptr);
    // The document, indented by two spaces, to the Drive backup file; true when it was written.
    QCoro::Task<bool> backupToDrive(GoogleAuthService& authService);
    // Reads the Drive backup, merges it and saves; true only when all three succeeded.
    QCoro::Task<bool> restoreFromDrive(GoogleAuthService& authService);

    // Curation records, keyed by the picture's unique key. None of these persists anything.
    [[nodiscard]] qint64 getRating(const QString& key) const;
    void setRating(const QString& key, qint64 rating);
    void banImage(const QString& key, const QString& displayName);
    void unbanImage(const QString& key);
    void clearAllBans();
    [[nodiscard]] bool isItemNsfw(const QString& key, bool sourceIsNsfw) const;
    void toggleItemNsfw(const QString& key, bool currentlyNsfw);
    void clearItemNsfwOverride(const QString& key);
    void clearAllNsfwOverrides();

    int slideDuration = 12; // seconds
    int fadeDuration = 2500; // milliseconds
    double maxZoom = 1.35;
    bool showClock = true;
    bool showFileName = true;
    bool adaptivePerformance = true;
    bool safeModeOnly = true;
    bool favoritesOnly = false;
    OrderedMap<qint64> imageRatings;
    OrderedMap<QString> bannedImages;
    OrderedMap<bool> imageNsfwOverrides;
    bool autoSyncDrive = false; // kept and written back; nothing reads it
    bool enablePhotos = true;
    bool photosIsNsfw = false;
    std::optional<QString> photosSessionId;
    std::vector<GooglePhotosGroup> photosGroups;
    bool enableDrive = true;
    std::vector<DriveFolderInfo> selectedFolders;
    bool enableLocal = true;
    std::vector<LocalFolderInfo> localFolders;
};

// Map codecs shared by the preferences and the configuration document. Each returns nothing when the
// JSON is not an object or a value has the wrong type.
[[nodiscard]] std::optional<OrderedMap<qint64>> ratingsFromJson(const Json& j);
[[nodiscard]] std::optional<OrderedMap<QString>> bansFromJson(const Json& j);
[[nodiscard]] std::optional<OrderedMap<bool>> overridesFromJson(const Json& j);
template<class V>
[[nodiscard]] Json mapToJson(const OrderedMap<V>& map)
{
    Json j = Json::object();
    for (const auto& [key, value] : map) {
        if constexpr (std::is_same_v<V, QString>)
            j[toStd(key)] = toStd(value);
        else
            j[toStd(key)] = value;
    }
    return j;
}

} // namespace glimmora
