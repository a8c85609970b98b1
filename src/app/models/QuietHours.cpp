#include "QuietHours.h"

namespace glimmora {

namespace {

// A wall time that a spring-forward skips counts as the first minute after the gap.
QDateTime wallTime(QDate date, QTime time, const QTimeZone& zone)
{
    for (int minutes = 0; minutes <= 3 * 60; ++minutes) {
        QDateTime moment(date, time.addSecs(minutes * 60), zone);
        if (moment.isValid())
            return moment;
    }
    return {};
}

} // namespace

bool QuietHours::contains(const QDateTime& now) const
{
    if (!isSet())
        return false;
    const QTime time = now.time();
    if (start < end)
        return time >= start && time < end;
    return time >= start || time < end;
}

QDateTime QuietHours::nextChange(const QDateTime& now) const
{
    if (!isSet())
        return {};
    // The wall times of today and the next two days in the zone of `now`.
    QDateTime next;
    for (int day = 0; day <= 2; ++day) {
        for (const QTime& time : {start, end}) {
            const QDateTime candidate = wallTime(now.date().addDays(day), time, now.timeZone());
            if (candidate.isValid() && candidate > now && (!next.isValid() || candidate < next))
                next = candidate;
        }
    }
    return next;
}

} // namespace glimmora
