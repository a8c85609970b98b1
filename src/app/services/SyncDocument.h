#pragma once

#include "SyncMerge.h"

#include <optional>
#include <QByteArray>

namespace glimmora {

// The shared parts as one document on Drive:
//   {"format": "glimmora-sync-1", "savedAt": "<ISO 8601 UTC>", "machineId": "<uuid>",
//    "selectedFolders": [...], "photosGroups": [...],
//    "imageRatings": {...}, "bannedImages": {...}, "imageNsfwOverrides": {...}}
// savedAt is in UTC, unlike the configuration document's local time: machines in other zones compare it.
struct SyncDocument
{
    SharedParts parts;
    SyncStamp stamp; // savedAt and machineId
};

inline constexpr char kSyncDocumentFormat[] = "glimmora-sync-1";

// Compact UTF-8 JSON, written in one pass however many records the maps hold.
[[nodiscard]] QByteArray syncDocumentText(const SyncDocument& document);
// Nothing, with the reason, for a text that is not such a document (damaged, or some other file): every
// member must be there with its form.
[[nodiscard]] std::optional<SyncDocument> syncDocumentFromText(
    const QByteArray& text, QString* error = nullptr);

} // namespace glimmora
