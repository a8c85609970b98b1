#include "SettingsService.h"

#include "platform/DebugLog.h"
#include "platform/Platform.h"

#include <QStandardPaths>

#include <algorithm>

namespace glimmora {

namespace {

namespace Key {
const QString slideDuration = QStringLiteral("slide_duration");
const QString fadeDuration = QStringLiteral("fade_duration");
const QString maxZoom = QStringLiteral("max_zoom");
const QString showClock = QStringLiteral("show_clock");
const QString showFileName = QStringLiteral("show_file_name");
const QString adaptivePerformance = QStringLiteral("adaptive_performance");
const QString safeModeOnly = QStringLiteral("safe_mode_only");
const QString favoritesOnly = QStringLiteral("favorites_only");
const QString autoSyncDrive = QStringLiteral("auto_sync_drive");
const QString ratings = QStringLiteral("image_ratings_map");
const QString bans = QStringLiteral("banned_images_map");
const QString overrides = QStringLiteral("image_nsfw_overrides_map");
const QString enablePhotos = QStringLiteral("enable_photos");
const QString photosIsNsfw = QStringLiteral("photos_is_nsfw");
const QString photosSessionId = QStringLiteral("photos_session_id");
const QString photosGroups = QStringLiteral("photos_groups_list");
const QString enableDrive = QStringLiteral("enable_drive");
const QString selectedFolders = QStringLiteral("selected_drive_folders");
const QString enableLocal = QStringLiteral("enable_local");
const QString localFolders = QStringLiteral("local_folders_list");
} // namespace Key

template<class T>
std::optional<std::vector<T>> readList(PreferencesStore& store, const QString& key)
{
    const auto texts = store.getStringList(key);
    if (!texts)
        return std::nullopt;
    std::vector<T> list;
    list.reserve(texts->size());
    for (qsizetype i = 0; i < texts->size(); ++i) {
        QString error;
        const Json j = parseJson(texts->at(i).toUtf8());
        if (j.is_discarded())
            error = QStringLiteral("not JSON");
        else if (auto entry = T::fromJson(j, &error)) {
            list.push_back(std::move(*entry));
            continue;
        }
        // One bad entry must not cost the user the rest of the list.
        debugLog(QStringLiteral("Skipping stored entry %1 of %2: %3").arg(i).arg(key, error));
        store.reportDamaged(key, QStringLiteral("a list of source objects"));
    }
    return list;
}

template<class T>
QStringList writeList(const std::vector<T>& list)
{
    QStringList texts;
    texts.reserve(qsizetype(list.size()));
    for (const T& entry : list)
        texts.append(dumpCompact(entry.toJson()));
    return texts;
}

template<class Map>
void readMap(PreferencesStore& store, const QString& key, Map& target, std::optional<Map> (*decode)(const QByteArray&))
{
    const auto text = store.getString(key);
    if (!text)
        return;
    if (auto map = decode(text->toUtf8())) {
        target = std::move(*map);
    } else {
        debugLog(QStringLiteral("Stored %1 is damaged; starting it empty").arg(key));
        // The next save rewrites the map, so its damaged text is set aside first.
        store.reportDamaged(key, QStringLiteral("a JSON object text"));
    }
}

// Stored numbers beyond what the slideshow can use (hand-edited, or from another version) are brought
// into range: a huge slide time would overflow the timing arithmetic, a zoom of 0 hides the picture.
template<class T>
T clampedSetting(const QString& key, T value, T low, T high)
{
    const T clamped = std::clamp(value, low, high);
    if (clamped != value)
        debugLog(QStringLiteral("Setting %1 out of range (%2); using %3").arg(key).arg(value).arg(clamped));
    return clamped;
}

} // namespace

std::optional<OrderedMap<qint64>> ratingsFromJson(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    OrderedMap<qint64> map;
    map.reserve(j.size());
    for (const auto& [key, value] : j.items()) {
        if (!value.is_number_integer())
            return std::nullopt;
        map.insert_or_assign(toQ(key), value.get<std::int64_t>());
    }
    return map;
}

std::optional<OrderedMap<QString>> bansFromJson(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    OrderedMap<QString> map;
    map.reserve(j.size());
    for (const auto& [key, value] : j.items())
        map.insert_or_assign(toQ(key), value.is_string() ? toQ(value.get<std::string>()) : dumpCompact(value));
    return map;
}

std::optional<OrderedMap<bool>> overridesFromJson(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    OrderedMap<bool> map;
    map.reserve(j.size());
    for (const auto& [key, value] : j.items()) {
        if (!value.is_boolean())
            return std::nullopt;
        map.insert_or_assign(toQ(key), value.get<bool>());
    }
    return map;
}

QString defaultPicturesFolder()
{
    QString path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

SettingsService::SettingsService(QObject* parent)
    : QObject(parent)
{
    // A first start shows the user's own pictures folder; none when the system names no home.
    if (const QString pictures = defaultPicturesFolder(); !pictures.isEmpty())
        localFolders.push_back(LocalFolderInfo {pictures, false});
}

void SettingsService::useFoldersForThisRun(std::vector<LocalFolderInfo> folders)
{
    m_stored = StoredSources {localFolders, enableLocal, enablePhotos, enableDrive};
    m_runFolders = folders;
    localFolders = std::move(folders);
    enableLocal = true;
    enablePhotos = false;
    enableDrive = false;
}

std::unique_ptr<SettingsService> SettingsService::load()
{
    return load(Platform::instance().preferences());
}

std::unique_ptr<SettingsService> SettingsService::load(PreferencesStore& store)
{
    auto s = std::make_unique<SettingsService>();

    s->slideDuration = int(clampedSetting<qint64>(Key::slideDuration,
        store.getInt(Key::slideDuration).value_or(s->slideDuration), kSlideDurationRange.first,
        kSlideDurationRange.second));
    s->fadeDuration = int(clampedSetting<qint64>(Key::fadeDuration,
        store.getInt(Key::fadeDuration).value_or(s->fadeDuration), kFadeDurationRange.first,
        kFadeDurationRange.second));
    s->maxZoom = clampedSetting(Key::maxZoom, store.getDouble(Key::maxZoom).value_or(s->maxZoom),
        kMaxZoomRange.first, kMaxZoomRange.second);
    s->showClock = store.getBool(Key::showClock).value_or(s->showClock);
    s->showFileName = store.getBool(Key::showFileName).value_or(s->showFileName);
    s->adaptivePerformance = store.getBool(Key::adaptivePerformance).value_or(s->adaptivePerformance);
    s->safeModeOnly = store.getBool(Key::safeModeOnly).value_or(s->safeModeOnly);
    s->favoritesOnly = store.getBool(Key::favoritesOnly).value_or(s->favoritesOnly);
    s->autoSyncDrive = store.getBool(Key::autoSyncDrive).value_or(s->autoSyncDrive);
    s->enablePhotos = store.getBool(Key::enablePhotos).value_or(s->enablePhotos);
    s->photosIsNsfw = store.getBool(Key::photosIsNsfw).value_or(s->photosIsNsfw);
    s->enableDrive = store.getBool(Key::enableDrive).value_or(s->enableDrive);
    s->enableLocal = store.getBool(Key::enableLocal).value_or(s->enableLocal);

    s->photosSessionId = store.getString(Key::photosSessionId);

    if (auto groups = readList<GooglePhotosGroup>(store, Key::photosGroups))
        s->photosGroups = std::move(*groups);

    // Older versions kept a single picker session; it becomes a group until the session id is cleared.
    if (s->photosGroups.empty() && s->photosSessionId && !s->photosSessionId->isEmpty()) {
        const QString& session = *s->photosSessionId;
        s->photosGroups.emplace_back(session, s->photosIsNsfw, QStringLiteral("Google Fotók kiválasztás"), session);
    }

    readMap(store, Key::ratings, s->imageRatings, ratingsFromText);
    readMap(store, Key::bans, s->bannedImages, bansFromText);
    readMap(store, Key::overrides, s->imageNsfwOverrides, overridesFromText);

    if (auto folders = readList<DriveFolderInfo>(store, Key::selectedFolders))
        s->selectedFolders = std::move(*folders);
    if (auto folders = readList<LocalFolderInfo>(store, Key::localFolders))
        s->localFolders = std::move(*folders);

    return s;
}

bool SettingsService::saveTo(PreferencesStore& store) const
{
    store.setValue(Key::slideDuration, qint64(slideDuration));
    store.setValue(Key::fadeDuration, qint64(fadeDuration));
    store.setValue(Key::maxZoom, maxZoom);
    store.setValue(Key::showClock, showClock);
    store.setValue(Key::showFileName, showFileName);
    store.setValue(Key::adaptivePerformance, adaptivePerformance);
    store.setValue(Key::safeModeOnly, safeModeOnly);
    store.setValue(Key::favoritesOnly, favoritesOnly);
    store.setValue(Key::autoSyncDrive, autoSyncDrive);
    store.setValue(Key::ratings, QString::fromUtf8(mapToText(imageRatings)));
    store.setValue(Key::bans, QString::fromUtf8(mapToText(bannedImages)));
    store.setValue(Key::overrides, QString::fromUtf8(mapToText(imageNsfwOverrides)));
    // While folders given for this run play, each stored source choice stays as it was unless the user
    // changed it meanwhile.
    const bool runFolders = m_stored && localFolders == m_runFolders;
    store.setValue(Key::enablePhotos, m_stored && !enablePhotos ? m_stored->enablePhotos : enablePhotos);
    store.setValue(Key::photosIsNsfw, photosIsNsfw);
    if (photosSessionId)
        store.setValue(Key::photosSessionId, *photosSessionId);
    else
        store.remove(Key::photosSessionId);
    store.setValue(Key::photosGroups, writeList(photosGroups));
    store.setValue(Key::enableDrive, m_stored && !enableDrive ? m_stored->enableDrive : enableDrive);
    store.setValue(Key::selectedFolders, writeList(selectedFolders));
    store.setValue(Key::enableLocal, m_stored && enableLocal ? m_stored->enableLocal : enableLocal);
    store.setValue(Key::localFolders, writeList(runFolders ? m_stored->localFolders : localFolders));
    // All keys land in one atomic write: an interrupted save leaves the old file or the new one.
    return store.flush();
}

QCoro::Task<bool> SettingsService::save()
{
    co_return saveTo(Platform::instance().preferences());
}

qint64 SettingsService::getRating(const QString& key) const
{
    const auto it = imageRatings.find(key);
    return it == imageRatings.end() ? 0 : it->second;
}

void SettingsService::setRating(const QString& key, qint64 rating)
{
    if (rating > 0) {
        imageRatings.insert_or_assign(key, rating);
        bannedImages.erase(key);
    } else {
        imageRatings.erase(key);
    }
}

void SettingsService::banImage(const QString& key, const QString& displayName)
{
    bannedImages.insert_or_assign(key, displayName);
    imageRatings.erase(key);
}

void SettingsService::unbanImage(const QString& key)
{
    bannedImages.erase(key);
}

void SettingsService::clearAllBans()
{
    bannedImages.clear();
}

bool SettingsService::isItemNsfw(const QString& key, bool sourceIsNsfw) const
{
    const auto it = imageNsfwOverrides.find(key);
    return it == imageNsfwOverrides.end() ? sourceIsNsfw : it->second;
}

void SettingsService::toggleItemNsfw(const QString& key, bool currentlyNsfw)
{
    imageNsfwOverrides.insert_or_assign(key, !currentlyNsfw);
}

void SettingsService::clearItemNsfwOverride(const QString& key)
{
    imageNsfwOverrides.erase(key);
}

void SettingsService::clearAllNsfwOverrides()
{
    imageNsfwOverrides.clear();
}

} // namespace glimmora
