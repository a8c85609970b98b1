/*
 * Runs hand-built picture bytes, creation times and fixed dates through the date functions and
 * compares each outcome with the expected day or wording. The first two tests are table-driven: Qt
 * Test calls the function ending in _data first, then the test once for each row, which fetches
 * its columns by name. An invalid QDate in a row stands for no date found.
 */
#include "ExifFixture.h"
#include "models/PictureDate.h"

#include <QTest>

using namespace glimmora;
using namespace glimmora::testing;

namespace {

// An EXIF text value includes its closing NUL, which QByteArray(s) leaves out: the 19 characters
// of a date and time become 20 bytes.
QByteArray text(const char* s)
{
    return QByteArray(s) + '\0';
}

} // namespace

class tst_PictureDate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exifDates_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QDate>("expected");
        const QByteArray original = text("2019:08:03 10:15:00");
        const QByteArray changed = text("2021:01:02 08:00:00");
        // The length is given because the bytes hold a NUL, at which the constructor would
        // otherwise stop, after 4 of the 6 bytes.
        QTest::newRow("no EXIF") << QByteArray("\xFF\xD8\xFF\xDA\x00\x02", 6) << QDate();
        QTest::newRow("not a picture") << QByteArray("hello") << QDate();
        QTest::newRow("only DateTime") << jpeg(tiff({{0x0132, changed}}, {})) << QDate(2021, 1, 2);
        QTest::newRow("original wins")
            << jpeg(tiff({{0x0132, changed}}, {{0x9003, original}})) << QDate(2019, 8, 3);
        QTest::newRow("big-endian") << jpeg(tiff({{0x0132, changed}}, {{0x9003, original}}, true))
                                    << QDate(2019, 8, 3);
        // The camera's wall time counts: late evening with an offset stays that day.
        QTest::newRow("time zone offset")
            << jpeg(tiff({}, {{0x9003, text("2019:08:03 23:30:00")}, {0x9011, text("+02:00")}}))
            << QDate(2019, 8, 3);
        QTest::newRow("unknown date falls back")
            << jpeg(tiff({{0x0132, changed}}, {{0x9003, text("0000:00:00 00:00:00")}})) << QDate(2021, 1, 2);
        QTest::newRow("blank date") << jpeg(tiff({{0x0132, text("    :  :     :  :  ")}}, {})) << QDate();
        QTest::newRow("bare TIFF") << tiff({{0x0132, changed}}, {}) << QDate(2021, 1, 2);

        QByteArray truncated = jpeg(tiff({{0x0132, changed}}, {{0x9003, original}}));
        truncated.chop(30);
        QTest::newRow("damaged: cut short") << truncated << QDate();
        QByteArray wild = jpeg(tiff({{0x0132, changed}}, {}));
        // II opens a little-endian TIFF block, and bytes 4 to 7 give the offset of its first
        // directory. 0x7F in the lowest byte makes that at least 127.
        wild[wild.indexOf("II") + 4] = '\x7F'; // the first directory far outside the block
        QTest::newRow("damaged: offset outside") << wild << QDate();
        QByteArray huge = jpeg(tiff({{0x0132, changed}}, {}));
        huge[huge.indexOf("II") + 8] = '\xFF'; // a directory claiming 65,535 entries
        huge[huge.indexOf("II") + 9] = '\xFF';
        QTest::newRow("damaged: entry count") << huge << QDate();
    }

    void exifDates()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QDate, expected);
        // No result and an invalid date both end up as QDate() here, so one column serves rows
        // with and without a date.
        QCOMPARE(exifDateTaken(bytes).value_or(QDate()), expected);
        // Every shorter head of it is read without harm.
        for (qsizetype n = 0; n < bytes.size(); ++n)
            (void)exifDateTaken(QByteArrayView(bytes).first(n));
    }

    void createTimeInTheViewersZone_data()
    {
        QTest::addColumn<QString>("createTime");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("same day") << QStringLiteral("2019-08-03T10:00:00Z") << QDate(2019, 8, 3);
        // 22:30 UTC is 00:30 on 4 August in Budapest, which is two hours ahead in summer.
        QTest::newRow("next day in Budapest")
            << QStringLiteral("2019-08-03T22:30:00.123Z") << QDate(2019, 8, 4);
        QTest::newRow("not a time") << QStringLiteral("yesterday") << QDate();
    }

    void createTimeInTheViewersZone()
    {
        QFETCH(QString, createTime);
        QFETCH(QDate, expected);
        QCOMPARE(dateOfCreateTime(createTime, QTimeZone("Europe/Budapest")).value_or(QDate()), expected);
    }

    void hungarianText()
    {
        QCOMPARE(hungarianDateText(QDate(2019, 8, 3)), QStringLiteral("2019. augusztus 3., szombat"));
        QCOMPARE(hungarianDateText(QDate(2024, 1, 15)), QStringLiteral("2024. január 15., hétfő"));
    }
};

QTEST_GUILESS_MAIN(tst_PictureDate)
#include "tst_picturedate.moc"
