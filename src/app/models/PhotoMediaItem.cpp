/*
 * Builds a PhotoMediaItem from a JSON object, reading each text member through one lenient helper,
 * so an absent or mistyped one costs only its own field.
 */
#include "PhotoMediaItem.h"

#include <QUuid>

namespace glimmora {

namespace {

std::optional<QString> stringMember(const Json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return toQ(it->get<std::string>());
}

} // namespace

PhotoMediaItem PhotoMediaItem::fromJson(const Json& object)
{
    PhotoMediaItem item;
    // Picker ids are URL-safe text, so a braced UUID cannot collide with one.
    item.id = stringMember(object, "id").value_or(QUuid::createUuid().toString(QUuid::WithBraces));
    item.createTime = stringMember(object, "createTime");
    // A missing mediaFile becomes a null value, which stringMember rejects as no object: filename
    // then stays "Photo" and the other two stay empty.
    const Json mediaFile = object.is_object() && object.contains("mediaFile") ? object["mediaFile"] : Json();
    if (const auto filename = stringMember(mediaFile, "filename"))
        item.filename = *filename;
    item.baseUrl = stringMember(mediaFile, "baseUrl");
    item.mimeType = stringMember(mediaFile, "mimeType");
    return item;
}

} // namespace glimmora
