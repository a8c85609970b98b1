/*
 * Keeps the preferences in memory and mirrors them to one JSON file. The constructor loads the
 * file and holds on to its original bytes; if the text, or later a value's type, proves damaged,
 * those bytes are written to a time-stamped copy. flush() rewrites the whole file, but only once a
 * damaged original has been set aside. A detached copy can do the flushing, after which adopt()
 * brings its values and its damage handling back into this store.
 */
#include "JsonPreferencesStore.h"

#include "DebugLog.h"
#include "Json.h"
#include "SafeFile.h"

#include <algorithm>
#include <limits>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace glimmora {

namespace {

// Gives nullopt for null, objects and lists with a non-text element; the caller counts such a
// value as damage.
std::optional<PreferenceValue> fromJson(const Json& j)
{
    if (j.is_boolean())
        return PreferenceValue(j.get<bool>());
    // Must come before the integer test, which is also true for unsigned numbers:
    // 9223372036854775808 would otherwise wrap to a negative qint64. Here it becomes
    // 9223372036854775807.
    if (j.is_number_unsigned() && j.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return PreferenceValue(std::numeric_limits<qint64>::max()); // the reader clamps it to its range
    if (j.is_number_integer())
        return PreferenceValue(qint64(j.get<std::int64_t>()));
    if (j.is_number_float())
        return PreferenceValue(j.get<double>());
    if (j.is_string())
        return PreferenceValue(toQ(j.get<std::string>()));
    if (j.is_array()) {
        QStringList list;
        for (const auto& e : j) {
            // One element of another type rejects the whole list rather than shortening it.
            if (!e.is_string())
                return std::nullopt;
            list.append(toQ(e.get<std::string>()));
        }
        return PreferenceValue(list);
    }
    return std::nullopt;
}

// Inverse of fromJson. The Qt types need converting by hand; booleans, integers and doubles go to
// the JSON library as they are.
Json toJson(const PreferenceValue& v)
{
    return std::visit(
        [](const auto& x) -> Json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, QString>) {
                return toStd(x);
            } else if constexpr (std::is_same_v<T, QStringList>) {
                Json a = Json::array();
                for (const QString& s : x)
                    a.push_back(toStd(s));
                return a;
            } else {
                return x;
            }
        },
        v);
}

} // namespace

std::vector<std::pair<QString, PreferenceValue>> preferencesFromText(const QByteArray& text, bool* damaged)
{
    std::vector<std::pair<QString, PreferenceValue>> values;
    const Json root = parseJson(text);
    // Also true for text that did not parse or nests too deep, since parseJson then returns a
    // discarded value.
    if (!root.is_object()) {
        debugLog(QStringLiteral("Preferences file is not a JSON object; starting with defaults"));
        *damaged = true;
        return values;
    }
    for (const auto& [key, value] : root.items()) {
        if (auto v = fromJson(value)) {
            values.emplace_back(toQ(key), std::move(*v));
        } else {
            debugLog(QStringLiteral("Preference %1 has an unusable value; using the default").arg(toQ(key)));
            *damaged = true;
        }
    }
    return values;
}

// The clock has to be set before load(), which may already need it to name a damaged copy.
JsonPreferencesStore::JsonPreferencesStore(QString path, std::function<QDateTime()> clock)
    : m_path(std::move(path))
    , m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); })
{
    load();
}

QString JsonPreferencesStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/glimmora/preferences.json");
}

void JsonPreferencesStore::load()
{
    // exists() follows links and is false for a dangling one, so the second test sends that case
    // on to be read and reported. A file that is simply absent means defaults, and the store still
    // counts as complete.
    if (!QFileInfo::exists(m_path) && !QFileInfo(m_path).isSymLink())
        return;
    QString error;
    auto bytes = readRegularFile(m_path, kSmallFileCap, &error);
    if (!bytes) {
        // Nothing of it is read, so nothing is kept aside; the next save replaces it.
        debugLog(QStringLiteral("Preferences could not be read: %1").arg(error));
        m_complete = false;
        return;
    }
    // Kept beyond parsing because a wrong type shows only when a getter asks for the key, possibly
    // long after loading.
    m_originalBytes = std::move(*bytes);
    bool damaged = false;
    m_values = preferencesFromText(m_originalBytes, &damaged);
    if (damaged) {
        m_complete = false;
        keepDamagedCopy();
    }
}

// Called by the typed getters when a stored value has another type than asked for. The whole
// original file is kept, not just the one key.
void JsonPreferencesStore::reportDamaged(const QString& key, const QString& expected)
{
    Q_UNUSED(key)
    Q_UNUSED(expected)
    m_complete = false;
    keepDamagedCopy();
}

namespace {

// One kept copy of a damaged file: "<file>.bad-<time>Z", then "-<serial>" from the second copy in that
// second on.
struct DamagedCopy
{
    QString time;
    int serial;
    QString name;
};

// The copies beside the file, oldest first.
std::vector<DamagedCopy> damagedCopies(const QFileInfo& file)
{
    // At most nine serial digits, so toInt cannot overflow.
    static const QRegularExpression pattern(
        QStringLiteral("^(.+)\\.bad-(\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\dZ)(?:-(\\d{1,9}))?$"));
    std::vector<DamagedCopy> copies;
    const QStringList names = file.dir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        // The name before ".bad-" must match exactly, so copies of other files in the folder are
        // left out.
        if (match.hasMatch() && match.capturedView(1) == file.fileName())
            copies.push_back(
                {match.captured(2), match.captured(3).isEmpty() ? 1 : match.captured(3).toInt(), name});
    }
    // The time has a fixed width and sorts as text; the serial is compared as a number, which puts
    // -10 after -9.
    std::sort(copies.begin(), copies.end(), [](const DamagedCopy& a, const DamagedCopy& b) {
        return std::tie(a.time, a.serial) < std::tie(b.time, b.serial);
    });
    return copies;
}

} // namespace

// Does nothing when a copy was already made or there are no original bytes, as with an unreadable
// file or after a successful flush.
void JsonPreferencesStore::keepDamagedCopy()
{
    if (m_damagedCopyKept || m_originalBytes.isEmpty())
        return;
    // Set before the attempt, so that if it fails flush() knows a copy is still owed and tries
    // again.
    m_damaged = true;
    // One name per damage, so a later damaged file never overwrites the copy of an earlier one. Within one
    // second the serial goes on from the highest there, so the newest copy always sorts last.
    const QFileInfo file(m_path);
    const QString time = m_clock().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss")) + u'Z';
    int serial = 0;
    for (const DamagedCopy& copy : damagedCopies(file)) {
        if (copy.time == time)
            serial = std::max(serial, copy.serial);
    }
    QString name = file.fileName() + QStringLiteral(".bad-") + time;
    // A copy without a suffix counts as serial 1, so the second in the same second gets "-2"; with
    // "-2" there as well, the next is "-3".
    if (serial > 0)
        name += u'-' + QString::number(serial + 1);
    const QString path = file.dir().filePath(name);
    QString error;
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        // Something that is not one of our copies holds the name; it is not replaced.
        debugLog(QStringLiteral("Could not keep the damaged preferences: %1 exists").arg(name));
    } else if (writeFileAtomically(path, m_originalBytes, &error)) {
        m_damagedCopyKept = true;
        debugLog(QStringLiteral("Damaged preferences kept as %1").arg(name));
        dropOldDamagedCopies();
    } else {
        debugLog(QStringLiteral("Could not keep the damaged preferences: %1").arg(error));
    }
}

void JsonPreferencesStore::dropOldDamagedCopies() const
{
    const QFileInfo file(m_path);
    const std::vector<DamagedCopy> copies = damagedCopies(file);
    // The list is oldest first, so this removes from the front: of 7 copies, indexes 0 and 1 go
    // and 5 stay.
    for (std::size_t i = 0; i + std::size_t(keptDamagedCopies) < copies.size(); ++i) {
        if (!file.dir().remove(copies[i].name))
            debugLog(QStringLiteral("Could not remove the old damaged preferences %1").arg(copies[i].name));
    }
}

std::unique_ptr<PreferencesStore> JsonPreferencesStore::detachedCopy() const
{
    // The copy constructor does not load again; original bytes and damage flags go along, so the
    // copy can flush by itself.
    return std::make_unique<JsonPreferencesStore>(*this);
}

bool JsonPreferencesStore::adopt(PreferencesStore& copy, quint64 generation)
{
    auto* same = dynamic_cast<JsonPreferencesStore*>(&copy);
    // The path is compared first because the base adopt() moves the values out of the copy when it
    // succeeds.
    if (!same || same->m_path != m_path || !MemoryPreferencesStore::adopt(copy, generation))
        return false;
    // What the copy's flush did about a damaged file is done for this store too.
    m_originalBytes = std::move(same->m_originalBytes);
    m_damagedCopyKept = same->m_damagedCopyKept;
    return true;
}

bool JsonPreferencesStore::flush()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!makeOwnerOnlyFolder(folder)) {
        debugLog(QStringLiteral("Preferences could not be written: cannot create %1").arg(folder));
        return false;
    }
    // Damaged bytes are set aside before anything replaces them; without that copy nothing is written.
    if (m_damaged && !m_damagedCopyKept) {
        keepDamagedCopy();
        if (!m_damagedCopyKept) {
            debugLog(QStringLiteral("Preferences not written: the damaged file could not be kept first"));
            return false;
        }
    }

    // An ordered JSON object, so keys are written in the order of m_values.
    Json root = Json::object();
    for (const auto& [key, value] : m_values)
        root[toStd(key)] = toJson(value);
    const std::string text = root.dump(2, ' ', false, Json::error_handler_t::replace);

    QString error;
    if (!writeFileAtomically(m_path, QByteArray::fromStdString(text), &error)) {
        debugLog(QStringLiteral("Preferences could not be written: %1").arg(error));
        return false;
    }
    // The file now holds this store's own output, so a type mismatch reported later has no
    // original left to keep.
    m_originalBytes.clear();
    return true;
}

} // namespace glimmora
