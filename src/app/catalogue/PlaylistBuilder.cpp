#include "PlaylistBuilder.h"

#include "services/SettingsService.h"

#include <QSet>

namespace glimmora {

Playlist PlaylistBuilder::mergeByKey(Playlist gathered)
{
    Playlist merged;
    merged.reserve(gathered.size());
    QSet<QString> seen;
    seen.reserve(qsizetype(gathered.size()));
    for (ImageItemPtr& item : gathered) {
        const qsizetype before = seen.size();
        seen.insert(item->uniqueKey());
        if (seen.size() != before)
            merged.push_back(std::move(item));
    }
    return merged;
}

Playlist PlaylistBuilder::filter(const Playlist& all, const SettingsService& settings)
{
    Playlist list;
    list.reserve(all.size());
    for (const ImageItemPtr& item : all) {
        const QString key = item->uniqueKey();
        if (settings.bannedImages.find(key) != settings.bannedImages.end())
            continue;
        const bool nsfw = settings.isItemNsfw(key, item->sourceIsNsfw);
        item->isNsfw = nsfw;
        if (settings.safeModeOnly && nsfw)
            continue;
        const qint64 rating = settings.getRating(key);
        if (settings.favoritesOnly && rating <= 0)
            continue;
        list.insert(list.end(), size_t(weightOf(rating)), item);
    }
    return list;
}

void PlaylistBuilder::shuffle(Playlist& list, std::mt19937_64& random)
{
    for (size_t i = list.size(); i > 1; --i) {
        std::uniform_int_distribution<size_t> pick(0, i - 1);
        std::swap(list[i - 1], list[pick(random)]);
    }
}

} // namespace glimmora
