#pragma once

#include <QDateTime>
#include <QTime>
#include <QTimeZone>

namespace glimmora {

// The hours of the night when a photo frame goes dark, as wall-clock times in the viewer's time zone. The
// span may cross midnight (23:00-07:00); a start equal to its end means no quiet hours at all.
struct QuietHours
{
    QTime start;
    QTime end;

    [[nodiscard]] bool isSet() const { return start.isValid() && end.isValid() && start != end; }
    // Whether `now` lies in the span, its start included and its end not.
    [[nodiscard]] bool contains(const QDateTime& now) const;
    // The next moment after `now` when the span begins or ends, with daylight-saving changes in between
    // taken as the zone takes them; invalid when no quiet hours are set.
    [[nodiscard]] QDateTime nextChange(const QDateTime& now) const;
};

} // namespace glimmora
