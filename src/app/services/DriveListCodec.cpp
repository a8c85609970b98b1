/*
 * Decodes Drive's JSON answers into file records and failed answers into error text. It is lenient
 * about members, so one that is missing or of the wrong type leaves its field empty, but strict
 * about the list body, which must be an object.
 */
#include "DriveListCodec.h"

#include "AccountCodec.h"

namespace glimmora {

namespace {

std::optional<QString> stringMember(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return toQ(it->get<std::string>());
}

// Drive sends int64 values as JSON strings.
std::optional<qint64> int64Member(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    // A string counts when the whole of it is a number: "12345" gives 12345, while "12x" gives
    // nothing.
    if (it->is_string()) {
        bool ok = false;
        const qint64 value = toQ(it->get<std::string>()).toLongLong(&ok);
        if (ok)
            return value;
    }
    return std::nullopt;
}

} // namespace

DriveFile driveFileFromJson(const Json& object)
{
    DriveFile file;
    if (!object.is_object())
        return file;
    file.id = stringMember(object, "id");
    file.name = stringMember(object, "name");
    file.mimeType = stringMember(object, "mimeType");
    file.size = int64Member(object, "size");
    file.version = int64Member(object, "version");
    return file;
}

Result<DriveFileList> driveFileListFromJson(const QByteArray& body)
{
    const Json json = parseJson(body);
    if (!json.is_object())
        return Result<DriveFileList>::failed(QStringLiteral("Drive answer is not a JSON object"));

    DriveFileList list;
    // An answer without a "files" array is a success with an empty list. An entry that is not an
    // object still takes its place, as a record with no fields set.
    if (const auto files = json.find("files"); files != json.end() && files->is_array()) {
        list.files.reserve(qsizetype(files->size()));
        for (const Json& file : *files)
            list.files.append(driveFileFromJson(file));
    }
    list.nextPageToken = stringMember(json, "nextPageToken");
    return list;
}

QString driveErrorText(const HttpResponse& response)
{
    if (!response.transportError.isEmpty())
        return response.transportError;
    const Json json = parseJson(response.body);
    if (json.is_object() && json.contains("error") && json["error"].is_object()) {
        const Json& error = json["error"];
        // Status 404 with the message "File not found" gives "Drive API error 404: File not
        // found". The message is filled in last, so a "%1" inside it stays as it is.
        if (error.contains("message") && error["message"].is_string())
            return QStringLiteral("Drive API error %1: %2")
                .arg(response.status)
                .arg(toQ(error["message"].get<std::string>()));
    }
    return QStringLiteral("Drive API error %1").arg(response.status);
}

} // namespace glimmora
