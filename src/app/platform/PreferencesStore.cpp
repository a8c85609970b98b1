/*
 * Implements typed reading on top of value(), and a store that keeps its pairs in a vector in
 * insertion order. Each change raises m_generation, which lets adopt() tell whether the store
 * changed since a detached copy was taken.
 */
#include "PreferencesStore.h"

#include "DebugLog.h"

#include <algorithm>

namespace glimmora {

// A missing key is normal and returns nullopt quietly; a value of another type is also logged and
// passed to reportDamaged(), which a subclass can act on.
template<class T> std::optional<T> PreferencesStore::typed(const QString& key, const char* expected)
{
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    if (const T* t = std::get_if<T>(&*v))
        return *t;
    debugLog(QStringLiteral("Preference %1 is not %2; using the default").arg(key, QLatin1String(expected)));
    reportDamaged(key, QLatin1String(expected));
    return std::nullopt;
}

std::optional<qint64> PreferencesStore::getInt(const QString& key)
{
    return typed<qint64>(key, "an integer");
}

std::optional<double> PreferencesStore::getDouble(const QString& key)
{
    // An integer is a fine double (a hand-edited 2 for 2.0).
    if (const auto v = value(key); v && std::holds_alternative<qint64>(*v))
        return double(std::get<qint64>(*v));
    return typed<double>(key, "a double");
}

std::optional<bool> PreferencesStore::getBool(const QString& key)
{
    return typed<bool>(key, "a boolean");
}

std::optional<QString> PreferencesStore::getString(const QString& key)
{
    return typed<QString>(key, "a text");
}

std::optional<QStringList> PreferencesStore::getStringList(const QString& key)
{
    return typed<QStringList>(key, "a list of texts");
}

std::optional<PreferenceValue> MemoryPreferencesStore::value(const QString& key) const
{
    const auto it
        = std::find_if(m_values.begin(), m_values.end(), [&](const auto& kv) { return kv.first == key; });
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

void MemoryPreferencesStore::setValue(const QString& key, const PreferenceValue& value)
{
    const auto it
        = std::find_if(m_values.begin(), m_values.end(), [&](const auto& kv) { return kv.first == key; });
    if (it == m_values.end())
        m_values.emplace_back(key, value);
    else
        it->second = value;
    ++m_generation;
}

void MemoryPreferencesStore::remove(const QString& key)
{
    // The generation rises even when the key was not there.
    std::erase_if(m_values, [&](const auto& kv) { return kv.first == key; });
    ++m_generation;
}

bool MemoryPreferencesStore::flush()
{
    // Nothing is stored here; the result depends only on failFlush.
    ++flushCount;
    return !failFlush;
}

std::unique_ptr<PreferencesStore> MemoryPreferencesStore::detachedCopy() const
{
    return std::make_unique<MemoryPreferencesStore>(*this);
}

// Takes over the copy's values only if nothing changed meanwhile: for a copy taken at generation
// 7, a setValue() makes it 8 and adopt(copy, 7) is refused, keeping the newer value.
bool MemoryPreferencesStore::adopt(PreferencesStore& copy, quint64 generation)
{
    auto* same = dynamic_cast<MemoryPreferencesStore*>(&copy);
    if (!same || generation != m_generation)
        return false;
    m_values = std::move(same->m_values);
    flushCount = same->flushCount;
    // Taking over counts as a change too, so a second adopt() with the same generation fails.
    ++m_generation;
    return true;
}

} // namespace glimmora
