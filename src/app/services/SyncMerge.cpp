#include "SyncMerge.h"

#include <future>
#include <QHash>
#include <QSet>

namespace glimmora {

namespace {

// A picture's curation verdict: neutral, rated, or banned (with the name the ban list shows).
struct Verdict
{
    qint64 rating = 0;
    const QString* banName = nullptr;

    bool operator==(const Verdict& other) const
    {
        if (rating != other.rating)
            return false;
        if (!banName || !other.banName)
            return banName == other.banName;
        return *banName == *other.banName;
    }
};

Verdict verdictOf(const SharedParts& parts, const QString& key, std::size_t hash)
{
    if (const auto it = parts.bannedImages.find(key, hash); it != parts.bannedImages.end())
        return Verdict {0, &it->second};
    if (const auto it = parts.imageRatings.find(key, hash); it != parts.imageRatings.end())
        return Verdict {it->second, nullptr};
    return {};
}

std::optional<bool> overrideOf(const SharedParts& parts, const QString& key, std::size_t hash)
{
    const auto it = parts.imageNsfwOverrides.find(key, hash);
    return it == parts.imageNsfwOverrides.end() ? std::nullopt : std::optional<bool>(it->second);
}

template<class T> const T& choose(const T& base, const T& local, const T& remote, bool remoteIsLater)
{
    if (remote == base)
        return local;
    if (local == base || local == remote)
        return remote;
    return remoteIsLater ? remote : local;
}

// Entries of a source list by id; the first wins should a list hold an id twice.
template<class T> QHash<QString, const T*> firstById(const std::vector<T>& list)
{
    QHash<QString, const T*> index;
    index.reserve(qsizetype(list.size()));
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        index.insert(it->id, &*it);
    return index;
}

template<class T> bool sameEntry(const T* a, const T* b)
{
    if (!a || !b)
        return a == b;
    return *a == *b;
}

template<class T>
std::vector<T> mergeList(
    const std::vector<T>& base, const std::vector<T>& local, const std::vector<T>& remote, bool remoteIsLater)
{
    const auto b = firstById(base);
    const auto l = firstById(local);
    const auto r = firstById(remote);
    std::vector<T> merged;
    QSet<QString> placed;
    const auto place = [&](const QString& id) {
        if (placed.contains(id))
            return;
        placed.insert(id);
        const T* bv = b.value(id);
        const T* lv = l.value(id);
        const T* rv = r.value(id);
        const T* chosen = nullptr;
        if (sameEntry(rv, bv))
            chosen = lv;
        else if (sameEntry(lv, bv) || sameEntry(lv, rv))
            chosen = rv;
        else
            chosen = remoteIsLater ? rv : lv;
        if (chosen)
            merged.push_back(*chosen);
    };
    for (const T& entry : local)
        place(entry.id);
    for (const T& entry : remote)
        place(entry.id);
    return merged;
}

template<class V> bool sameMap(const OrderedMap<V>& a, const OrderedMap<V>& b)
{
    if (a.size() != b.size())
        return false;
    for (const auto& [key, value] : a) {
        const auto it = b.find(key);
        if (it == b.end() || !(it->second == value))
            return false;
    }
    return true;
}

template<class T> bool sameList(const std::vector<T>& a, const std::vector<T>& b)
{
    if (a.size() != b.size())
        return false;
    const auto index = firstById(b);
    for (const T& entry : a) {
        const T* other = index.value(entry.id);
        if (!other || !(*other == entry))
            return false;
    }
    // A list may name an id twice; both must name the same ids.
    return index.size() == firstById(a).size();
}

// One pass over the local records, then one over the remote records the local pass did not meet; the base
// is looked at only where the two sides disagree, which is rare. Each map is merged by itself, so the maps
// can be merged side by side.
class MapMerge
{
public:
    MapMerge(const SharedParts& base, const SharedParts& local, const SharedParts& remote, bool remoteIsLater)
        : m_base(base)
        , m_local(local)
        , m_remote(remote)
        , m_remoteIsLater(remoteIsLater)
    { }

    [[nodiscard]] OrderedMap<qint64> ratings() const
    {
        return mergeMap(m_local.imageRatings, m_remote.imageRatings,
            [this](bool fromLocal, const QString& key, std::size_t hash, const qint64& rating,
                const qint64* otherRating) -> std::optional<qint64> {
                const Verdict own = banOr(side(fromLocal), key, hash, &rating);
                const Verdict other = banOr(side(!fromLocal), key, hash, otherRating);
                const Verdict v = settle(fromLocal, own, other, key, hash);
                return v.rating > 0 && !v.banName ? std::optional(v.rating) : std::nullopt;
            });
    }

    [[nodiscard]] OrderedMap<QString> bans() const
    {
        return mergeMap(m_local.bannedImages, m_remote.bannedImages,
            [this](bool fromLocal, const QString& key, std::size_t hash, const QString& name,
                const QString* otherName) -> std::optional<QString> {
                const Verdict other
                    = otherName ? Verdict {0, otherName} : ratingOf(side(!fromLocal), key, hash);
                const Verdict v = settle(fromLocal, Verdict {0, &name}, other, key, hash);
                return v.banName ? std::optional(*v.banName) : std::nullopt;
            });
    }

    [[nodiscard]] OrderedMap<bool> overrides() const
    {
        return mergeMap(m_local.imageNsfwOverrides, m_remote.imageNsfwOverrides,
            [this](bool fromLocal, const QString& key, std::size_t hash, const bool& nsfw,
                const bool* otherNsfw) -> std::optional<bool> {
                const std::optional<bool> own = nsfw;
                const std::optional<bool> other = otherNsfw ? std::optional(*otherNsfw) : std::nullopt;
                if (own == other)
                    return own;
                const std::optional<bool> before = overrideOf(m_base, key, hash);
                return fromLocal ? choose(before, own, other, m_remoteIsLater)
                                 : choose(before, other, own, m_remoteIsLater);
            });
    }

private:
    // Walks one map: each local record with the remote side's value for its key (null: none), then each
    // remote record the local side does not hold (with null). `merge` gives the merged value, if any.
    template<class V, class Merge>
    OrderedMap<V> mergeMap(const OrderedMap<V>& mine, const OrderedMap<V>& theirs, const Merge& merge) const
    {
        OrderedMap<V> merged;
        merged.reserve(mine.size());
        std::vector<bool> met(theirs.size());
        for (const auto& [key, value] : mine) {
            const std::size_t hash = m_hashOf(key);
            const auto their = theirs.find(key, hash);
            const V* theirValue = nullptr;
            if (their != theirs.end()) {
                met[std::size_t(their - theirs.begin())] = true;
                theirValue = &their->second;
            }
            if (std::optional<V> v = merge(true, key, hash, value, theirValue))
                merged.insert({key, std::move(*v)});
        }
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            if (met[i])
                continue;
            const auto& [key, value] = *theirs.nth(i);
            if (std::optional<V> v = merge(false, key, m_hashOf(key), value, nullptr))
                merged.insert({key, std::move(*v)});
        }
        return merged;
    }

    [[nodiscard]] const SharedParts& side(bool local) const { return local ? m_local : m_remote; }

    // The verdict of a side whose rating of the picture is known already (null: none).
    static Verdict banOr(const SharedParts& parts, const QString& key, std::size_t hash, const qint64* rating)
    {
        if (const auto it = parts.bannedImages.find(key, hash); it != parts.bannedImages.end())
            return Verdict {0, &it->second};
        return Verdict {rating ? *rating : 0, nullptr};
    }

    // The verdict of a side known to hold no ban of the picture.
    static Verdict ratingOf(const SharedParts& parts, const QString& key, std::size_t hash)
    {
        const auto it = parts.imageRatings.find(key, hash);
        return Verdict {it == parts.imageRatings.end() ? 0 : it->second, nullptr};
    }

    Verdict settle(
        bool fromLocal, const Verdict& own, const Verdict& other, const QString& key, std::size_t hash) const
    {
        if (own == other)
            return own;
        const Verdict before = verdictOf(m_base, key, hash);
        return fromLocal ? choose(before, own, other, m_remoteIsLater)
                         : choose(before, other, own, m_remoteIsLater);
    }

    const SharedParts& m_base;
    const SharedParts& m_local;
    const SharedParts& m_remote;
    const bool m_remoteIsLater;
    // Every map hashes keys alike, so a key is hashed once for all the lookups of its merge.
    const OrderedMap<qint64>::hasher m_hashOf {};
};

} // namespace

SharedParts sharedPartsOf(const SettingsValues& values)
{
    return SharedParts {values.imageRatings, values.bannedImages, values.imageNsfwOverrides,
        values.selectedFolders, values.photosGroups};
}

void putSharedParts(SettingsValues& values, SharedParts parts)
{
    values.imageRatings = std::move(parts.imageRatings);
    values.bannedImages = std::move(parts.bannedImages);
    values.imageNsfwOverrides = std::move(parts.imageNsfwOverrides);
    values.selectedFolders = std::move(parts.selectedFolders);
    values.photosGroups = std::move(parts.photosGroups);
}

bool sameSources(const SharedParts& a, const SharedParts& b)
{
    return sameList(a.selectedFolders, b.selectedFolders) && sameList(a.photosGroups, b.photosGroups);
}

bool sameContent(const SharedParts& a, const SharedParts& b)
{
    return sameMap(a.imageRatings, b.imageRatings) && sameMap(a.bannedImages, b.bannedImages)
        && sameMap(a.imageNsfwOverrides, b.imageNsfwOverrides) && sameSources(a, b);
}

bool isLater(const SyncStamp& a, const SyncStamp& b)
{
    if (a.msecsSinceEpoch != b.msecsSinceEpoch)
        return a.msecsSinceEpoch > b.msecsSinceEpoch;
    return a.machineId > b.machineId;
}

SharedParts mergeSharedParts(const SharedParts& base, const SharedParts& local, const SyncStamp& localStamp,
    const SharedParts& remote, const SyncStamp& remoteStamp)
{
    const bool remoteIsLater = isLater(remoteStamp, localStamp);
    const MapMerge merge(base, local, remote, remoteIsLater);
    SharedParts merged;
    // The three maps side by side: each only reads what they share. Where no thread can be started, a map
    // is merged when its result is asked for.
    constexpr auto kSideBySide = std::launch::async | std::launch::deferred;
    std::future<OrderedMap<QString>> bans = std::async(kSideBySide, [&merge] { return merge.bans(); });
    std::future<OrderedMap<bool>> overrides = std::async(kSideBySide, [&merge] { return merge.overrides(); });
    merged.imageRatings = merge.ratings();
    merged.bannedImages = bans.get();
    merged.imageNsfwOverrides = overrides.get();
    merged.selectedFolders
        = mergeList(base.selectedFolders, local.selectedFolders, remote.selectedFolders, remoteIsLater);
    merged.photosGroups
        = mergeList(base.photosGroups, local.photosGroups, remote.photosGroups, remoteIsLater);
    return merged;
}

} // namespace glimmora
