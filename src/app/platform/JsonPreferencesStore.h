#pragma once

#include "PreferencesStore.h"

#include <functional>
#include <QByteArray>
#include <QDateTime>

namespace glimmora {

// The values of a preferences file's text, in its order; damaged is set when the text is not a JSON
// object or a value has no usable type (those values are left out).
[[nodiscard]] std::vector<std::pair<QString, PreferenceValue>> preferencesFromText(
    const QByteArray& text, bool* damaged);

// The preferences as one JSON object file, written whole and atomically, readable by the owner only.
// A damaged file never stops start-up: what can be read is used, and the original bytes are kept
// beside it as "<file>.bad-<UTC time>Z" (a "-2", "-3"... after the time when that name is taken) before the
// next write replaces it. The newest few such copies are kept.
class JsonPreferencesStore : public MemoryPreferencesStore
{
public:
    static constexpr int keptDamagedCopies = 5;

    // `clock` gives the time a damaged copy is named after; tests set it.
    explicit JsonPreferencesStore(QString path, std::function<QDateTime()> clock = {});

    // ~/.config/glimmora/preferences.json
    [[nodiscard]] static QString defaultPath();

    bool flush() override;
    [[nodiscard]] std::unique_ptr<PreferencesStore> detachedCopy() const override;
    bool adopt(PreferencesStore& copy, quint64 generation) override;
    void reportDamaged(const QString& key, const QString& expected) override;
    [[nodiscard]] bool isComplete() const override { return m_complete; }

    [[nodiscard]] QString path() const { return m_path; }

private:
    void load();
    void keepDamagedCopy();
    void dropOldDamagedCopies() const;

    QString m_path;
    std::function<QDateTime()> m_clock;
    QByteArray m_originalBytes;
    bool m_damaged = false;
    bool m_damagedCopyKept = false;
    bool m_complete = true;
};

} // namespace glimmora
