#include "JsonPreferencesStore.h"

#include "DebugLog.h"
#include "Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace glimmora {

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

std::optional<PreferenceValue> fromJson(const Json& j)
{
    if (j.is_boolean())
        return PreferenceValue(j.get<bool>());
    if (j.is_number_integer())
        return PreferenceValue(qint64(j.get<std::int64_t>()));
    if (j.is_number_float())
        return PreferenceValue(j.get<double>());
    if (j.is_string())
        return PreferenceValue(toQ(j.get<std::string>()));
    if (j.is_array()) {
        QStringList list;
        for (const auto& e : j) {
            if (!e.is_string())
                return std::nullopt;
            list.append(toQ(e.get<std::string>()));
        }
        return PreferenceValue(list);
    }
    return std::nullopt;
}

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

JsonPreferencesStore::JsonPreferencesStore(QString path)
    : m_path(std::move(path))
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
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        debugLog(QStringLiteral("Preferences could not be read: %1").arg(file.errorString()));
        return;
    }
    m_originalBytes = file.readAll();
    const Json root = parseJson(m_originalBytes);
    if (!root.is_object()) {
        debugLog(QStringLiteral("Preferences file is not a JSON object; starting with defaults"));
        keepDamagedCopy();
        return;
    }
    for (const auto& [key, value] : root.items()) {
        if (auto v = fromJson(value)) {
            m_values.emplace_back(toQ(key), std::move(*v));
        } else {
            debugLog(QStringLiteral("Preference %1 has an unusable value; using the default").arg(toQ(key)));
            keepDamagedCopy();
        }
    }
}

void JsonPreferencesStore::reportDamaged(const QString& key, const QString& expected)
{
    Q_UNUSED(key)
    Q_UNUSED(expected)
    keepDamagedCopy();
}

void JsonPreferencesStore::keepDamagedCopy()
{
    if (m_damagedCopyKept || m_originalBytes.isEmpty())
        return;
    m_damagedCopyKept = true;
    QSaveFile bad(m_path + QStringLiteral(".bad"));
    if (bad.open(QIODevice::WriteOnly)) {
        bad.setPermissions(kOwnerOnly);
        bad.write(m_originalBytes);
        if (bad.commit()) {
            debugLog(QStringLiteral("Damaged preferences kept as preferences.json.bad"));
            return;
        }
    }
    debugLog(QStringLiteral("Could not keep the damaged preferences: %1").arg(bad.errorString()));
}

bool JsonPreferencesStore::flush()
{
    const QFileInfo info(m_path);
    QDir dir = info.dir();
    if (!dir.exists() && !dir.mkpath(QStringLiteral("."))) {
        debugLog(QStringLiteral("Preferences could not be written: cannot create %1").arg(dir.dirName()));
        return false;
    }
    QFile::setPermissions(dir.path(), kOwnerOnly | QFileDevice::ExeOwner);

    Json root = Json::object();
    for (const auto& [key, value] : m_values)
        root[toStd(key)] = toJson(value);

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        debugLog(QStringLiteral("Preferences could not be written: %1").arg(file.errorString()));
        return false;
    }
    // Restrict the temporary file before any byte lands in it; the rename keeps the mode.
    file.setPermissions(kOwnerOnly);
    const std::string text = root.dump(2, ' ', false, Json::error_handler_t::replace);
    file.write(text.data(), qint64(text.size()));
    if (!file.commit()) {
        debugLog(QStringLiteral("Preferences could not be written: %1").arg(file.errorString()));
        return false;
    }
    m_originalBytes.clear();
    return true;
}

} // namespace glimmora
