#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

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

// Parses without throwing; a discarded value means the text was not JSON.
inline Json parseJson(const QByteArray& bytes)
{
    return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

// Compact form, as stored in the preferences; invalid UTF-8 is replaced rather than thrown on.
inline QString dumpCompact(const Json& j)
{
    return toQ(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace glimmora
