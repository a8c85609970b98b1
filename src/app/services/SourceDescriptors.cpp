/*
 * Turns the source descriptors into JSON objects and reads them back. Reading goes through a
 * Reader that keeps the first error and answers later reads with fallbacks, so a fromJson can ask
 * for its members one after the other and check ok() once at the end. Members it does not ask for
 * are ignored.
 */
#include "SourceDescriptors.h"

namespace glimmora {

namespace {

// Reads one member by the descriptor rules: missing or null gives the fallback (or an error when there is
// none); any other JSON type than the one asked for is an error.
class Reader
{
public:
    Reader(const Json& j, QString* error)
        : m_j(j)
        , m_error(error)
    {
        // After this failure member() returns null, so a value that is not an object is never
        // searched.
        if (!j.is_object())
            fail(QStringLiteral("not a JSON object"));
    }

    [[nodiscard]] bool ok() const { return m_ok; }

    const Json* member(const char* key)
    {
        if (!m_ok)
            return nullptr;
        const auto it = m_j.find(key);
        if (it == m_j.end() || it->is_null())
            return nullptr;
        // Points into the JSON the Reader was given, so that must outlive the pointer.
        return &*it;
    }

    // An empty optional as fallback makes the member required, while QString() makes it optional
    // with an empty default. An empty string in the JSON counts as present.
    QString string(const char* key, std::optional<QString> fallback)
    {
        const Json* v = member(key);
        if (!v) {
            if (!fallback)
                fail(QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
            return fallback.value_or(QString());
        }
        if (!v->is_string())
            return wrongType(key, "a string"), QString();
        return toQ(v->get<std::string>());
    }

    bool boolean(const char* key, bool fallback)
    {
        const Json* v = member(key);
        if (!v)
            return fallback;
        if (!v->is_boolean())
            return wrongType(key, "a boolean"), fallback;
        return v->get<bool>();
    }

    // Only JSON integers pass: 3 is taken, while 3.0 is parsed as a floating-point number and
    // refused.
    qint64 integer(const char* key, qint64 fallback)
    {
        const Json* v = member(key);
        if (!v)
            return fallback;
        if (!v->is_number_integer())
            return wrongType(key, "an integer"), fallback;
        return v->get<std::int64_t>();
    }

    void wrongType(const char* key, const char* expected)
    {
        fail(QStringLiteral("\"%1\" is not %2").arg(QLatin1String(key), QLatin1String(expected)));
    }

    void fail(const QString& message)
    {
        // Only the first failure writes its message. Later ones may be mere consequences, such as
        // a required member reported missing because member() has stopped answering.
        if (m_ok && m_error)
            *m_error = message;
        m_ok = false;
    }

private:
    const Json& m_j;
    QString* m_error;
    bool m_ok = true;
};

} // namespace

Json LocalFolderInfo::toJson() const
{
    return Json {{"path", toStd(path)}, {"isNsfw", isNsfw}};
}

// The path is required and isNsfw is not: {"path": "/a"} gives a folder with isNsfw false, while
// {"path": 5} gives nothing and the error "path" is not a string.
std::optional<LocalFolderInfo> LocalFolderInfo::fromJson(const Json& j, QString* error)
{
    Reader r(j, error);
    LocalFolderInfo info;
    info.path = r.string("path", std::nullopt);
    info.isNsfw = r.boolean("isNsfw", false);
    return r.ok() ? std::optional(info) : std::nullopt;
}

Json DriveFolderInfo::toJson() const
{
    return Json {{"id", toStd(id)}, {"name", toStd(name)}, {"isNsfw", isNsfw}};
}

std::optional<DriveFolderInfo> DriveFolderInfo::fromJson(const Json& j, QString* error)
{
    Reader r(j, error);
    DriveFolderInfo info;
    info.id = r.string("id", std::nullopt);
    info.name = r.string("name", std::nullopt);
    info.isNsfw = r.boolean("isNsfw", false);
    return r.ok() ? std::optional(info) : std::nullopt;
}

GooglePhotosGroup::GooglePhotosGroup(QString id, bool isNsfw, QString name, QString sessionId,
    qint64 itemCount, bool isEnabled, std::optional<IsoDateTime> createdAt)
    : id(std::move(id))
    , name(std::move(name))
    , sessionId(std::move(sessionId))
    , itemCount(itemCount)
    , isEnabled(isEnabled)
    , isNsfw(isNsfw)
    , createdAt(createdAt.value_or(IsoDateTime::nowLocal()))
{ }

Json GooglePhotosGroup::toJson() const
{
    return Json {{"id", toStd(id)}, {"name", toStd(name)}, {"sessionId", toStd(sessionId)},
        {"itemCount", itemCount}, {"isEnabled", isEnabled}, {"isNsfw", isNsfw},
        {"createdAt", toStd(formatIsoDateTime(createdAt))}};
}

std::optional<GooglePhotosGroup> GooglePhotosGroup::fromJson(const Json& j, QString* error)
{
    Reader r(j, error);
    // Each member has a fallback, so even an empty object reads as a group, with the current
    // microseconds as its id.
    const QString id = r.string("id", QString::number(currentMicrosecondsSinceEpoch()));
    const QString name = r.string("name", QStringLiteral("Google Fotók csoport"));
    const QString sessionId = r.string("sessionId", QString());
    const qint64 itemCount = r.integer("itemCount", 0);
    const bool isEnabled = r.boolean("isEnabled", true);
    const bool isNsfw = r.boolean("isNsfw", false);
    std::optional<IsoDateTime> createdAt;
    // An unparsable text leaves createdAt empty and the constructor fills in the current local
    // time; a value that is not a string fails the whole group.
    if (const Json* v = r.member("createdAt")) {
        if (v->is_string())
            createdAt = parseIsoDateTime(toQ(v->get<std::string>())); // unparsable: now
        else
            r.wrongType("createdAt", "a string");
    }
    if (!r.ok())
        return std::nullopt;
    return GooglePhotosGroup(id, isNsfw, name, sessionId, itemCount, isEnabled, createdAt);
}

} // namespace glimmora
