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

// Every map hashes keys alike, so a key is hashed once for all the lookups of its merge.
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

namespace {

// One pass over each side's records; a remote key the local side also holds was settled in the local pass.
// The base is looked at only where the two sides disagree, which is rare. Each map is merged by itself, so
// the maps can be merged side by side.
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
        OrderedMap<qint64> merged;
        merged.reserve(m_local.imageRatings.size());
        for (const bool fromLocal : {true, false}) {
            const SharedParts& side = fromLocal ? m_local : m_remote;
            for (const auto& [key, rating] : side.imageRatings) {
                const std::size_t hash = m_hashOf(key);
                if (!fromLocal && m_local.imageRatings.count(key, hash))
                    continue;
                const auto ban = side.bannedImages.find(key, hash);
                const Verdict own
                    = ban == side.bannedImages.end() ? Verdict {rating, nullptr} : Verdict {0, &ban->second};
                if (const Verdict v = settle(fromLocal, own, key, hash); v.rating > 0 && !v.banName)
                    merged.insert({key, v.rating});
            }
        }
        return merged;
    }

    [[nodiscard]] OrderedMap<QString> bans() const
    {
        OrderedMap<QString> merged;
        merged.reserve(m_local.bannedImages.size());
        for (const bool fromLocal : {true, false}) {
            const SharedParts& side = fromLocal ? m_local : m_remote;
            for (const auto& [key, name] : side.bannedImages) {
                const std::size_t hash = m_hashOf(key);
                if (!fromLocal && m_local.bannedImages.count(key, hash))
                    continue;
                if (const Verdict v = settle(fromLocal, Verdict {0, &name}, key, hash); v.banName)
                    merged.insert({key, *v.banName});
            }
        }
        return merged;
    }

    [[nodiscard]] OrderedMap<bool> overrides() const
    {
        OrderedMap<bool> merged;
        merged.reserve(m_local.imageNsfwOverrides.size());
        for (const bool fromLocal : {true, false}) {
            const SharedParts& side = fromLocal ? m_local : m_remote;
            const SharedParts& other = fromLocal ? m_remote : m_local;
            for (const auto& [key, nsfw] : side.imageNsfwOverrides) {
                const std::size_t hash = m_hashOf(key);
                if (!fromLocal && m_local.imageNsfwOverrides.count(key, hash))
                    continue;
                const std::optional<bool> own = nsfw;
                const std::optional<bool> theirs = overrideOf(other, key, hash);
                std::optional<bool> v = own;
                if (own != theirs) {
                    const std::optional<bool> before = overrideOf(m_base, key, hash);
                    v = fromLocal ? choose(before, own, theirs, m_remoteIsLater)
                                  : choose(before, theirs, own, m_remoteIsLater);
                }
                if (v)
                    merged.insert({key, *v});
            }
        }
        return merged;
    }

private:
    Verdict settle(bool fromLocal, const Verdict& own, const QString& key, std::size_t hash) const
    {
        const Verdict other = verdictOf(fromLocal ? m_remote : m_local, key, hash);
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
    // Every map hashes keys alike.
    const OrderedMap<qint64>::hasher m_hashOf {};
};

} // namespace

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
