#include "models/ImageItem.h"

#include <QTest>

using namespace glimmora;

Q_DECLARE_METATYPE(glimmora::ImageItem)

class TestImageItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void uniqueKey_data()
    {
        QTest::addColumn<ImageItem>("item");
        QTest::addColumn<QString>("key");

        ImageItem drive {.title = "x.jpg", .driveFile = DriveFile {.id = "1AbC", .name = "x.jpg"}};
        ImageItem driveNoId {.title = "Kép", .driveFile = DriveFile {.name = "x.jpg"}};
        ImageItem photo {.title = "p.jpg", .photoItem = PhotoMediaItem {.id = "m1", .filename = "p.jpg"}};
        ImageItem local {.title = "a.JPG", .localFile = "/home/u/Képek/./a.JPG"};
        ImageItem titled {.title = "Kép"};
        ImageItem driveAndLocal {.title = "t", .localFile = "/l", .driveFile = DriveFile {.id = "d"}};

        QTest::newRow("drive by id") << drive << "drive:1AbC";
        QTest::newRow("drive without id falls through") << driveNoId << "title:Kép";
        QTest::newRow("photos by id") << photo << "photos:m1";
        QTest::newRow("local path exactly as listed") << local << "local:/home/u/Képek/./a.JPG";
        QTest::newRow("title when nothing else") << titled << "title:Kép";
        QTest::newRow("drive rule comes first") << driveAndLocal << "drive:d";
    }

    void uniqueKey()
    {
        QFETCH(ImageItem, item);
        QFETCH(QString, key);
        QCOMPARE(item.uniqueKey(), key);
    }

    void keyFollowsTheFieldsAtEveryCall()
    {
        ImageItem item {.title = "a", .localFile = "/a"};
        QCOMPARE(item.uniqueKey(), QStringLiteral("local:/a"));
        item.localFile = "/b";
        QCOMPARE(item.uniqueKey(), QStringLiteral("local:/b"));
        QVERIFY(ImageItem {.title = "A"}.uniqueKey() != ImageItem {.title = "a"}.uniqueKey());
    }
};

QTEST_GUILESS_MAIN(TestImageItem)
#include "tst_imageitem.moc"
