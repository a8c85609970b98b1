/*
 * Moves settings between SettingsValues, the preferences store and a JSON configuration document.
 * The table kFields holds one row per setting, and loops over it load, save, compare and copy
 * through function pointers that FieldCodec supplies by member type. Loading from the store is
 * lenient: bad list entries are skipped and a damaged map is reported. Merging a document is
 * strict: the first wrong member rejects it and the caller's values stay as they were. Document
 * text first passes through DocumentReader, which splits off the large curation maps; they are
 * applied once the other members have been accepted.
 */
#include "SettingsValues.h"

#include "IsoDateTime.h"
#include "platform/DebugLog.h"
#include "platform/PreferencesStore.h"

#include <algorithm>
#include <array>
#include <limits>
#include <QDir>
#include <QStandardPaths>
#include <QStringDecoder>

namespace glimmora {

namespace {

// Gives nullopt when the key holds no list, so the caller keeps its default. A list whose entries
// were all skipped still comes back, empty, and replaces that default.
template<class T> std::optional<std::vector<T>> readList(PreferencesStore& store, const QString& key)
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
        // Told to the store at load time, because a later save writes the list without the skipped
        // entry.
        store.reportDamaged(key, QStringLiteral("a list of source objects"));
    }
    return list;
}

// Each entry becomes a JSON text of its own, which is what lets readList drop one damaged entry
// and keep its neighbours.
template<class T> QStringList writeList(const std::vector<T>& list)
{
    QStringList texts;
    texts.reserve(qsizetype(list.size()));
    for (const T& entry : list)
        texts.append(dumpCompact(entry.toJson()));
    return texts;
}

// The target is assigned after decoding has succeeded, so a missing key or a damaged text leaves
// it as the caller passed it.
template<class Map>
void readMap(
    PreferencesStore& store, const QString& key, Map& target, std::optional<Map> (*decode)(const QByteArray&))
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
template<class T> T clampedSetting(const QString& key, T value, T low, T high)
{
    // std::clamp requires low <= high, so a row's range has to be given in that order. With a
    // range of 1 to 10, a value of 12 becomes 10 and is logged, while 7 passes silently.
    const T clamped = std::clamp(value, low, high);
    if (clamped != value)
        debugLog(QStringLiteral("Setting %1 out of range (%2); using %3").arg(key).arg(value).arg(clamped));
    return clamped;
}

// Treats a null member like an absent one. The pointer refers into the document, so it must not
// outlive it.
const Json* presentMember(const Json& document, const char* key)
{
    const auto it = document.find(key);
    return it == document.end() || it->is_null() ? nullptr : &*it;
}

// For example, maxZoom given as a text yields: member "maxZoom" is not a number.
QString wrongForm(const char* key, const char* form)
{
    return QStringLiteral("member \"%1\" is not %2").arg(QLatin1String(key), QLatin1String(form));
}

// A whole number that fits the field; 12.0 and 1e3 are not integers.
bool readInt(const Json& document, const char* key, std::optional<int>& out, QString& error)
{
    // An absent or null member is a success that leaves out empty; the caller tells the cases
    // apart by out, not by the return value.
    const Json* value = presentMember(document, key);
    if (!value)
        return true;
    // Unsigned values are compared as unsigned first: a number above the int64 range would wrap if
    // it were fetched as int64. 3000000000 is refused because it exceeds 2147483647, and 12.0
    // fails both branches since it is held as a float.
    const bool fits = value->is_number_unsigned()
        ? value->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max())
        : value->is_number_integer() && value->get<std::int64_t>() >= std::numeric_limits<int>::min()
            && value->get<std::int64_t>() <= std::numeric_limits<int>::max();
    if (!fits) {
        error = wrongForm(key, "an integer");
        return false;
    }
    out = int(value->get<std::int64_t>());
    return true;
}

// The strict counterpart of readList: one bad entry fails the whole list, and the error gives its
// zero-based index, so that a document is taken whole or not at all.
template<class T>
std::optional<std::vector<T>> readDocumentList(const Json& value, const char* key, QString& error)
{
    if (!value.is_array()) {
        error = wrongForm(key, "an array");
        return std::nullopt;
    }
    std::vector<T> list;
    list.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        QString entryError;
        auto entry = T::fromJson(value[i], &entryError);
        if (!entry) {
            error = QStringLiteral("entry %1 of \"%2\": %3").arg(i).arg(QLatin1String(key), entryError);
            return std::nullopt;
        }
        list.push_back(std::move(*entry));
    }
    return list;
}

template<class T> Json listToJson(const std::vector<T>& list)
{
    Json array = Json::array();
    for (const T& entry : list)
        array.push_back(entry.toJson());
    return array;
}

// One setting as it is stored, put into the configuration document and announced: the single place that
// describes it. Rows are in the order of the preferences file; documentOrder places it in the document.
struct Field
{
    // Also the key that existing preferences are found under; after a rename the old value would
    // no longer be read.
    const char* storeKey;
    const char* documentKey; // null: not part of the configuration document
    // A sort key for documentFields. It has no effect in a row without a documentKey, so such a
    // row may repeat a number used elsewhere.
    int documentOrder;
    const char*
        changed; // the settings object's change signal; null: a curation map, announced by the curation store
    // Limits for int and double members, ignored for the other types. A numeric row that leaves
    // its range out gets 0 to 0, which would force every value to 0.
    double low;
    double high;
    // Plain function pointers give all rows one type, whatever the type of the member behind them,
    // so they fit in one array.
    void (*read)(const Field&, PreferencesStore&, SettingsValues&);
    void (*write)(const Field&, PreferencesStore&, const SettingsValues&);
    Json (*toDocument)(const SettingsValues&);
    // Returns true for an absent member, which keeps its current value; on false, error has been
    // set.
    bool (*fromDocument)(const Field&, const Json& document, SettingsValues&, QString& error);
    bool (*differs)(const SettingsValues&, const SettingsValues&);
    // Moves the member out of from, leaving it there in a valid but unspecified state; copy leaves
    // from untouched.
    void (*take)(SettingsValues& to, SettingsValues& from);
    void (*copy)(SettingsValues& to, const SettingsValues& from);
    // Edited on the settings page's draft and stored when the page closes; false for what the page edits in
    // the settings themselves (the curation maps, the Photos groups and session, the Drive folders).
    bool onDraft = true;
};

// These two traits let FieldCodec pick its branch for vectors and ordered maps at compile time.
template<class T> inline constexpr bool isList = false;
template<class T> inline constexpr bool isList<std::vector<T>> = true;
template<class T> inline constexpr bool isMap = false;
template<class V> inline constexpr bool isMap<OrderedMap<V>> = true;

// The value type alone decides which map is meant: qint64 for ratings, QString for bans and the
// rest for overrides. The last branch takes whatever is left over, so a further map type needs a
// branch here, in mapFromJson and in mapForm.
template<class V> std::optional<OrderedMap<V>> mapFromText(const QByteArray& text)
{
    if constexpr (std::is_same_v<V, qint64>)
        return ratingsFromText(text);
    else if constexpr (std::is_same_v<V, QString>)
        return bansFromText(text);
    else
        return overridesFromText(text);
}

template<class V> std::optional<OrderedMap<V>> mapFromJson(const Json& j)
{
    if constexpr (std::is_same_v<V, qint64>)
        return ratingsFromJson(j);
    else if constexpr (std::is_same_v<V, QString>)
        return bansFromJson(j);
    else
        return overridesFromJson(j);
}

// The wording completes the sentence built by wrongForm, and should match what mapFromJson accepts
// for the same type.
template<class V> const char* mapForm()
{
    if constexpr (std::is_same_v<V, qint64>)
        return "an object of integers";
    else if constexpr (std::is_same_v<V, QString>)
        return "an object";
    else
        return "an object of booleans";
}

// Left undefined on purpose of the specialization below: a template argument that is not a data
// member of SettingsValues fails to compile.
template<auto member> struct FieldCodec;
template<class T, T SettingsValues::*member> struct FieldCodec<member>
{
    static QString key(const Field& f) { return QString::fromLatin1(f.storeKey); }

    // A missing key keeps the value already in v, which readSettings fills with defaults. The
    // optional text is the exception: there, missing is a value of its own and becomes nullopt.
    static void read(const Field& f, PreferencesStore& store, SettingsValues& v)
    {
        T& value = v.*member;
        if constexpr (std::is_same_v<T, int>) {
            // Clamped as a 64-bit number and narrowed afterwards. A stored 5000000000 thus ends at
            // the upper limit instead of wrapping when cast to int.
            if (const auto stored = store.getInt(key(f)))
                value = int(clampedSetting<qint64>(key(f), *stored, qint64(f.low), qint64(f.high)));
        } else if constexpr (std::is_same_v<T, double>) {
            if (const auto stored = store.getDouble(key(f)))
                value = clampedSetting(key(f), *stored, f.low, f.high);
        } else if constexpr (std::is_same_v<T, bool>) {
            value = store.getBool(key(f)).value_or(value);
        } else if constexpr (std::is_same_v<T, std::optional<QString>>) {
            value = store.getString(key(f));
        } else if constexpr (isList<T>) {
            if (auto list = readList<typename T::value_type>(store, key(f)))
                value = std::move(*list);
        } else {
            // Makes a member of an unsupported type a compile error rather than letting it be
            // handled as a map.
            static_assert(isMap<T>);
            readMap(store, key(f), value, mapFromText<typename T::mapped_type>);
        }
    }

    // Uses the same representation as read for each type, so the two must be changed together.
    static void write(const Field& f, PreferencesStore& store, const SettingsValues& v)
    {
        const T& value = v.*member;
        if constexpr (std::is_same_v<T, int>)
            store.setValue(key(f), qint64(value));
        else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, bool>)
            store.setValue(key(f), value);
        else if constexpr (std::is_same_v<T, std::optional<QString>>) {
            // An empty optional removes the key; leaving it alone would bring the old text back at
            // the next load.
            if (value)
                store.setValue(key(f), *value);
            else
                store.remove(key(f));
        } else if constexpr (isList<T>)
            store.setValue(key(f), writeList(value));
        else
            store.setValue(key(f), QString::fromUtf8(mapToText(value)));
    }

    // An empty optional is written as an explicit null, which fromDocument reads as a request to
    // clear the value. Leaving the member out would mean no change instead.
    static Json toDocument(const SettingsValues& v)
    {
        const T& value = v.*member;
        if constexpr (std::is_same_v<T, std::optional<QString>>)
            return value ? Json(toStd(*value)) : Json(nullptr);
        else if constexpr (isList<T>)
            return listToJson(value);
        else if constexpr (isMap<T>)
            return mapToJson(value);
        else
            return Json(value); // a double stays a JSON float, so 2.0 keeps its decimal point
    }

    // Assigns to the member after its checks have passed. The rows before this one may already
    // have been changed in v, so the caller works on a copy and drops it on failure.
    static bool fromDocument(const Field& f, const Json& document, SettingsValues& v, QString& error)
    {
        const char* name = f.documentKey;
        T& value = v.*member;
        if constexpr (std::is_same_v<T, std::optional<QString>>) {
            // The one member where null means something: it clears the legacy session.
            const auto it = document.find(name);
            // Uses find directly because presentMember would merge the two cases that differ here:
            // absent keeps the value, null resets it.
            if (it == document.end())
                return true;
            if (it->is_null())
                value.reset();
            else if (it->is_string())
                value = toQ(it->get<std::string>());
            else {
                error = wrongForm(name, "a string or null");
                return false;
            }
            return true;
        } else if constexpr (std::is_same_v<T, int>) {
            std::optional<int> read;
            // A number outside the int range is an error here, whereas the store's read clamps it.
            // A number that fits int but not the row's range is clamped in both.
            if (!readInt(document, name, read, error))
                return false;
            // Held to the same ranges as the stored preferences: a restored slide time of 0 or a zoom of 0
            // would otherwise reach the slideshow and stay until the next start.
            if (read)
                value = int(
                    clampedSetting<qint64>(QString::fromLatin1(name), *read, qint64(f.low), qint64(f.high)));
            return true;
        } else {
            const Json* present = presentMember(document, name);
            if (!present)
                return true;
            if constexpr (std::is_same_v<T, double>) {
                // Integers pass as well, so both 2 and 2.0 are accepted for a double.
                if (!present->is_number()) {
                    error = wrongForm(name, "a number");
                    return false;
                }
                value = clampedSetting(QString::fromLatin1(name), present->get<double>(), f.low, f.high);
            } else if constexpr (std::is_same_v<T, bool>) {
                if (!present->is_boolean()) {
                    error = wrongForm(name, "a boolean");
                    return false;
                }
                value = present->get<bool>();
            } else if constexpr (isList<T>) {
                auto list = readDocumentList<typename T::value_type>(*present, name, error);
                if (!list)
                    return false;
                // The check runs before the list is moved into place, and a single bad path
                // rejects the document.
                if constexpr (std::is_same_v<T, std::vector<LocalFolderInfo>>) {
                    // A restored folder is played and listed as given: only a whole absolute path will do.
                    for (const LocalFolderInfo& folder : *list) {
                        // A relative path would depend on the working directory. A null character
                        // would end the path early wherever it is handed on as a C string.
                        if (!QDir::isAbsolutePath(folder.path) || folder.path.contains(QChar(0))) {
                            error = wrongForm(name, "a list of absolute folder paths");
                            return false;
                        }
                    }
                }
                value = std::move(*list);
            } else {
                // Handles maps in a document passed in as ready JSON. With document text,
                // DocumentReader has already taken out the maps that are objects, so what arrives
                // here is a wrongly typed one, and it is refused.
                auto map = mapFromJson<typename T::mapped_type>(*present);
                if (!map) {
                    error = wrongForm(name, mapForm<typename T::mapped_type>());
                    return false;
                }
                value = std::move(*map);
            }
            return true;
        }
    }

    static bool differs(const SettingsValues& a, const SettingsValues& b)
    {
        // Written with == so that a member type needs no != of its own.
        return !(a.*member == b.*member);
    }
    static void take(SettingsValues& to, SettingsValues& from) { to.*member = std::move(from.*member); }
    static void copy(SettingsValues& to, const SettingsValues& from) { to.*member = from.*member; }
    // The curation maps are kept off the draft by type; other members are kept off it by wrapping
    // their row in editedInPlace.
    static constexpr bool onDraft = !isMap<T>;
};

template<auto member>
constexpr Field field(const char* storeKey, const char* documentKey, int documentOrder, const char* changed,
    std::pair<double, double> range = {0, 0})
{
    using C = FieldCodec<member>;
    // The initializers follow the declaration order of Field. Several neighbours share a type, so
    // swapping two of them, such as low and high, would still compile.
    return Field {storeKey, documentKey, documentOrder, changed, range.first, range.second, &C::read,
        &C::write, &C::toDocument, &C::fromDocument, &C::differs, &C::take, &C::copy, C::onDraft};
}

// A setting the settings page edits where it lives, not on its draft.
constexpr Field editedInPlace(Field f)
{
    f.onDraft = false;
    return f;
}

// Field stores its limits as doubles, which hold whole numbers exactly up to 2^53; read casts them
// back to qint64.
constexpr std::pair<double, double> asDoubles(std::pair<qint64, qint64> range)
{
    return {double(range.first), double(range.second)};
}

using V = SettingsValues;
// Adding a setting: a member of SettingsValues, its property and signal in SettingsService, and one row here.
const std::array kFields {
    field<&V::slideDuration>(
        "slide_duration", "slideDuration", 0, "slideDurationChanged", asDoubles(kSlideDurationRange)),
    field<&V::fadeDuration>(
        "fade_duration", "fadeDuration", 1, "fadeDurationChanged", asDoubles(kFadeDurationRange)),
    field<&V::maxZoom>("max_zoom", "maxZoom", 2, "maxZoomChanged", kMaxZoomRange),
    field<&V::showClock>("show_clock", "showClock", 3, "showClockChanged"),
    field<&V::showFileName>("show_file_name", "showFileName", 4, "showFileNameChanged"),
    field<&V::adaptivePerformance>(
        "adaptive_performance", "adaptivePerformance", 18, "adaptivePerformanceChanged"),
    field<&V::safeModeOnly>("safe_mode_only", "safeModeOnly", 5, "safeModeOnlyChanged"),
    field<&V::favoritesOnly>("favorites_only", "favoritesOnly", 6, "favoritesOnlyChanged"),
    field<&V::autoSyncDrive>("auto_sync_drive", nullptr, 0, "autoSyncDriveChanged"),
    field<&V::imageRatings>("image_ratings_map", "imageRatings", 15, nullptr),
    field<&V::bannedImages>("banned_images_map", "bannedImages", 16, nullptr),
    field<&V::imageNsfwOverrides>("image_nsfw_overrides_map", "imageNsfwOverrides", 17, nullptr),
    field<&V::enablePhotos>("enable_photos", "enablePhotos", 7, "enablePhotosChanged"),
    field<&V::photosIsNsfw>("photos_is_nsfw", "photosIsNsfw", 8, "photosIsNsfwChanged"),
    editedInPlace(
        field<&V::photosSessionId>("photos_session_id", "photosSessionId", 9, "photosSessionIdChanged")),
    editedInPlace(field<&V::photosGroups>("photos_groups_list", "photosGroups", 10, "photosGroupsChanged")),
    field<&V::enableDrive>("enable_drive", "enableDrive", 11, "enableDriveChanged"),
    editedInPlace(field<&V::selectedFolders>(
        "selected_drive_folders", "selectedFolders", 12, "selectedFoldersChanged")),
    field<&V::enableLocal>("enable_local", "enableLocal", 13, "enableLocalChanged"),
    field<&V::localFolders>("local_folders_list", "localFolders", 14, "localFoldersChanged"),
    field<&V::showDateTaken>("show_date_taken", "showDateTaken", 19, "showDateTakenChanged"),
    field<&V::quietHoursStart>(
        "quiet_hours_start", "quietHoursStart", 20, "quietHoursStartChanged", asDoubles(kMinuteOfDayRange)),
    field<&V::quietHoursEnd>(
        "quiet_hours_end", "quietHoursEnd", 21, "quietHoursEndChanged", asDoubles(kMinuteOfDayRange)),
    field<&V::wholePortraits>("whole_portraits", "wholePortraits", 22, "wholePortraitsChanged"),
};

// Reads a configuration document in one pass. The three curation maps, which may hold 100,000 members, go
// straight into their ordered maps; everything else, a handful of members, is built as an ordered JSON
// object (whose insertion is linear in the members before it, fine for those but not for the maps).
class DocumentReader
{
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // Has to stay declared before m_dom, which is constructed with a reference to it. For the same
    // reason a copied or moved reader would still build into the old object.
    Json members = Json::object();
    // Empty when the document has no such member or when its value is not an object; in the latter
    // case the value is in members.
    std::optional<OrderedMap<qint64>> ratings;
    std::optional<OrderedMap<QString>> bans;
    std::optional<OrderedMap<bool>> overrides;
    // The first map member whose value had the wrong type.
    const char* badMap = nullptr;
    // Separates a valid document of the wrong kind from a syntax error, since both stop the parse
    // with false.
    bool notAnObject = false;

    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool value) { return scalar(Json(value)); }
    bool number_integer(number_integer_t value) { return scalar(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return scalar(Json(value)); }
    // The source text is passed along because the DOM builder's float callback takes it as its
    // second argument.
    bool number_float(number_float_t value, const string_t& text) { return scalar(Json(value), &text); }
    bool string(string_t& value) { return scalar(Json(value)); }
    bool binary(binary_t&) { return false; }

    // m_depth counts open containers: 1 is inside the document, 2 inside a map or an ordinary
    // member's value, 3 and more inside a value nested in a map. For
    // {"bannedImages":{"a":"x","b":{"n":1}}}, the map opens at depth 2 and "a" is stored straight
    // away; the object of "b" opens at depth 3, is built in m_nested and is stored when the depth
    // returns to 2.
    bool start_object(std::size_t size)
    {
        // The map's opening brace and its key are both kept from m_dom, so members shows no trace
        // of the map.
        if (m_depth == 1 && m_pendingMap) {
            m_inMap = m_pendingMap;
            m_pendingMap = nullptr;
            openMap();
            ++m_depth;
            return true;
        }
        beginValue();
        return domOrNested().start_object(size);
    }

    bool end_object()
    {
        // Closes the map itself. m_dom was not told of its start, so it must not be told of its
        // end.
        if (m_inMap && m_depth == 2) {
            --m_depth;
            m_inMap = nullptr;
            return true;
        }
        // The builder is chosen before endValue lowers m_depth. The other way round, the end of a
        // value nested in a map would go to m_dom.
        const bool ok = domOrNested().end_object();
        return endValue() && ok;
    }

    bool start_array(std::size_t size)
    {
        // An array at depth 0 is the whole document, which has to be an object.
        if (m_depth == 0) {
            notAnObject = true;
            return false;
        }
        beginValue();
        return domOrNested().start_array(size);
    }

    bool end_array()
    {
        const bool ok = domOrNested().end_array();
        return endValue() && ok;
    }

    bool key(string_t& key)
    {
        // Keys deeper inside a map's value go to the nested builder instead, as they belong to
        // that value.
        if (m_inMap && m_depth == 2) {
            m_mapKey = toQ(key);
            return true;
        }
        // Limited to depth 1, so a member with one of these names inside another object is treated
        // as ordinary data.
        if (m_depth == 1) {
            for (const char* name : {"imageRatings", "bannedImages", "imageNsfwOverrides"}) {
                if (key == name) {
                    // Known only at the value: an object is read into the map, anything else is kept as it is
                    // so that the member checks report it.
                    m_pendingMap = name;
                    m_pendingKey = key;
                    return true;
                }
            }
        }
        return domOrNested().key(key);
    }

    // Returning false makes sax_parse return false, and readDocumentText turns that into its "not
    // JSON" error.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool scalar(Json value, const string_t* text = nullptr)
    {
        if (m_depth == 0) {
            notAnObject = true;
            return false;
        }
        // Map values are stored before the builders come into play; m_dom has seen neither the map
        // nor its keys.
        if (m_inMap && m_depth == 2)
            return mapValue(value);
        // The builder needs the key before its value, so a key held back for a possible map is
        // handed over now.
        flushPendingKey();
        auto& target = domOrNested();
        if (value.is_null())
            return target.null();
        if (value.is_boolean())
            return target.boolean(value.get<bool>());
        // Tested before is_number_integer, which is also true for unsigned numbers; in the other
        // order a value above the int64 range would be converted to a negative one.
        if (value.is_number_unsigned())
            return target.number_unsigned(value.get<number_unsigned_t>());
        if (value.is_number_integer())
            return target.number_integer(value.get<number_integer_t>());
        if (value.is_number_float())
            return target.number_float(value.get<number_float_t>(), text ? *text : string_t());
        auto s = value.get<string_t>();
        return target.string(s);
    }

    // An object or array opens: inside a map it is one member's value, built on its own.
    void beginValue()
    {
        flushPendingKey();
        // Each nested value gets a fresh target and builder, because a builder keeps pointers into
        // the value it has been filling.
        if (m_inMap && m_depth == 2) {
            m_nested = Json();
            m_nestedDom.reset();
        }
        // Raised before the caller asks domOrNested for a builder, so that a value opening inside
        // a map already counts as depth 3.
        ++m_depth;
    }

    // Back at depth 2 inside a map, the nested value is complete and is stored under m_mapKey,
    // which its own keys have not overwritten.
    bool endValue()
    {
        --m_depth;
        if (m_inMap && m_depth == 2) {
            m_nestedDom.reset();
            return mapValue(m_nested);
        }
        return true;
    }

    // emplace discards earlier contents, so if the document repeats a map member, the entries of
    // its last object are the ones kept.
    void openMap()
    {
        if (m_inMap == std::string_view("imageRatings"))
            ratings.emplace();
        else if (m_inMap == std::string_view("bannedImages"))
            bans.emplace();
        else
            overrides.emplace();
    }

    // Returns true for a wrong value too, so parsing goes on and a later syntax error is still
    // found. badMap keeps the first offender, and readDocumentText refuses the document because of
    // it.
    bool mapValue(const Json& value)
    {
        const auto put = [&](auto& map, auto read) {
            // Repeated keys overwrite each other, so the last value counts.
            if (auto v = read(value))
                map->insert_or_assign(m_mapKey, std::move(*v));
            else if (!badMap)
                badMap = m_inMap;
        };
        if (m_inMap == std::string_view("imageRatings"))
            put(ratings, ratingValue);
        else if (m_inMap == std::string_view("bannedImages"))
            put(bans, banNameValue);
        else
            put(overrides, overrideValue);
        return true;
    }

    // Reached when the value after a curation map's name turns out not to be an object. The key
    // goes to m_dom, and mergeSettingsDocument later treats null as absent and reports other
    // types.
    void flushPendingKey()
    {
        if (!m_pendingMap)
            return;
        m_pendingMap = nullptr;
        m_dom.key(m_pendingKey);
    }

    // The nested builder is created on first use at depth 3 and lasts until endValue or beginValue
    // resets it. Everything outside the maps goes to m_dom.
    nlohmann::detail::json_sax_dom_parser<Json>& domOrNested()
    {
        if (m_inMap && m_depth >= 3) {
            if (!m_nestedDom)
                m_nestedDom.emplace(m_nested, false);
            return *m_nestedDom;
        }
        return m_dom;
    }

    // The false turns exceptions off in the builder, so errors come back as return values.
    nlohmann::detail::json_sax_dom_parser<Json> m_dom {members, false};
    Json m_nested;
    std::optional<nlohmann::detail::json_sax_dom_parser<Json>> m_nestedDom;
    int m_depth = 0;
    // Points to one of the string literals listed in key, so badMap can take the pointer and still
    // use it after the parse.
    const char* m_inMap = nullptr;
    const char* m_pendingMap = nullptr;
    string_t m_pendingKey;
    QString m_mapKey;
};

const char* mapFormOf(const char* member)
{
    if (member == std::string_view("imageRatings"))
        return mapForm<qint64>();
    if (member == std::string_view("bannedImages"))
        return mapForm<QString>();
    return mapForm<bool>();
}

// The rows that are part of the configuration document, in its member order.
const std::vector<const Field*>& documentFields()
{
    // Built and sorted once, on the first call. The pointers stay valid because kFields is a
    // constant with static lifetime.
    static const std::vector<const Field*> fields = [] {
        std::vector<const Field*> list;
        for (const Field& f : kFields)
            if (f.documentKey)
                list.push_back(&f);
        std::sort(list.begin(), list.end(),
            [](const Field* a, const Field* b) { return a->documentOrder < b->documentOrder; });
        return list;
    }();
    return fields;
}

} // namespace

// One value that is not an integer rejects the whole map. 5 is accepted; 5.0 is a float and is
// not.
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

// Unlike the other two maps, no value is refused: one that is not a string is kept as its compact
// JSON text, so true becomes the text "true".
std::optional<OrderedMap<QString>> bansFromJson(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    OrderedMap<QString> map;
    map.reserve(j.size());
    for (const auto& [key, value] : j.items())
        map.insert_or_assign(
            toQ(key), value.is_string() ? toQ(value.get<std::string>()) : dumpCompact(value));
    return map;
}

// Requires real booleans; a 0 or 1 makes the whole map fail.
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
    // An empty path must stay empty: with a slash added it would name the root folder, and the
    // constructor would take it for a pictures folder.
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// Every new object starts with this folder, so code that fills one has to replace localFolders
// rather than append to it, as FieldCodec does.
SettingsValues::SettingsValues()
{
    // A first start shows the user's own pictures folder; none when the system names no home.
    if (const QString pictures = defaultPicturesFolder(); !pictures.isEmpty())
        localFolders.push_back(LocalFolderInfo {pictures, false});
}

SettingsValues readSettings(PreferencesStore& store)
{
    SettingsValues v;
    // All rows are read before the session is looked at below, since that step combines three of
    // them: the groups, the session id and the photosIsNsfw flag.
    for (const Field& f : kFields)
        f.read(f, store, v);
    // Older versions kept a single picker session; it becomes a group until the session id is cleared.
    if (v.photosGroups.empty() && v.photosSessionId && !v.photosSessionId->isEmpty()) {
        const QString& session = *v.photosSessionId;
        v.photosGroups.emplace_back(
            session, v.photosIsNsfw, QStringLiteral("Google Fotók kiválasztás"), session);
    }
    return v;
}

// Hands the values to the store without flushing; writeSettings is the variant that also flushes
// and reports the result.
void putSettings(PreferencesStore& store, const SettingsValues& values)
{
    for (const Field& f : kFields)
        f.write(f, store, values);
}

bool writeSettings(PreferencesStore& store, const SettingsValues& values)
{
    putSettings(store, values);
    // All keys land in one atomic write: an interrupted save leaves the old file or the new one.
    return store.flush();
}

// Rows without a documentKey are left out. savedAt has no row in kFields, so a merge pays it no
// attention.
Json settingsToDocument(const SettingsValues& values)
{
    Json j = Json::object();
    for (const Field* f : documentFields())
        j[f->documentKey] = f->toDocument(values);
    j["savedAt"] = toStd(formatIsoDateTime(IsoDateTime::nowLocal()));
    return j;
}

// All or nothing: members are applied to a copy, which replaces values once every row has passed.
// Absent members keep their current values, and unknown ones are ignored. The error text is
// written on failure and may be declined with null.
bool mergeSettingsDocument(const Json& document, SettingsValues& values, QString* error)
{
    QString why;
    if (!document.is_object())
        why = QStringLiteral("the document is not a JSON object");
    SettingsValues merged = values;
    // Checked in the document's order, so the error names the first bad member.
    for (const Field* f : documentFields()) {
        if (!why.isEmpty() || !f->fromDocument(*f, document, merged, why))
            break;
    }
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    values = std::move(merged);
    return true;
}

std::optional<DocumentText> readDocumentText(const QByteArray& text, QString* error)
{
    const auto fail = [&](const QString& why) -> std::optional<DocumentText> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Checked on the raw bytes, before the parser builds anything from them.
    if (jsonNestsDeeperThan(text, kMaxJsonDepth))
        return fail(QStringLiteral("nested too deep"));
    DocumentReader reader;
    if (!Json::sax_parse(text.constBegin(), text.constEnd(), &reader))
        return fail(reader.notAnObject ? QStringLiteral("the document is not a JSON object")
                                       : QStringLiteral("not JSON"));
    // Comes after the syntax check, so text that is both malformed and wrongly typed is reported
    // as not JSON.
    if (reader.badMap)
        return fail(wrongForm(reader.badMap, mapFormOf(reader.badMap)));
    return DocumentText {std::move(reader.members), std::move(reader.ratings), std::move(reader.bans),
        std::move(reader.overrides)};
}

// The maps are moved in last, after the other members have been merged, so a failure in either
// step leaves values unchanged. A map missing from the text keeps its current contents, while an
// empty object clears it.
bool mergeSettingsDocumentText(const QByteArray& text, SettingsValues& values, QString* error)
{
    auto read = readDocumentText(text, error);
    if (!read || !mergeSettingsDocument(read->members, values, error))
        return false;
    if (read->imageRatings)
        values.imageRatings = std::move(*read->imageRatings);
    if (read->bannedImages)
        values.bannedImages = std::move(*read->bannedImages);
    if (read->imageNsfwOverrides)
        values.imageNsfwOverrides = std::move(*read->imageNsfwOverrides);
    return true;
}

// Returns the change signals in table order. A changed curation map adds a null entry, which the
// caller has to skip. The changed members of from are moved out, so from should not be read
// afterwards.
std::vector<const char*> takeChangedSettings(SettingsValues& to, SettingsValues& from)
{
    std::vector<const char*> changed;
    for (const Field& f : kFields) {
        if (!f.differs(to, from))
            continue;
        f.take(to, from);
        changed.push_back(f.changed);
    }
    return changed;
}

// Leaves from intact and passes over what the page edits in place, so an outdated draft cannot
// overwrite those settings. The rows with a null signal are all maps and therefore skipped, so
// this list holds no nulls.
std::vector<const char*> copyChangedDraftSettings(SettingsValues& to, const SettingsValues& from)
{
    std::vector<const char*> changed;
    for (const Field& f : kFields) {
        if (!f.onDraft || !f.differs(to, from))
            continue;
        f.copy(to, from);
        changed.push_back(f.changed);
    }
    return changed;
}

std::optional<QString> backupText(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder would
    // hold it back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode returns a lazy proxy, and the conversion to QString does the work. With auto here,
    // hasError would be asked before anything had been decoded.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        debugLog(QStringLiteral("Failed to download backup from Drive: the backup is not valid UTF-8"));
        return std::nullopt;
    }
    return text;
}

} // namespace glimmora
