/*
 * Translates the Picker's answers into results and plain structs; it sends nothing and keeps no
 * state. pickerSessionAnswer() sorts a response into failure, refusal or JSON object, and
 * pickerSessionStatus() reads such an object for polling. pickedPageFromJson() does the parsing
 * itself, from a bare body. A body that is not an object is a failure, while a missing or wrongly
 * typed member is merely left out.
 */
#include "PickerCodec.h"

#include "AccountCodec.h"
#include "CacheFiles.h"
#include "IsoDateTime.h"
#include "platform/DebugLog.h"

namespace glimmora {

Result<std::optional<Json>> pickerSessionAnswer(const HttpResponse& response, const QString& prefix)
{
    using R = Result<std::optional<Json>>;
    if (!response.transportError.isEmpty())
        return R::failed(response.transportError);
    if (response.status < 200 || response.status > 299) {
        debugLog(QStringLiteral("%1: %2 - %3")
                     .arg(prefix)
                     .arg(response.status)
                     .arg(QString::fromUtf8(response.body)));
        // A refusal is a successful Result holding no object, so callers must test the inner
        // optional as well as ok().
        return std::optional<Json>();
    }
    Json json = parseJson(response.body);
    if (!json.is_object())
        return R::failed(QStringLiteral("The Picker session answer is not a JSON object"));
    return std::optional<Json>(std::move(json));
}

namespace {

// A protobuf Duration in JSON: decimal seconds followed by "s" ("5s", "0.250s"); none otherwise.
std::optional<qint64> durationMs(const Json& session, const char* config, const char* member)
{
    const auto pollingConfig = session.find(config);
    if (pollingConfig == session.end() || !pollingConfig->is_object())
        return std::nullopt;
    const auto value = pollingConfig->find(member);
    if (value == pollingConfig->end() || !value->is_string())
        return std::nullopt;
    QString text = toQ(value->get<std::string>());
    if (!text.endsWith(u's'))
        return std::nullopt;
    // "0.250s" becomes "0.250" and ends as 250 ms; "5" was already turned away for lacking the
    // "s", and "-1s" fails the range check below. The one-year cap keeps the product at
    // 31,536,000,000 or less, well within qint64.
    text.chop(1);
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // NaN fails this too: Qt reads "nan" as a number, and NaN cast to an integer is undefined.
    if (!ok || !(seconds >= 0 && seconds <= 86400.0 * 365))
        return std::nullopt;
    return qint64(seconds * 1000.0);
}

QString textMember(const Json& object, const char* member)
{
    const auto value = object.find(member);
    return value != object.end() && value->is_string() ? toQ(value->get<std::string>()) : QString();
}

} // namespace

PickerSessionStatus pickerSessionStatus(const Json& session)
{
    PickerSessionStatus status;
    if (!session.is_object())
        return status;
    const auto set = session.find("mediaItemsSet");
    // The type is tested before get<bool>(), which throws on a mismatch; the text "true" therefore
    // counts as not set.
    status.mediaItemsSet = set != session.end() && set->is_boolean() && set->get<bool>();
    if (const auto expire = parseIsoDateTime(textMember(session, "expireTime")))
        status.expireTimeMs = expire->value.toMSecsSinceEpoch();
    status.timeoutMs = durationMs(session, "pollingConfig", "timeoutIn");
    status.pollIntervalMs = durationMs(session, "pollingConfig", "pollInterval");
    return status;
}

Result<PickedPage> pickedPageFromJson(const QByteArray& body)
{
    const Json json = parseJson(body);
    if (!json.is_object())
        return Result<PickedPage>::failed(QStringLiteral("The media items answer is not a JSON object"));
    PickedPage page;
    // A page without the list is a valid empty page, not a failure.
    if (const auto list = json.find("mediaItems"); list != json.end() && list->is_array()) {
        for (const Json& object : *list)
            page.items.append(PhotoMediaItem::fromJson(object));
    }
    if (const auto token = json.find("nextPageToken"); token != json.end() && token->is_string())
        page.nextPageToken = toQ(token->get<std::string>());
    return page;
}

QString pickedPhotoFileName(const PhotoMediaItem& item)
{
    return cacheFileName(item.id, item.filename);
}

} // namespace glimmora
