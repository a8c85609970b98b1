/*
 * Checks how PlaylistBuilder turns a list of pictures and the settings into a weighted playlist.
 * The table-driven test writes ratings, bans, overrides and the two mode switches into a fixture's
 * settings, runs filter, then compares the copies per title and the NSFW flags left on the items.
 * The other tests cover the shuffling of repeated copies and the merging of lists by key. Items
 * are passed around as shared pointers, so a flag set by filter shows in the input list, and
 * copies can be told by their address.
 */
#include "catalogue/PlaylistBuilder.h"
#include "slideshow/SlideshowFixture.h"

#include <QTest>

using namespace glimmora;
using namespace glimmora::test;

using Counts = QMap<QString, int>;
using Flags = QMap<QString, bool>;

class TestPlaylistBuilder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before the test of the same name and runs that test once for each row.
    // The values of a row are streamed in the order of the columns below, with exactly their
    // types.
    void filterWeightsAndFlags_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("nsfwSources");
        QTest::addColumn<Counts>("ratings");
        QTest::addColumn<QStringList>("banned");
        QTest::addColumn<Flags>("overrides");
        QTest::addColumn<bool>("safeMode");
        QTest::addColumn<bool>("favourites");
        // Expected copies per title. A title that gets no copy must be left out of the map, since
        // an entry of 0 would not equal a missing one.
        QTest::addColumn<Counts>("expected");
        QTest::addColumn<QStringList>("expectedNsfw");

        const QStringList ab {"a", "b"};
        // The weights asked for are 6 copies for rating 2, 3 for rating 1 and 1 for no rating, so
        // this row gives 6 + 1 = 7 entries.
        QTest::newRow("rated 2 and neutral give 7")
            << ab << QStringList() << Counts {{"a", 2}} << QStringList() << Flags() << false << false
            << Counts {{"a", 6}, {"b", 1}} << QStringList();
        QTest::newRow("rated 1 alone gives 3")
            << QStringList {"a"} << QStringList() << Counts {{"a", 1}} << QStringList() << Flags() << false
            << false << Counts {{"a", 3}} << QStringList();
        QTest::newRow("a ban beats a rating")
            << ab << QStringList() << Counts {{"a", 2}} << QStringList {"a"} << Flags() << false << false
            << Counts {{"b", 1}} << QStringList();
        QTest::newRow("everything banned") << ab << QStringList() << Counts() << ab << Flags() << false
                                           << false << Counts() << QStringList();
        QTest::newRow("favourites with nothing rated")
            << ab << QStringList() << Counts() << QStringList() << Flags() << false << true << Counts()
            << QStringList();
        QTest::newRow("odd ratings weigh 1")
            << QStringList {"a", "b", "c"} << QStringList() << Counts {{"a", 5}, {"b", -1}} << QStringList()
            << Flags() << false << false << Counts {{"a", 1}, {"b", 1}, {"c", 1}} << QStringList();
        QTest::newRow("favourites let only ratings above 0 through")
            << QStringList {"a", "b", "c"} << QStringList() << Counts {{"a", 5}, {"b", -1}, {"c", 1}}
            << QStringList() << Flags() << false << true << Counts {{"a", 1}, {"c", 3}} << QStringList();
        // Both pictures come from an NSFW source. The override clears the flag of a, which gets
        // its one copy, while b stays flagged and is kept out.
        QTest::newRow("safe mode: override false lets an NSFW-folder picture in")
            << ab << ab << Counts() << QStringList() << Flags {{"a", false}} << true << false
            << Counts {{"a", 1}} << QStringList {"b"};
        // The flag has two origins here: a gets it from its source, b from its override. Both must
        // end up flagged even though neither is filtered out.
        QTest::newRow("safe mode off keeps NSFW pictures, flags refreshed")
            << ab << QStringList {"a"} << Counts() << QStringList() << Flags {{"b", true}} << false << false
            << Counts {{"a", 1}, {"b", 1}} << ab;
    }

    void filterWeightsAndFlags()
    {
        QFETCH(QStringList, titles);
        QFETCH(QStringList, nsfwSources);
        // The alias is needed inside the macro: QMap<QString, int> written out would be split at
        // its comma into two arguments.
        QFETCH(Counts, ratings);
        QFETCH(QStringList, banned);
        QFETCH(Flags, overrides);
        QFETCH(bool, safeMode);
        QFETCH(bool, favourites);
        QFETCH(Counts, expected);
        QFETCH(QStringList, expectedNsfw);

        SlideshowFixture fx;
        fx.settings->setSafeModeOnly(safeMode);
        fx.settings->setFavoritesOnly(favourites);
        // Ratings, bans and overrides are stored under the item's key, not its bare title: picture
        // a is found under "title:a".
        const auto key = [](const QString& title) { return QStringLiteral("title:") + title; };
        for (auto it = ratings.cbegin(); it != ratings.cend(); ++it)
            fx.settings->edit(
                [&](SettingsValues& v) { v.imageRatings.insert_or_assign(key(it.key()), it.value()); });
        for (const QString& title : banned)
            fx.settings->edit([&](SettingsValues& v) { v.bannedImages.insert_or_assign(key(title), title); });
        for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
            fx.settings->edit(
                [&](SettingsValues& v) { v.imageNsfwOverrides.insert_or_assign(key(it.key()), it.value()); });

        // This list keeps the pointers for the check at the end, which also has to reach the items
        // that filter dropped.
        Playlist all;
        for (const QString& title : titles)
            all.push_back(titledItem(title, nsfwSources.contains(title)));
        const Playlist playlist = PlaylistBuilder::filter(all, *fx.settings);

        Counts counts;
        // A title seen for the first time starts at 0, so six copies of a count up to 6.
        for (const ImageItemPtr& item : playlist)
            ++counts[item->title()];
        QCOMPARE(counts, expected);
        for (const ImageItemPtr& item : all) {
            if (banned.contains(item->title()))
                continue; // a banned item's flag is left as it was
            QVERIFY2(item->isNsfw == expectedNsfw.contains(item->title()), qPrintable(item->title()));
        }
    }

    void shuffleScattersCopies()
    {
        // Six copies of one picture and six single ones: some order other than "all copies first" must come
        // up, and every copy is the same shared item.
        SlideshowFixture fx;
        fx.settings->edit(
            [&](SettingsValues& v) { v.imageRatings.insert_or_assign(QStringLiteral("title:a"), 2); });
        Playlist all {titledItem(QStringLiteral("a"))};
        for (int i = 0; i < 6; ++i)
            all.push_back(titledItem(QString::number(i)));
        // The fixed seed gives the same random numbers on each run. A fair shuffle puts all six
        // copies in the first six places once in 924 times, so 20 rounds leave ample room.
        std::mt19937_64 random(1);
        bool scattered = false;
        Playlist playlist;
        for (int round = 0; round < 20 && !scattered; ++round) {
            playlist = PlaylistBuilder::filter(all, *fx.settings);
            PlaylistBuilder::shuffle(playlist, random);
            // A wrong size ends the test here, before the loop below indexes the first six
            // entries.
            QCOMPARE(playlist.size(), size_t(12));
            // Six places are enough to look at: if they all hold a, the six copies are exactly at
            // the front, and any other title there proves a different order.
            for (size_t i = 0; i < 6; ++i)
                scattered |= playlist[i]->title() != QLatin1String("a");
        }
        QVERIFY(scattered);
        // Compares pointers, so six separate items with the same title would not pass.
        QCOMPARE(std::count(playlist.begin(), playlist.end(), all.front()), 6);
    }

    void mergeKeepsTheFirstOfEachKey()
    {
        // Same path but a different third argument: the two share a key, and the later one must be
        // dropped.
        auto first = localItem(QStringLiteral("/p/a.jpg"), false, QStringLiteral("p"));
        auto again = localItem(QStringLiteral("/p/a.jpg"), false, QStringLiteral("second entry"));
        const DriveFile driveFile {QStringLiteral("d1"), QStringLiteral("x.jpg"), {}, {}};
        auto drive = std::make_shared<ImageItem>(driveFile, QStringLiteral("A"));
        auto driveAgain = std::make_shared<ImageItem>(driveFile, QStringLiteral("B"));
        auto sameTitle = titledItem(QStringLiteral("x.jpg")); // "title:x.jpg" differs from "drive:d1"

        const Playlist merged = PlaylistBuilder::mergeByKey({first, drive, again, sameTitle, driveAgain});
        // The pointers must match, so the kept item is the first object itself, and the order of
        // first appearance is preserved.
        QCOMPARE(merged, (Playlist {first, drive, sameTitle}));
    }

    // Runs after the last test, when the playlists local to the tests are gone; an item still
    // alive by then has been leaked.
    void cleanupTestCase() { QCOMPARE(SlideItem::liveCount(), 0); }
};

QTEST_MAIN(TestPlaylistBuilder)
#include "tst_playlistbuilder.moc"
