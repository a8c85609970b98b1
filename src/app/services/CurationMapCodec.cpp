/*
 * Converts the ratings, bans and overrides between stored JSON text and insertion-ordered maps.
 * For a read, the parser sends its events to an ObjectMemberReader, which passes each member of
 * the root object to the lambda in mapFromText; that lambda converts the value with the function
 * given for the map and stores it. A refused value travels back as false, stops the parse and
 * fails the whole read, so callers get a full map or nothing. Writing goes the other way,
 * appending one member after another to a string.
 */
#include "CurationMapCodec.h"

#include <functional>
#include <limits>

namespace glimmora {

namespace {

// Hands each member of a JSON object to onMember, in order, without building the object. A member whose
// value is itself an object or array (a hand-edited ban) is built on its own and handed over whole.
class ObjectMemberReader : public nlohmann::json_sax<Json>
{
public:
    explicit ObjectMemberReader(std::function<bool(const std::string&, const Json&)> onMember)
        : m_onMember(std::move(onMember))
    { }

    bool null() override { return m_nested ? m_nested->null() : member(Json(nullptr)); }
    bool boolean(bool value) override { return m_nested ? m_nested->boolean(value) : member(Json(value)); }
    bool number_integer(number_integer_t value) override
    {
        return m_nested ? m_nested->number_integer(value) : member(Json(value));
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        return m_nested ? m_nested->number_unsigned(value) : member(Json(value));
    }
    bool number_float(number_float_t value, const string_t& text) override
    {
        return m_nested ? m_nested->number_float(value, text) : member(Json(value));
    }
    bool string(string_t& value) override { return m_nested ? m_nested->string(value) : member(Json(value)); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t size) override
    {
        // The first object is the root, whose members are reported one by one; an object that
        // starts later belongs to a member value and goes to the nested builder.
        if (!m_inObject) {
            m_inObject = true;
            return true;
        }
        return startNested()->start_object(size);
    }
    bool key(string_t& key) override
    {
        if (m_nested)
            return m_nested->key(key);
        m_key = std::move(key);
        return true;
    }
    // With no nested builder active, the closing brace is the root's own and there is nothing left
    // to hand over.
    bool end_object() override { return !m_nested || endNested(m_nested->end_object()); }
    // An array as the root is refused, because m_inObject is still false then.
    bool start_array(std::size_t size) override { return m_inObject && startNested()->start_array(size); }
    bool end_array() override { return m_nested && endNested(m_nested->end_array()); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;

    bool member(const Json& value) { return m_inObject && m_onMember(m_key, value); }

    Dom* startNested()
    {
        // Depth counts the open containers of one member value. For {"a":{"b":[1]}} the inner
        // object raises it to 1 and creates the builder, the array raises it to 2, and the value
        // is handed over when the inner object's end brings it back to 0. The builder writes into
        // m_value by reference.
        if (m_depth++ == 0) {
            m_value = Json();
            m_nested.emplace(m_value, false);
        }
        return &*m_nested;
    }

    bool endNested(bool ok)
    {
        if (--m_depth > 0)
            return ok;
        // The builder must go before the next event, or the following top-level key would be taken
        // as part of this finished value.
        m_nested.reset();
        return ok && member(m_value);
    }

    std::function<bool(const std::string&, const Json&)> m_onMember;
    std::string m_key;
    bool m_inObject = false;
    int m_depth = 0; // of the member value being built
    Json m_value;
    std::optional<Dom> m_nested;
};

template<class V> using ValueReader = std::optional<V> (*)(const Json&);

template<class V> std::optional<OrderedMap<V>> mapFromText(const QByteArray& text, ValueReader<V> readValue)
{
    if (jsonNestsDeeperThan(text, kMaxJsonDepth))
        return std::nullopt;
    OrderedMap<V> map;
    ObjectMemberReader reader([&](const std::string& key, const Json& value) {
        auto v = readValue(value);
        // A key that occurs twice keeps its first position and takes the later value. Moving out
        // of *v leaves v engaged, so has_value() below still tells whether the value was accepted.
        if (v)
            map.insert_or_assign(toQ(key), std::move(*v));
        return v.has_value();
    });
    if (!Json::sax_parse(text.constBegin(), text.constEnd(), &reader, nlohmann::detail::input_format_t::json))
        return std::nullopt;
    return map;
}

template<class V> QByteArray writeMap(const OrderedMap<V>& map)
{
    std::string out;
    out.reserve(map.size() * 48 + 2);
    out += '{';
    for (const auto& [key, value] : map) {
        // A size of 1 means that just the opening brace is there, so the first member gets no
        // comma.
        if (out.size() > 1)
            out += ',';
        // The replace handler puts U+FFFD where bytes are not valid UTF-8; the default handler
        // would throw and lose the whole text.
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

std::optional<qint64> ratingValue(const Json& j)
{
    // Without this check 9223372036854775808, one above the qint64 maximum, would wrap to a
    // negative rating. Negative numbers and 0 pass, while 5.0 is refused below as a float.
    if (j.is_number_unsigned() && j.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    if (!j.is_number_integer())
        return std::nullopt;
    return qint64(j.get<std::int64_t>());
}

std::optional<QString> banNameValue(const Json& j)
{
    // No value is refused: a number, object or other non-string becomes its JSON text as the
    // display name, so one odd ban does not fail the whole map.
    return j.is_string() ? toQ(j.get<std::string>()) : dumpCompact(j);
}

std::optional<bool> overrideValue(const Json& j)
{
    if (!j.is_boolean())
        return std::nullopt;
    return j.get<bool>();
}

std::optional<OrderedMap<qint64>> ratingsFromText(const QByteArray& text)
{
    return mapFromText<qint64>(text, ratingValue);
}

std::optional<OrderedMap<QString>> bansFromText(const QByteArray& text)
{
    return mapFromText<QString>(text, banNameValue);
}

std::optional<OrderedMap<bool>> overridesFromText(const QByteArray& text)
{
    return mapFromText<bool>(text, overrideValue);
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
