#pragma once

#include "models/DriveFile.h"
#include "platform/Json.h"
#include "ServiceResult.h"

#include <optional>
#include <QList>
#include <QString>

namespace glimmora {

struct HttpResponse;

struct DriveFileList
{
    QList<DriveFile> files;
    std::optional<QString> nextPageToken;
};

// A Drive file resource; members of another type than expected count as absent.
[[nodiscard]] DriveFile driveFileFromJson(const Json& object);
// A files list answer's body; fails when it is not a JSON object.
[[nodiscard]] Result<DriveFileList> driveFileListFromJson(const QByteArray& body);
// "Drive API error {status}: {message}" from Google's error shape, or the transport error.
[[nodiscard]] QString driveErrorText(const HttpResponse& response);

} // namespace glimmora
