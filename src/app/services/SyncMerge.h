#pragma once

#include "SettingsValues.h"

#include <QString>

namespace glimmora {

// What follows the viewer from machine to machine: the curation maps, the chosen Drive folders and the
// Photos groups. Local folders, timings, zoom and overlays stay with each machine.
struct SharedParts
{
    OrderedMap<qint64> imageRatings;
    OrderedMap<QString> bannedImages;
    OrderedMap<bool> imageNsfwOverrides;
    std::vector<DriveFolderInfo> selectedFolders;
    std::vector<GooglePhotosGroup> photosGroups;
};

[[nodiscard]] SharedParts sharedPartsOf(const SettingsValues& values);
void putSharedParts(SettingsValues& values, SharedParts parts);
// The same records on both sides, in whatever order.
[[nodiscard]] bool sameContent(const SharedParts& a, const SharedParts& b);
// Whether the Drive folders or Photos groups differ (the playlist then needs a new gathering).
[[nodiscard]] bool sameSources(const SharedParts& a, const SharedParts& b);

// When one side of a merge was changed, and on which machine: what settles a key changed on both sides.
struct SyncStamp
{
    qint64 msecsSinceEpoch = 0;
    QString machineId;
};
// Later time first, then the greater machine id, so that both machines pick the same side.
[[nodiscard]] bool isLater(const SyncStamp& a, const SyncStamp& b);

// Three-way merge against the last synced copy (base). A key changed on one side only takes that side's
// state; changed on both to different states, the later side's. A removal (unlike, unban, a folder taken
// away) is a change like any other. A picture's rating and ban are one state, so a like on one machine and a
// ban on the other never leave both. Order: the local records first, then those new from the remote.
[[nodiscard]] SharedParts mergeSharedParts(const SharedParts& base, const SharedParts& local,
    const SyncStamp& localStamp, const SharedParts& remote, const SyncStamp& remoteStamp);

} // namespace glimmora
