/*
 * Writes a SyncDocument as JSON text and reads it back. Writing joins the members in a fixed
 * order, with the lists going through Json values and the maps through mapToText. Reading lets
 * readDocumentText separate the curation maps from the other members, checks each part in turn and
 * assembles the result only when all have passed, so the caller gets a whole document or nothing.
 */
#include "SyncDocument.h"

#include "IsoDateTime.h"

namespace glimmora {

namespace {

template<class T> QByteArray listText(const std::vector<T>& list)
{
    Json array = Json::array();
    for (const T& entry : list)
        array.push_back(entry.toJson());
    // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
    return QByteArray::fromStdString(array.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The result carries its own quotes and escapes, so it can be appended as it is: a"b becomes
// "a\"b".
QByteArray jsonString(const QString& text)
{
    return QByteArray::fromStdString(Json(toStd(text)).dump(-1, ' ', false, Json::error_handler_t::replace));
}

// One unreadable entry refuses the whole list, because leaving it out would look to the merge like
// a removal. An empty array is a valid, empty list.
template<class T> std::optional<std::vector<T>> listFrom(const Json& members, const char* key, QString& error)
{
    const auto it = members.find(key);
    if (it == members.end() || !it->is_array()) {
        error = QStringLiteral("member \"%1\" is not an array").arg(QLatin1String(key));
        return std::nullopt;
    }
    std::vector<T> list;
    list.reserve(it->size());
    for (const Json& entry : *it) {
        QString why;
        auto read = T::fromJson(entry, &why);
        if (!read) {
            error = QStringLiteral("an entry of \"%1\": %2").arg(QLatin1String(key), why);
            return std::nullopt;
        }
        list.push_back(std::move(*read));
    }
    return list;
}

std::optional<QString> stringFrom(const Json& members, const char* key)
{
    const auto it = members.find(key);
    if (it == members.end() || !it->is_string())
        return std::nullopt;
    return toQ(it->get<std::string>());
}

} // namespace

QByteArray syncDocumentText(const SyncDocument& document)
{
    // Built in UTC because syncDocumentFromText refuses any other savedAt.
    const IsoDateTime savedAt {QDateTime::fromMSecsSinceEpoch(document.stamp.msecsSinceEpoch, Qt::UTC), 0};
    QByteArray text;
    text += "{\"format\":" + jsonString(QString::fromLatin1(kSyncDocumentFormat));
    text += ",\"savedAt\":" + jsonString(formatIsoDateTime(savedAt));
    text += ",\"machineId\":" + jsonString(document.stamp.machineId);
    text += ",\"selectedFolders\":" + listText(document.parts.selectedFolders);
    text += ",\"photosGroups\":" + listText(document.parts.photosGroups);
    text += ",\"imageRatings\":" + mapToText(document.parts.imageRatings);
    text += ",\"bannedImages\":" + mapToText(document.parts.bannedImages);
    text += ",\"imageNsfwOverrides\":" + mapToText(document.parts.imageNsfwOverrides);
    text += "}\n";
    return text;
}

std::optional<SyncDocument> syncDocumentFromText(const QByteArray& text, QString* error)
{
    QString why;
    const auto fail = [&](const QString& reason) -> std::optional<SyncDocument> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    auto read = readDocumentText(text, &why);
    if (!read)
        return fail(why);
    const Json& members = read->members;
    // An empty optional is unequal to any string, so a missing format, or one that is not a
    // string, is refused here too.
    if (stringFrom(members, "format") != QString::fromLatin1(kSyncDocumentFormat))
        return fail(QStringLiteral("not a sync document"));
    const auto savedAtText = stringFrom(members, "savedAt");
    const auto savedAt = savedAtText ? parseIsoDateTime(*savedAtText) : std::nullopt;
    // A time without zone could be any machine's local time, so it cannot order changes.
    if (!savedAt || !savedAt->isUtc())
        return fail(QStringLiteral("member \"savedAt\" is not a UTC date-time"));
    const auto machineId = stringFrom(members, "machineId");
    if (!machineId)
        return fail(QStringLiteral("member \"machineId\" is not a string"));
    // A map is set only when its member was a JSON object. Taking an absent one as empty would
    // look to the merge as if all its records had been removed.
    if (!read->imageRatings || !read->bannedImages || !read->imageNsfwOverrides)
        return fail(QStringLiteral("a curation map is missing or not an object"));
    auto folders = listFrom<DriveFolderInfo>(members, "selectedFolders", why);
    if (!folders)
        return fail(why);
    auto groups = listFrom<GooglePhotosGroup>(members, "photosGroups", why);
    if (!groups)
        return fail(why);

    // Nothing can fail from here on, so the parts can be moved out of what was read.
    SyncDocument document;
    document.parts.imageRatings = std::move(*read->imageRatings);
    document.parts.bannedImages = std::move(*read->bannedImages);
    document.parts.imageNsfwOverrides = std::move(*read->imageNsfwOverrides);
    document.parts.selectedFolders = std::move(*folders);
    document.parts.photosGroups = std::move(*groups);
    // The time goes back to milliseconds since the epoch, which isLater compares first, with the
    // machine id deciding a tie.
    document.stamp = SyncStamp {savedAt->value.toMSecsSinceEpoch(), *machineId};
    return document;
}

} // namespace glimmora
