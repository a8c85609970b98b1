/*
 * Looks up and edits the rating, ban and override maps of a SettingsValues held by reference,
 * which must outlive the store. A positive rating lifts a ban and a ban drops the rating, so these
 * edits leave no picture with both. The signal goes out after the maps are edited, so listeners
 * read the new state.
 */
#include "CurationStore.h"

namespace glimmora {

CurationStore::CurationStore(SettingsValues& maps, QObject* parent)
    : QObject(parent)
    , m_maps(maps)
{ }

qint64 CurationStore::getRating(const QString& key) const
{
    const auto it = m_maps.imageRatings.find(key);
    return it == m_maps.imageRatings.end() ? 0 : it->second;
}

void CurationStore::setRating(const QString& key, qint64 rating)
{
    if (rating > 0) {
        m_maps.imageRatings.insert_or_assign(key, rating);
        m_maps.bannedImages.erase(key);
    } else {
        // Zero or less removes the record, which getRating then reports as 0; a ban stays.
        m_maps.imageRatings.erase(key);
    }
    Q_EMIT changed();
}

void CurationStore::banImage(const QString& key, const QString& displayName)
{
    m_maps.bannedImages.insert_or_assign(key, displayName);
    m_maps.imageRatings.erase(key);
    Q_EMIT changed();
}

void CurationStore::unbanImage(const QString& key)
{
    if (m_maps.bannedImages.erase(key))
        Q_EMIT changed();
}

void CurationStore::clearAllBans()
{
    if (m_maps.bannedImages.empty())
        return;
    m_maps.bannedImages.clear();
    Q_EMIT changed();
}

bool CurationStore::isItemNsfw(const QString& key, bool sourceIsNsfw) const
{
    const auto it = m_maps.imageNsfwOverrides.find(key);
    return it == m_maps.imageNsfwOverrides.end() ? sourceIsNsfw : it->second;
}

void CurationStore::toggleItemNsfw(const QString& key, bool currentlyNsfw)
{
    // The opposite of the state passed in is stored even when it equals the source's own flag, so
    // the override remains until it is cleared.
    m_maps.imageNsfwOverrides.insert_or_assign(key, !currentlyNsfw);
    Q_EMIT changed();
}

void CurationStore::clearItemNsfwOverride(const QString& key)
{
    if (m_maps.imageNsfwOverrides.erase(key))
        Q_EMIT changed();
}

void CurationStore::clearAllNsfwOverrides()
{
    if (m_maps.imageNsfwOverrides.empty())
        return;
    m_maps.imageNsfwOverrides.clear();
    Q_EMIT changed();
}

} // namespace glimmora
