#pragma once

#include "SettingsValues.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace glimmora {

// The per-picture ratings, bans and NSFW overrides. The maps themselves belong to the settings' values (they
// are loaded, saved and restored with them); this is their one door, and it tells listeners of each change.
// None of these operations persists anything.
class CurationStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by SettingsService")

public:
    explicit CurationStore(SettingsValues& maps, QObject* parent = nullptr);

    [[nodiscard]] const OrderedMap<qint64>& imageRatings() const { return m_maps.imageRatings; }
    [[nodiscard]] const OrderedMap<QString>& bannedImages() const { return m_maps.bannedImages; }
    [[nodiscard]] const OrderedMap<bool>& imageNsfwOverrides() const { return m_maps.imageNsfwOverrides; }

    [[nodiscard]] qint64 getRating(const QString& key) const;
    void setRating(const QString& key, qint64 rating);
    [[nodiscard]] bool isBanned(const QString& key) const { return m_maps.bannedImages.contains(key); }
    void banImage(const QString& key, const QString& displayName);
    void unbanImage(const QString& key);
    void clearAllBans();
    [[nodiscard]] bool isItemNsfw(const QString& key, bool sourceIsNsfw) const;
    void toggleItemNsfw(const QString& key, bool currentlyNsfw);
    void clearItemNsfwOverride(const QString& key);
    void clearAllNsfwOverrides();

Q_SIGNALS:
    // Any record was added, changed or removed (also by a restore or a merge of whole maps).
    void changed();

private:
    friend class SettingsService;

    SettingsValues& m_maps;
};

} // namespace glimmora
