/*
 * Checks what ImageItem derives from its four kinds of origin: a Drive file, a Photos item, a
 * local picture and a bare title. The first table compares the key, title, local path and source
 * name of single items. The second takes pairs and uses the full text of uniqueKey as the measure
 * that sameKey and keyHash have to agree with. Local pictures are built from a folder record and a
 * name, so one path can be split between the two in different places.
 */
#include "models/ImageItem.h"

#include <QTest>

using namespace glimmora;

// Lets the items be stored in table columns and read back with QFETCH. The macro specialises a Qt
// template, so it stands outside the namespaces.
Q_DECLARE_METATYPE(glimmora::ImageItem)

namespace {

// Folder and name are joined without a separator, so the folder has to bring its own closing
// slash. Each call makes a new folder record; cases that need a shared one build it themselves.
ImageItem local(const QString& folder, const QString& name, const QString& sourceName = {})
{
    return ImageItem(std::make_shared<const PictureFolder>(PictureFolder {folder, sourceName}), name);
}

} // namespace

class TestImageItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Title, file and key are derived from the compact record; the keys are those of the stored curation
    // maps.
    void derived_data()
    {
        QTest::addColumn<ImageItem>("item");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("localFile"); // empty: not a local picture
        QTest::addColumn<QString>("sourceName");

        QTest::newRow("drive by id") << ImageItem(DriveFile {.id = "1AbC", .name = "x.jpg"}, "Nyár")
                                     << "drive:1AbC"
                                     << "x.jpg"
                                     << ""
                                     << "Nyár";
        // The placeholder title does not touch the key, which still comes from the id.
        QTest::newRow("drive without a name shows Kép")
            << ImageItem(DriveFile {.id = "d", .name = ""}, "A") << "drive:d"
            << "Kép"
            << ""
            << "A";
        // With no id the key falls back to the title and takes the "title:" prefix instead of
        // "drive:".
        QTest::newRow("drive without id is known by its title")
            << ImageItem(DriveFile {.name = "x.jpg"}, "A") << "title:x.jpg"
            << "x.jpg"
            << ""
            << "A";
        // The placeholder ends up in the key here, so such files share "title:Kép" with one
        // another and with the bare title in the last row.
        QTest::newRow("drive without id or name") << ImageItem(DriveFile {}, "A") << "title:Kép"
                                                  << "Kép"
                                                  << ""
                                                  << "A";
        QTest::newRow("photos by id")
            << ImageItem(PhotoMediaItem {.id = "m1", .filename = "p.jpg"}, "Ősz") << "photos:m1"
            << "p.jpg"
            << ""
            << "Ősz";
        // The path is not normalised: "/./" and the upper-case ending stay, since any tidying
        // would change the key and miss entries stored under it.
        QTest::newRow("local path exactly as listed")
            << local("/home/u/Képek/./", "a.JPG", "Képek") << "local:/home/u/Képek/./a.JPG"
            << "a.JPG"
            << "/home/u/Képek/./a.JPG"
            << "Képek";
        // Double slashes, a leading space, #, %20 and a backslash pass through untouched, so the
        // path is not treated as a URL.
        QTest::newRow("local odd name")
            << local("/p//x y/", " 🌅 napkelte: #1 %20\\.jpeg") << "local:/p//x y/ 🌅 napkelte: #1 %20\\.jpeg"
            << " 🌅 napkelte: #1 %20\\.jpeg"
            << "/p//x y/ 🌅 napkelte: #1 %20\\.jpeg"
            << "";
        QTest::newRow("local name with a line break") << local("/p/", "a\nb.png") << "local:/p/a\nb.png"
                                                      << "a\nb.png"
                                                      << "/p/a\nb.png"
                                                      << "";
        QTest::newRow("title when nothing else") << ImageItem("Kép") << "title:Kép"
                                                 << "Kép"
                                                 << ""
                                                 << "";
    }

    void derived()
    {
        QFETCH(ImageItem, item);
        QFETCH(QString, key);
        QFETCH(QString, title);
        QFETCH(QString, localFile);
        QFETCH(QString, sourceName);
        QCOMPARE(item.uniqueKey(), key);
        QCOMPARE(item.title(), title);
        // An empty column stands for no local file at all, not for an empty path.
        QCOMPARE(item.localFile(), localFile.isEmpty() ? std::nullopt : std::optional<QString>(localFile));
        QCOMPARE(item.isLocal(), !localFile.isEmpty());
        QCOMPARE(item.sourceName(), sourceName);
        QVERIFY(item.sameKey(item));
    }

    // The merge compares and hashes keys by their parts; that must agree with comparing the full keys.
    void sameKeyAgreesWithTheKeys_data()
    {
        QTest::addColumn<ImageItem>("a");
        QTest::addColumn<ImageItem>("b");
        QTest::addColumn<bool>("same");

        // The source names p and q differ, but they are not part of the key.
        QTest::newRow("one path in two folder rows")
            << local("/p/", "a.jpg", "p") << local("/p/", "a.jpg", "q") << true;
        // Both join to /a/bc.jpg, so comparing folder with folder and name with name would wrongly
        // tell them apart.
        QTest::newRow("one path split elsewhere") << local("/a/", "bc.jpg") << local("/a/b", "c.jpg") << true;
        // Both join to /a/kép 🌅.jpg. The second split falls right before a character that takes
        // two bytes in UTF-8, so counting bytes and counting characters give different positions.
        QTest::newRow("non-ASCII name split elsewhere")
            << local("/a/", "kép 🌅.jpg") << local("/a/k", "ép 🌅.jpg") << true;
        QTest::newRow("ASCII name against a split through a non-ASCII folder")
            << local("/a/é/", "b.jpg") << local("/a/", "é/b.jpg") << true;
        // The items in the next row hold the same folder record, so only their names can make a
        // difference.
        const auto row = std::make_shared<const PictureFolder>(PictureFolder {"/p/", "p"});
        QTest::newRow("names of one folder row")
            << ImageItem(row, QStringLiteral("a.jpg")) << ImageItem(row, QStringLiteral("b.jpg")) << false;
        // The name is given once as bytes and once as text; both forms must lead to one key and
        // one hash.
        QTest::newRow("a name as listed and as text")
            << ImageItem(row, QByteArray("é.jpg")) << local("/p/", "é.jpg") << true;
        QTest::newRow("longer name") << local("/p/", "a.jpg") << local("/p/", "a.jpg2") << false;
        QTest::newRow("other folder") << local("/p/", "a.jpg") << local("/q/", "a.jpg") << false;
        // The prefix keeps them apart: local:x against title:x.
        QTest::newRow("local and title of one text") << local("", "x") << ImageItem("x") << false;
        QTest::newRow("drive without id and its title")
            << ImageItem(DriveFile {.name = "x.jpg"}, "A") << ImageItem("x.jpg") << true;
        QTest::newRow("drive and photos of one id")
            << ImageItem(DriveFile {.id = "d1"}, "A") << ImageItem(PhotoMediaItem {.id = "d1"}, "A") << false;
        // Neither the name nor the source folder counts once there is an id: both keys are
        // drive:d1.
        QTest::newRow("one Drive file in two folders")
            << ImageItem(DriveFile {.id = "d1", .name = "x"}, "A")
            << ImageItem(DriveFile {.id = "d1", .name = "y"}, "B") << true;
        QTest::newRow("titles differ in case") << ImageItem("A") << ImageItem("a") << false;
    }

    void sameKeyAgreesWithTheKeys()
    {
        QFETCH(ImageItem, a);
        QFETCH(ImageItem, b);
        QFETCH(bool, same);
        // Confirms the table's expectation with the full keys first; sameKey must then give the
        // same answer in both directions.
        QCOMPARE(a.uniqueKey() == b.uniqueKey(), same);
        QCOMPARE(a.sameKey(b), same);
        QCOMPARE(b.sameKey(a), same);
        // Equal keys must have equal hashes, or a hashed lookup would miss them. Different keys
        // may share a hash, so nothing is demanded of them.
        if (same)
            QCOMPARE(a.keyHash(), b.keyHash());
    }
};

QTEST_GUILESS_MAIN(TestImageItem)
#include "tst_imageitem.moc"
