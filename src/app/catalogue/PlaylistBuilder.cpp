/*
 * Turns gathered pictures into a playing list in separate steps: merging drops later items with a
 * key already seen, filtering applies curation and settings and repeats entries by weight, and
 * shuffling reorders in place. Repeated entries point at one item.
 */
#include "PlaylistBuilder.h"

#include "services/SettingsService.h"

namespace glimmora {

Playlist PlaylistBuilder::mergeByKey(Playlist gathered)
{
    Playlist merged;
    merged.reserve(gathered.size());
    // Open addressing over positions in `merged`, probed by key hash and compared by key parts: a set of
    // every full key would cost more than the list itself.
    size_t capacity = 16;
    // At least twice as many slots as items, so a probe always meets a free slot and ends. A power
    // of two lets the mask wrap the index: ten items give 32 slots.
    while (capacity < gathered.size() * 2)
        capacity *= 2;
    const size_t mask = capacity - 1;
    std::vector<size_t> slots(capacity, 0); // a position + 1; 0 is free
    for (ImageItemPtr& item : gathered) {
        size_t slot = item->keyHash() & mask;
        bool seen = false;
        for (; slots[slot] != 0; slot = (slot + 1) & mask) {
            if (merged[slots[slot] - 1]->sameKey(*item)) {
                seen = true;
                break;
            }
        }
        if (seen)
            continue;
        merged.push_back(std::move(item));
        slots[slot] = merged.size();
    }
    return merged;
}

Playlist PlaylistBuilder::filter(const Playlist& all, const SettingsService& settings)
{
    Playlist list;
    list.reserve(all.size());
    for (const ImageItemPtr& item : all) {
        const QString key = item->uniqueKey();
        if (settings.curation().isBanned(key))
            continue;
        const bool nsfw = settings.curation().isItemNsfw(key, item->sourceIsNsfw);
        item->isNsfw = nsfw;
        if (settings.safeModeOnly() && nsfw)
            continue;
        const qint64 rating = settings.curation().getRating(key);
        if (settings.favoritesOnly() && rating <= 0)
            continue;
        list.insert(list.end(), size_t(weightOf(rating)), item);
    }
    return list;
}

void PlaylistBuilder::shuffle(Playlist& list, std::mt19937_64& random)
{
    // Position i - 1 swaps with a pick from 0 to i - 1, itself included, which keeps all orders
    // equally likely. Lists of zero or one entry skip the loop.
    for (size_t i = list.size(); i > 1; --i) {
        std::uniform_int_distribution<size_t> pick(0, i - 1);
        std::swap(list[i - 1], list[pick(random)]);
    }
}

} // namespace glimmora
