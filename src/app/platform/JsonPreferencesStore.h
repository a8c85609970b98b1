#pragma once

#include "PreferencesStore.h"

#include <QByteArray>

namespace glimmora {

// The values of a preferences file's text, in its order; damaged is set when the text is not a JSON
// object or a value has no usable type (those values are left out).
[[nodiscard]] std::vector<std::pair<QString, PreferenceValue>> preferencesFromText(
    const QByteArray& text, bool* damaged);

// The preferences as one JSON object file, written whole and atomically, readable by the owner only.
// A damaged file never stops start-up: what can be read is used, and the original bytes are kept
// beside it as "<file>.bad" before the next write replaces it.
class JsonPreferencesStore : public MemoryPreferencesStore
{
public:
    explicit JsonPreferencesStore(QString path);

    // ~/.config/glimmora/preferences.json
    [[nodiscard]] static QString defaultPath();

    bool flush() override;
    void reportDamaged(const QString& key, const QString& expected) override;

    [[nodiscard]] QString path() const { return m_path; }

private:
    void load();
    void keepDamagedCopy();

    QString m_path;
    QByteArray m_originalBytes;
    bool m_damaged = false;
    bool m_damagedCopyKept = false;
};

} // namespace glimmora
