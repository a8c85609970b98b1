/*
 * Checks a daily quiet span, set by two clock times, at chosen moments: whether the moment lies
 * inside, and when that answer next flips. The start belongs to the span and the end does not, so
 * at 07:00 sharp a span from 23:00 to 07:00 is over. The moments are in Budapest time, so that
 * both clock changes of the year can be tested as well.
 */
#include "models/QuietHours.h"

#include <QTest>

using namespace glimmora;

namespace {

const QTimeZone kBudapest("Europe/Budapest");

// The text has no offset and would be read in the machine's zone, so only its date and clock time
// are taken over and placed in Budapest.
QDateTime at(const char* text)
{
    return QDateTime(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).date(),
        QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).time(), kBudapest);
}

} // namespace

class tst_QuietHours : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void span_data()
    {
        QTest::addColumn<QTime>("start");
        QTest::addColumn<QTime>("end");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<QDateTime>("next");
        const QTime eleven(23, 0), seven(7, 0);
        QTest::newRow("crossing midnight, evening")
            << eleven << seven << at("2026-06-10T22:59:59") << false << at("2026-06-10T23:00:00");
        QTest::newRow("crossing midnight, at start")
            << eleven << seven << at("2026-06-10T23:00:00") << true << at("2026-06-11T07:00:00");
        // The span in force began the evening before, on 10 June, so its end is still to come on
        // this date.
        QTest::newRow("crossing midnight, small hours")
            << eleven << seven << at("2026-06-11T03:00:00") << true << at("2026-06-11T07:00:00");
        QTest::newRow("crossing midnight, at end")
            << eleven << seven << at("2026-06-11T07:00:00") << false << at("2026-06-11T23:00:00");
        QTest::newRow("within a day") << QTime(13, 0) << QTime(15, 30) << at("2026-06-11T14:00:00") << true
                                      << at("2026-06-11T15:30:00");
        QTest::newRow("within a day, after") << QTime(13, 0) << QTime(15, 30) << at("2026-06-11T16:00:00")
                                             << false << at("2026-06-12T13:00:00");
        // Equal times mean no span, not a full day, and an invalid QDateTime says that no change
        // is to come.
        QTest::newRow("equal times: off")
            << seven << seven << at("2026-06-11T07:00:00") << false << QDateTime();
        QTest::newRow("unset: off") << QTime() << seven << at("2026-06-11T03:00:00") << false << QDateTime();
        // Spring forward in Budapest: 02:00 becomes 03:00 on 29 March 2026, so the night is an hour shorter
        // and the end, at 07:00 local time, comes 5 hours after 01:00.
        QTest::newRow("spring forward")
            << eleven << seven << at("2026-03-29T01:00:00") << true << at("2026-03-29T07:00:00");
        // Fall back on 25 October 2026: the night is an hour longer.
        QTest::newRow("fall back") << eleven << seven << at("2026-10-25T01:00:00") << true
                                   << at("2026-10-25T07:00:00");
    }

    void span()
    {
        QFETCH(QTime, start);
        QFETCH(QTime, end);
        QFETCH(QDateTime, now);
        QFETCH(bool, quiet);
        QFETCH(QDateTime, next);
        const QuietHours hours {start, end};
        QCOMPARE(hours.contains(now), quiet);
        QCOMPARE(hours.nextChange(now), next);
    }

    void daylightSavingChangesTheLength()
    {
        // The clock shows 8 hours from 23:00 to 07:00, but secsTo counts the time that really
        // passes: 25,200 seconds in spring and 32,400 in autumn.
        const QuietHours hours {QTime(23, 0), QTime(7, 0)};
        const QDateTime springEvening = at("2026-03-28T23:00:00");
        QCOMPARE(springEvening.secsTo(hours.nextChange(springEvening)), 7 * 3600);
        const QDateTime autumnEvening = at("2026-10-24T23:00:00");
        QCOMPARE(autumnEvening.secsTo(hours.nextChange(autumnEvening)), 9 * 3600);
    }

    void startInsideTheSkippedHour()
    {
        // 02:30 does not exist on 29 March 2026 in Budapest: the span still begins, just after the gap.
        const QuietHours hours {QTime(2, 30), QTime(6, 0)};
        const QDateTime before = at("2026-03-29T01:30:00");
        const QDateTime start = hours.nextChange(before);
        QVERIFY(start.isValid());
        QVERIFY(start > before);
        // 02:30 carried over the one-hour gap is 03:30, the latest start accepted; 03:00, where
        // the gap ends, passes as well.
        QVERIFY(start <= at("2026-03-29T03:30:00"));
        // The two methods must agree: a moment announced as the start has to count as quiet.
        QVERIFY(hours.contains(start));
    }
};

QTEST_GUILESS_MAIN(tst_QuietHours)
#include "tst_quiethours.moc"
