#pragma once

#include <optional>
#include <QDateTime>

namespace glimmora {

// A date-time with microseconds, as the stored ISO 8601 texts carry them (QDateTime stops at milliseconds).
struct IsoDateTime
{
    QDateTime value; // LocalTime or UTC
    int microsecond = 0; // 0..999, below the millisecond

    [[nodiscard]] static IsoDateTime nowLocal();
    [[nodiscard]] static IsoDateTime nowUtc();
    [[nodiscard]] bool isUtc() const { return value.timeSpec() == Qt::UTC; }
    [[nodiscard]] qint64 toMicrosecondsSinceEpoch() const
    {
        return value.toMSecsSinceEpoch() * 1000 + microsecond;
    }

    bool operator==(const IsoDateTime&) const = default;
};

// 2024-05-01T08:09:10.123, then three digits of microseconds only when not zero, then Z only for UTC.
[[nodiscard]] QString formatIsoDateTime(const IsoDateTime& dt);

// Accepts the extended and basic forms, a space for T, up to six fraction digits, Z or a numeric
// offset (which gives a UTC time). Nothing for anything else.
[[nodiscard]] std::optional<IsoDateTime> parseIsoDateTime(const QString& text);

[[nodiscard]] qint64 currentMicrosecondsSinceEpoch();

} // namespace glimmora
