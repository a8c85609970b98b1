#pragma once

#include "models/ImageItem.h"

#include <random>
#include <vector>

namespace glimmora {

class SettingsService;

using Playlist = std::vector<ImageItemPtr>;

// The pure steps from gathered pictures to the weighted, shuffled playlist.
struct PlaylistBuilder
{
    // Of several items with the same unique key the first one gathered wins; order is kept.
    [[nodiscard]] static Playlist mergeByKey(Playlist gathered);

    // How many times a picture stands in the playlist: 6 for a strong like, 3 for a like, else 1.
    [[nodiscard]] static int weightOf(qint64 rating) { return rating == 2 ? 6 : rating == 1 ? 3 : 1; }

    // Drops banned pictures, refreshes every other item's isNsfw from the overrides, applies safe mode and
    // favourites-only, and repeats each picture by its weight. Not shuffled.
    [[nodiscard]] static Playlist filter(const Playlist& all, const SettingsService& settings);

    // Fisher-Yates.
    static void shuffle(Playlist& list, std::mt19937_64& random);
};

} // namespace glimmora
