#pragma once

#include <memory>
#include <optional>
#include <QString>
#include <QStringList>
#include <variant>

namespace glimmora {

using PreferenceValue = std::variant<qint64, double, bool, QString, QStringList>;

// Typed values by key. Reads of a key stored with another type give nothing (and a log line), so the
// caller falls back to its default.
class PreferencesStore
{
public:
    virtual ~PreferencesStore() = default;

    [[nodiscard]] virtual std::optional<PreferenceValue> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const PreferenceValue& value) = 0;
    virtual void remove(const QString& key) = 0;
    // Makes every change so far durable. False when it could not be written (logged).
    virtual bool flush() = 0;
    // Called when a caller finds a stored value it cannot use.
    virtual void reportDamaged(const QString& key, const QString& expected)
    {
        Q_UNUSED(key)
        Q_UNUSED(expected)
    }
    // False when what was stored could not all be read (a damaged or unreadable file): a value that seems
    // missing may only be out of view, so nothing that depends on it should be deleted.
    [[nodiscard]] virtual bool isComplete() const { return true; }

    // A large write can be made away from the interface thread: a copy is filled and flushed there, and
    // adopted here afterwards, unless this store changed in between (`generation` counts its changes).
    // Null when this store has no such copy; the caller writes here instead.
    [[nodiscard]] virtual std::unique_ptr<PreferencesStore> detachedCopy() const { return nullptr; }
    [[nodiscard]] virtual quint64 generation() const { return 0; }
    // Takes the values of a flushed copy made at `generation`; false, changing nothing, when this store
    // changed since.
    virtual bool adopt(PreferencesStore& copy, quint64 generation)
    {
        Q_UNUSED(copy)
        Q_UNUSED(generation)
        return false;
    }

    [[nodiscard]] std::optional<qint64> getInt(const QString& key);
    [[nodiscard]] std::optional<double> getDouble(const QString& key);
    [[nodiscard]] std::optional<bool> getBool(const QString& key);
    [[nodiscard]] std::optional<QString> getString(const QString& key);
    [[nodiscard]] std::optional<QStringList> getStringList(const QString& key);

private:
    template<class T> std::optional<T> typed(const QString& key, const char* expected);
};

// Kept in memory only; for tests and as the fallback when nothing was registered.
class MemoryPreferencesStore : public PreferencesStore
{
public:
    [[nodiscard]] std::optional<PreferenceValue> value(const QString& key) const override;
    void setValue(const QString& key, const PreferenceValue& value) override;
    void remove(const QString& key) override;
    bool flush() override;
    [[nodiscard]] std::unique_ptr<PreferencesStore> detachedCopy() const override;
    [[nodiscard]] quint64 generation() const override { return m_generation; }
    bool adopt(PreferencesStore& copy, quint64 generation) override;

    int flushCount = 0;
    bool failFlush = false;

protected:
    std::vector<std::pair<QString, PreferenceValue>> m_values;
    quint64 m_generation = 0;
};

} // namespace glimmora
