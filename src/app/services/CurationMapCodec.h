#pragma once

#include "platform/Json.h"

#include <optional>
#include <QByteArray>
#include <QHash> // std::hash<QString>
#include <QString>
#include <tsl/ordered_map.h>

namespace glimmora {

// Curation maps keep insertion order (they are written in that order) and look keys up in O(1).
template<class V> using OrderedMap = tsl::ordered_map<QString, V>;

// The stored text of a curation map, read and written in one pass: an ordered JSON object inserts each
// member in time linear in the members before it, which freezes the window for 40,000 likes.
// Each reader returns nothing when the text is not a JSON object or a value has the wrong type.
[[nodiscard]] std::optional<OrderedMap<qint64>> ratingsFromText(const QByteArray& text);
[[nodiscard]] std::optional<OrderedMap<QString>> bansFromText(const QByteArray& text);
[[nodiscard]] std::optional<OrderedMap<bool>> overridesFromText(const QByteArray& text);

// One value of each map as the readers above take it; nothing when it has the wrong type.
[[nodiscard]] std::optional<qint64> ratingValue(const Json& j);
[[nodiscard]] std::optional<QString> banNameValue(const Json& j);
[[nodiscard]] std::optional<bool> overrideValue(const Json& j);

[[nodiscard]] QByteArray mapToText(const OrderedMap<qint64>& map);
[[nodiscard]] QByteArray mapToText(const OrderedMap<QString>& map);
[[nodiscard]] QByteArray mapToText(const OrderedMap<bool>& map);

} // namespace glimmora
