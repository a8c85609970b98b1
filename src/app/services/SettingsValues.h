#pragma once

#include "CurationMapCodec.h"
#include "SourceDescriptors.h"

#include <optional>
#include <QString>
#include <vector>

namespace glimmora {

// The ranges stored numbers are brought into when read: wide enough for any value a version of the
// settings screen wrote, narrow enough for the timing arithmetic and a visible picture.
inline constexpr std::pair<qint64, qint64> kSlideDurationRange {1, 3600}; // seconds
inline constexpr std::pair<qint64, qint64> kFadeDurationRange {0, 60000}; // milliseconds
inline constexpr std::pair<double, double> kMaxZoomRange {1.0, 10.0};
inline constexpr std::pair<qint64, qint64> kMinuteOfDayRange {0, 24 * 60 - 1};

// Every user choice as a plain value: what the preferences file and the configuration document hold.
// SettingsService is the observable form the screens use; this is what is loaded, saved and restored.
struct SettingsValues
{
    SettingsValues();

    int slideDuration = 12; // seconds
    int fadeDuration = 2500; // milliseconds
    double maxZoom = 1.35;
    bool showClock = true;
    bool showFileName = true;
    bool adaptivePerformance = true;
    // A picture far from the window's shape is shown whole over a blurred copy of itself.
    bool wholePortraits = false;
    bool safeModeOnly = true;
    bool favoritesOnly = false;
    bool autoSyncDrive = false;
    bool enablePhotos = true;
    bool photosIsNsfw = false;
    std::optional<QString> photosSessionId;
    std::vector<GooglePhotosGroup> photosGroups;
    bool enableDrive = true;
    std::vector<DriveFolderInfo> selectedFolders;
    bool enableLocal = true;
    std::vector<LocalFolderInfo> localFolders;
    // The per-picture curation records, keyed by the picture's unique key.
    OrderedMap<qint64> imageRatings;
    OrderedMap<QString> bannedImages;
    OrderedMap<bool> imageNsfwOverrides;
    bool showDateTaken = true;
    // Minutes after midnight, local time; equal values mean no quiet hours.
    int quietHoursStart = 0;
    int quietHoursEnd = 0;
};

class PreferencesStore;

// Every preference read from the store, with defaults for what is missing or damaged.
[[nodiscard]] SettingsValues readSettings(PreferencesStore& store);
// Writes every key in its fixed order as one atomic file; false when the store could not be written.
bool writeSettings(PreferencesStore& store, const SettingsValues& values);
// Puts every key into the store's memory without writing the file.
void putSettings(PreferencesStore& store, const SettingsValues& values);
// Moves each setting of from that differs into to, and gives the name of each moved setting's change signal
// on the settings object (null for a curation map), in the order of the preferences file.
[[nodiscard]] std::vector<const char*> takeChangedSettings(SettingsValues& to, SettingsValues& from);
// The same for the settings the settings page edits on its draft, copied: every setting but the curation
// maps, the Photos session and groups and the Drive folders, which the page edits in place.
[[nodiscard]] std::vector<const char*> copyChangedDraftSettings(
    SettingsValues& to, const SettingsValues& from);
// The whole configuration as one document, members in their fixed order.
[[nodiscard]] Json settingsToDocument(const SettingsValues& values);
// Merges a configuration document into values: members that are missing or null keep their value. All or
// nothing: the whole document is checked first, so a member of the wrong form changes nothing.
bool mergeSettingsDocument(const Json& document, SettingsValues& values, QString* error = nullptr);

// A document's text read in one linear pass: the curation maps that are JSON objects straight into their
// maps, every other member (and a map member of another form) as JSON. Nothing when the text is not a JSON
// object or a map holds a value of the wrong type.
struct DocumentText
{
    Json members = Json::object();
    std::optional<OrderedMap<qint64>> imageRatings;
    std::optional<OrderedMap<QString>> bannedImages;
    std::optional<OrderedMap<bool>> imageNsfwOverrides;
};
[[nodiscard]] std::optional<DocumentText> readDocumentText(const QByteArray& text, QString* error = nullptr);

// The same for the document's text, parsed in one linear pass (the curation maps straight into their maps),
// so that a document with 100,000 bans is read in milliseconds; callable from any thread.
bool mergeSettingsDocumentText(const QByteArray& text, SettingsValues& values, QString* error = nullptr);

// The downloaded backup's bytes as text; nothing (logged) when they are not valid UTF-8.
[[nodiscard]] std::optional<QString> backupText(const QByteArray& bytes);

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
