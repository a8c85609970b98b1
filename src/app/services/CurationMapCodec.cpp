#include "CurationMapCodec.h"

#include <functional>
#include <limits>

namespace glimmora {

namespace {

// Hands each member of a flat JSON object to onMember, in order, without building the object. Stops at
// anything else: `nested` tells a member whose value is itself an object or array.
class FlatObjectReader : public nlohmann::json_sax<Json>
{
public:
    explicit FlatObjectReader(std::function<bool(const std::string&, const Json&)> onMember)
        : m_onMember(std::move(onMember))
    { }

    bool nested = false;

    bool null() override { return member(Json(nullptr)); }
    bool boolean(bool value) override { return member(Json(value)); }
    bool number_integer(number_integer_t value) override { return member(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return member(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return member(Json(value)); }
    bool string(string_t& value) override { return member(Json(std::move(value))); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override
    {
        if (m_inObject) {
            nested = true;
            return false;
        }
        m_inObject = true;
        return true;
    }
    bool key(string_t& key) override
    {
        m_key = std::move(key);
        return true;
    }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override
    {
        nested = m_inObject;
        return false;
    }
    bool end_array() override { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    bool member(const Json& value) { return m_inObject && m_onMember(m_key, value); }

    std::function<bool(const std::string&, const Json&)> m_onMember;
    std::string m_key;
    bool m_inObject = false;
};

template<class V> using ValueReader = std::optional<V> (*)(const Json&);

template<class V> std::optional<OrderedMap<V>> mapFromText(const QByteArray& text, ValueReader<V> readValue)
{
    OrderedMap<V> map;
    FlatObjectReader reader([&](const std::string& key, const Json& value) {
        auto v = readValue(value);
        if (v)
            map.insert_or_assign(toQ(key), std::move(*v));
        return v.has_value();
    });
    if (Json::sax_parse(text.constBegin(), text.constEnd(), &reader, nlohmann::detail::input_format_t::json))
        return map;
    if (!reader.nested)
        return std::nullopt;

    // Nested values only ever occur in hand-edited bans; the slow general path is fine for them.
    const Json j = parseJson(text);
    if (!j.is_object())
        return std::nullopt;
    map.clear();
    for (const auto& [key, value] : j.items()) {
        auto v = readValue(value);
        if (!v)
            return std::nullopt;
        map.insert_or_assign(toQ(key), std::move(*v));
    }
    return map;
}

std::optional<qint64> rating(const Json& j)
{
    if (j.is_number_unsigned() && j.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    if (!j.is_number_integer())
        return std::nullopt;
    return qint64(j.get<std::int64_t>());
}

std::optional<QString> banName(const Json& j)
{
    return j.is_string() ? toQ(j.get<std::string>()) : dumpCompact(j);
}

std::optional<bool> override(const Json& j)
{
    if (!j.is_boolean())
        return std::nullopt;
    return j.get<bool>();
}

template<class V> QByteArray writeMap(const OrderedMap<V>& map)
{
    std::string out;
    out.reserve(map.size() * 48 + 2);
    out += '{';
    for (const auto& [key, value] : map) {
        if (out.size() > 1)
            out += ',';
        out += Json(toStd(key)).dump(-1, ' ', false, Json::error_handler_t::replace);
        out += ':';
        if constexpr (std::is_same_v<V, QString>)
            out += Json(toStd(value)).dump(-1, ' ', false, Json::error_handler_t::replace);
        else
            out += Json(value).dump();
    }
    out += '}';
    return QByteArray::fromStdString(out);
}

} // namespace

std::optional<OrderedMap<qint64>> ratingsFromText(const QByteArray& text)
{
    return mapFromText<qint64>(text, rating);
}

std::optional<OrderedMap<QString>> bansFromText(const QByteArray& text)
{
    return mapFromText<QString>(text, banName);
}

std::optional<OrderedMap<bool>> overridesFromText(const QByteArray& text)
{
    return mapFromText<bool>(text, override);
}

QByteArray mapToText(const OrderedMap<qint64>& map)
{
    return writeMap(map);
}

QByteArray mapToText(const OrderedMap<QString>& map)
{
    return writeMap(map);
}

QByteArray mapToText(const OrderedMap<bool>& map)
{
    return writeMap(map);
}

} // namespace glimmora
