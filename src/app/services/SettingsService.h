#pragma once

#include "CurationMapCodec.h"
#include "SourceDescriptors.h"

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace glimmora {

class GoogleAuthService;
class PreferencesStore;

// The ranges stored numbers are brought into when read: wide enough for any value a version of the
// settings screen wrote, narrow enough for the timing arithmetic and a visible picture.
inline constexpr std::pair<qint64, qint64> kSlideDurationRange {1, 3600}; // seconds
inline constexpr std::pair<qint64, qint64> kFadeDurationRange {0, 60000}; // milliseconds
inline constexpr std::pair<double, double> kMaxZoomRange {1.0, 10.0};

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

    // Plays only these local folders in this run (the command line's); the stored source lists and
    // switches are written back unchanged by every save.
    void useFoldersForThisRun(std::vector<LocalFolderInfo> folders);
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

private:
    struct StoredSources
    {
        std::vector<LocalFolderInfo> localFolders;
        bool enableLocal;
        bool enablePhotos;
        bool enableDrive;
    };
    std::optional<StoredSources> m_stored;
    std::vector<LocalFolderInfo> m_runFolders;
};

// The user's pictures folder with a trailing slash; empty when the system names none.
[[nodiscard]] QString defaultPicturesFolder();

// Map codecs shared by the preferences and the configuration document. Each returns nothing when the
// JSON is not an object or a value has the wrong type.
[[nodiscard]] std::optional<OrderedMap<qint64>> ratingsFromJson(const Json& j);
[[nodiscard]] std::optional<OrderedMap<QString>> bansFromJson(const Json& j);
[[nodiscard]] std::optional<OrderedMap<bool>> overridesFromJson(const Json& j);
template<class V> [[nodiscard]] Json mapToJson(const OrderedMap<V>& map)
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
