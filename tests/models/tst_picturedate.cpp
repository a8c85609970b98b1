#include "models/PictureDate.h"

#include <QtEndian>
#include <QTest>

using namespace glimmora;

namespace {

struct Tag
{
    quint16 tag;
    QByteArray text; // with its closing zero
};

// A TIFF block: IFD0 with `main` and, when `exif` is not empty, a pointer to an Exif IFD holding it.
QByteArray tiff(const QList<Tag>& main, const QList<Tag>& exif, bool bigEndian = false)
{
    const auto u16 = [&](quint16 v) {
        QByteArray b(2, '\0');
        bigEndian ? qToBigEndian(v, b.data()) : qToLittleEndian(v, b.data());
        return b;
    };
    const auto u32 = [&](quint32 v) {
        QByteArray b(4, '\0');
        bigEndian ? qToBigEndian(v, b.data()) : qToLittleEndian(v, b.data());
        return b;
    };
    const int mainCount = int(main.size()) + (exif.isEmpty() ? 0 : 1);
    const quint32 mainAt = 8;
    const quint32 exifAt = mainAt + 2 + 12 * mainCount + 4;
    quint32 dataAt = exifAt + (exif.isEmpty() ? 0 : 2 + 12 * quint32(exif.size()) + 4);
    QByteArray data;
    const auto directory = [&](const QList<Tag>& tags, bool withPointer) {
        QByteArray d = u16(quint16(tags.size() + (withPointer ? 1 : 0)));
        for (const Tag& t : tags) {
            d += u16(t.tag) + u16(2) + u32(quint32(t.text.size()));
            d += u32(dataAt + quint32(data.size()));
            data += t.text;
        }
        if (withPointer)
            d += u16(0x8769) + u16(4) + u32(1) + u32(exifAt);
        return d + u32(0);
    };
    QByteArray block = (bigEndian ? QByteArray("MM") : QByteArray("II")) + u16(42) + u32(mainAt);
    block += directory(main, !exif.isEmpty());
    if (!exif.isEmpty())
        block += directory(exif, false);
    return block + data;
}

QByteArray jpeg(const QByteArray& tiffBlock)
{
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiffBlock;
    QByteArray out("\xFF\xD8", 2);
    out += QByteArray("\xFF\xE0\x00\x04\x00\x00", 6); // an APP0 before it, as cameras write
    out += QByteArray("\xFF\xE1", 2);
    out += char((app1.size() + 2) >> 8);
    out += char((app1.size() + 2) & 0xFF);
    return out + app1 + QByteArray("\xFF\xDA\x00\x02", 4);
}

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
