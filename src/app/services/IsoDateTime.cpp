/*
 * Reads the clock in microseconds and converts between date-times and their ISO 8601 text. The
 * millisecond part lives in the QDateTime and the last three digits beside it, so the code here
 * splits and rejoins the two. Text without a zone means local time both when written and when
 * read.
 */
#include "IsoDateTime.h"

#include <chrono>
#include <QRegularExpression>
#include <QTimeZone>

namespace glimmora {

qint64 currentMicrosecondsSinceEpoch()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

IsoDateTime fromMicros(qint64 micros, Qt::TimeSpec spec)
{
    // 1234567 splits into 1234 ms and 567 µs. The division truncates toward zero, so the remainder
    // stays in 0..999 only for times from 1970 on.
    const qint64 ms = micros / 1000;
    return {QDateTime::fromMSecsSinceEpoch(ms, spec), int(micros - ms * 1000)};
}

} // namespace

IsoDateTime IsoDateTime::nowLocal()
{
    return fromMicros(currentMicrosecondsSinceEpoch(), Qt::LocalTime);
}

IsoDateTime IsoDateTime::nowUtc()
{
    return fromMicros(currentMicrosecondsSinceEpoch(), Qt::UTC);
}

QString formatIsoDateTime(const IsoDateTime& dt)
{
    const QDate d = dt.value.date();
    const QTime t = dt.value.time();
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                       .arg(d.year(), 4, 10, QLatin1Char('0'))
                       .arg(d.month(), 2, 10, QLatin1Char('0'))
                       .arg(d.day(), 2, 10, QLatin1Char('0'))
                       .arg(t.hour(), 2, 10, QLatin1Char('0'))
                       .arg(t.minute(), 2, 10, QLatin1Char('0'))
                       .arg(t.second(), 2, 10, QLatin1Char('0'))
                       .arg(t.msec(), 3, 10, QLatin1Char('0'));
    if (dt.microsecond != 0)
        text += QStringLiteral("%1").arg(dt.microsecond, 3, 10, QLatin1Char('0'));
    if (dt.isUtc())
        text += QLatin1Char('Z');
    return text;
}

std::optional<IsoDateTime> parseIsoDateTime(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d{1,6}))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Padding on the right makes the digits microseconds: ".5" becomes 500000, and no fraction
    // becomes 0.
    const QString fraction = m.captured(7).leftJustified(6, QLatin1Char('0'));
    const int micros = fraction.toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), micros / 1000);
    // The pattern checks digits only; month 13 or hour 24 is turned away here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    if (m.captured(8).isEmpty())
        return IsoDateTime {QDateTime(date, time, Qt::LocalTime), micros % 1000};

    QDateTime utc(date, time, Qt::UTC);
    if (!m.captured(9).isEmpty()) {
        const int offsetMinutes = m.captured(10).toInt() * 60 + m.captured(11).toInt();
        // A positive offset is ahead of UTC and is subtracted: 10:00+02:00 gives 120 minutes, then
        // 08:00 UTC.
        utc = utc.addSecs(qint64(m.captured(9) == u"+" ? -60 : 60) * offsetMinutes);
    }
    return IsoDateTime {utc, micros % 1000};
}

} // namespace glimmora
