#pragma once

#include "models/PhotoMediaItem.h"
#include "platform/Json.h"
#include "ServiceResult.h"

#include <optional>
#include <QList>
#include <QString>

namespace glimmora {

struct HttpResponse;

// One page of a session's media items.
struct PickedPage
{
    QList<PhotoMediaItem> items;
    std::optional<QString> nextPageToken;
};

// What a session answer tells about polling it; what is absent or unusable stays empty.
struct PickerSessionStatus
{
    bool mediaItemsSet = false;
    std::optional<qint64> expireTimeMs; // since the epoch
    std::optional<qint64> timeoutMs;
    std::optional<qint64> pollIntervalMs;
};

// A session answer: the object, none when Google refused (logged with prefix), or the failure.
[[nodiscard]] Result<std::optional<Json>> pickerSessionAnswer(
    const HttpResponse& response, const QString& prefix);
[[nodiscard]] PickerSessionStatus pickerSessionStatus(const Json& session);
// A media items answer's body; fails when it is not a JSON object.
[[nodiscard]] Result<PickedPage> pickedPageFromJson(const QByteArray& body);

// The name a picked photo's file has in the cache folder.
[[nodiscard]] QString pickedPhotoFileName(const PhotoMediaItem& item);

} // namespace glimmora
