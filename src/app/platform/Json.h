#pragma once

#include <nlohmann/json.hpp>
#include <QByteArray>
#include <QString>

namespace glimmora {

using Json = nlohmann::ordered_json;

inline std::string toStd(const QString& s)
{
    return s.toStdString();
}

inline QString toQ(const std::string& s)
{
    return QString::fromStdString(s);
}

// Deeper than anything we read or write; a deeper text is refused before it can exhaust the stack.
inline constexpr int kMaxJsonDepth = 64;

// Whether arrays and objects nest deeper than limit, counted outside strings.
[[nodiscard]] bool jsonNestsDeeperThan(const QByteArray& bytes, int limit);

// Parses without throwing; a discarded value means the text was not JSON (or nested too deep).
inline Json parseJson(const QByteArray& bytes)
{
    if (jsonNestsDeeperThan(bytes, kMaxJsonDepth))
        return Json(Json::value_t::discarded);
    return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

// Compact form, as stored in the preferences; invalid UTF-8 is replaced rather than thrown on.
inline QString dumpCompact(const Json& j)
{
    return toQ(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace glimmora
