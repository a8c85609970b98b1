#include "SlideshowFixture.h"

#include <QTest>
#include <qcoro/qcorotask.h>

using namespace glimmora;
using namespace glimmora::test;

using Counts = QMap<QString, int>;
using Flags = QMap<QString, bool>;

// Records the positions tried; succeeds only at `succeedAt`.
class ProbeState : public SlideShowScreenState
{
public:
    QList<qint64> tried;
    qint64 succeedAt = -1;

    QCoro::Task<SlidePtr> _resolveSlide(qint64 index) override
    {
        tried.append(index);
        if (index != succeedAt)
            co_return SlidePtr();
        co_return std::make_unique<SlideItem>(_playlist[size_t(index)], QStringLiteral("x"), KenBurnsConfig{}, 1000,
                                              QImage(), std::nullopt);
    }
};

class TestPlaylist : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filterWeightsAndFlags_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("nsfwSources");
        QTest::addColumn<Counts>("ratings");
        QTest::addColumn<QStringList>("banned");
        QTest::addColumn<Flags>("overrides");
        QTest::addColumn<bool>("safeMode");
        QTest::addColumn<bool>("favourites");
        QTest::addColumn<Counts>("expected");
        QTest::addColumn<QStringList>("expectedNsfw");

        const QStringList ab{"a", "b"};
        QTest::newRow("rated 2 and neutral give 7")
            << ab << QStringList() << Counts{{"a", 2}} << QStringList() << Flags() << false << false
            << Counts{{"a", 6}, {"b", 1}} << QStringList();
        QTest::newRow("rated 1 alone gives 3")
            << QStringList{"a"} << QStringList() << Counts{{"a", 1}} << QStringList() << Flags() << false << false
            << Counts{{"a", 3}} << QStringList();
        QTest::newRow("a ban beats a rating")
            << ab << QStringList() << Counts{{"a", 2}} << QStringList{"a"} << Flags() << false << false
            << Counts{{"b", 1}} << QStringList();
        QTest::newRow("everything banned")
            << ab << QStringList() << Counts() << ab << Flags() << false << false << Counts() << QStringList();
        QTest::newRow("favourites with nothing rated")
            << ab << QStringList() << Counts() << QStringList() << Flags() << false << true << Counts()
            << QStringList();
        QTest::newRow("odd ratings weigh 1")
            << QStringList{"a", "b", "c"} << QStringList() << Counts{{"a", 5}, {"b", -1}} << QStringList()
            << Flags() << false << false << Counts{{"a", 1}, {"b", 1}, {"c", 1}} << QStringList();
        QTest::newRow("favourites let only ratings above 0 through")
            << QStringList{"a", "b", "c"} << QStringList() << Counts{{"a", 5}, {"b", -1}, {"c", 1}}
            << QStringList() << Flags() << false << true << Counts{{"a", 1}, {"c", 3}} << QStringList();
        QTest::newRow("safe mode: override false lets an NSFW-folder picture in")
            << ab << ab << Counts() << QStringList() << Flags{{"a", false}} << true << false << Counts{{"a", 1}}
            << QStringList{"b"};
        QTest::newRow("safe mode off keeps NSFW pictures, flags refreshed")
            << ab << QStringList{"a"} << Counts() << QStringList() << Flags{{"b", true}} << false << false
            << Counts{{"a", 1}, {"b", 1}} << ab;
    }

    void filterWeightsAndFlags()
    {
        QFETCH(QStringList, titles);
        QFETCH(QStringList, nsfwSources);
        QFETCH(Counts, ratings);
        QFETCH(QStringList, banned);
        QFETCH(Flags, overrides);
        QFETCH(bool, safeMode);
        QFETCH(bool, favourites);
        QFETCH(Counts, expected);
        QFETCH(QStringList, expectedNsfw);

        SlideshowFixture fx;
        fx.settings->safeModeOnly = safeMode;
        fx.settings->favoritesOnly = favourites;
        const auto key = [](const QString& title) { return QStringLiteral("title:") + title; };
        for (auto it = ratings.cbegin(); it != ratings.cend(); ++it)
            fx.settings->imageRatings.insert_or_assign(key(it.key()), it.value());
        for (const QString& title : banned)
            fx.settings->bannedImages.insert_or_assign(key(title), title);
        for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
            fx.settings->imageNsfwOverrides.insert_or_assign(key(it.key()), it.value());

        auto state = fx.makeState();
        for (const QString& title : titles)
            state->_allImages.push_back(titledItem(title, nsfwSources.contains(title)));
        state->_applyFilter();

        Counts counts;
        for (const ImageItemPtr& item : state->_playlist)
            ++counts[item->title];
        QCOMPARE(counts, expected);
        for (const ImageItemPtr& item : state->_allImages) {
            if (banned.contains(item->title))
                continue; // a banned item's flag is left as it was
            QVERIFY2(item->isNsfw == expectedNsfw.contains(item->title), qPrintable(item->title));
        }
    }

    void shuffleScattersCopies()
    {
        // Six copies of one picture and six single ones: some order other than "all copies first" must come
        // up, and every copy is the same shared item.
        SlideshowFixture fx;
        fx.settings->imageRatings.insert_or_assign(QStringLiteral("title:a"), 2);
        auto state = fx.makeState();
        state->_allImages.push_back(titledItem(QStringLiteral("a")));
        for (int i = 0; i < 6; ++i)
            state->_allImages.push_back(titledItem(QString::number(i)));
        bool scattered = false;
        for (int round = 0; round < 20 && !scattered; ++round) {
            state->_applyFilter();
            QCOMPARE(state->_playlist.size(), size_t(12));
            for (size_t i = 0; i < 6; ++i)
                scattered |= state->_playlist[i]->title != QLatin1String("a");
        }
        QVERIFY(scattered);
        QCOMPARE(std::count(state->_playlist.begin(), state->_playlist.end(), state->_allImages.front()), 6);
    }

    void findValidSlideAttempts_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("succeedAt");
        QTest::addColumn<QList<qint64>>("tried");
        QTest::addColumn<qint64>("index"); // _currentIndex afterwards (starts at 4)

        QTest::newRow("20 failing entries: 15 attempts")
            << 20 << true << qint64(0) << qint64(-1)
            << QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14} << qint64(4);
        QTest::newRow("3 failing entries: 3 attempts")
            << 3 << true << qint64(1) << qint64(-1) << QList<qint64>{1, 2, 0} << qint64(4);
        QTest::newRow("backwards from 0 in 10")
            << 10 << false << qint64(0) << qint64(-1) << QList<qint64>{0, 9, 8, 7, 6, 5, 4, 3, 2, 1} << qint64(4);
        QTest::newRow("start outside the list")
            << 10 << true << qint64(-1) << qint64(1) << QList<qint64>{9, 0, 1} << qint64(1);
        QTest::newRow("found at the third try moves the index")
            << 10 << true << qint64(7) << qint64(9) << QList<qint64>{7, 8, 9} << qint64(9);
        QTest::newRow("empty playlist: nothing tried") << 0 << true << qint64(0) << qint64(-1) << QList<qint64>()
                                                       << qint64(4);
    }

    void findValidSlideAttempts()
    {
        QFETCH(int, length);
        QFETCH(bool, forward);
        QFETCH(qint64, start);
        QFETCH(qint64, succeedAt);
        QFETCH(QList<qint64>, tried);
        QFETCH(qint64, index);

        SlideshowFixture fx;
        ProbeState state;
        state.setSettingsService(fx.settings.get());
        for (int i = 0; i < length; ++i)
            state._playlist.push_back(titledItem(QString::number(i)));
        state._currentIndex = 4;
        state.succeedAt = succeedAt;

        SlidePtr slide = QCoro::waitFor(state._findValidSlide(forward, start));
        QCOMPARE(state.tried, tried);
        QCOMPARE(bool(slide), succeedAt >= 0);
        QCOMPARE(state._currentIndex, index);
    }

    void cleanupTestCase() { QCOMPARE(SlideItem::liveCount(), 0); }
};

QTEST_MAIN(TestPlaylist)
#include "tst_playlist.moc"
