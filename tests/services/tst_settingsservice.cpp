/*
 * Checks how stored preferences become typed settings and how settings are written back. A test
 * either fills a store, loads from it and compares the getters, or sets values, saves them and
 * compares the stored keys and text. An in-memory store serves where only values matter; the tests
 * about damaged files and restoring use a JSON file in a temporary directory, because they look at
 * what lands on disk. A slot whose name ends in _data fills the table for the slot of the same
 * name, which then runs once for each row. The common thread is that bad input costs only the
 * value, list entry or map it sits in, while the rest still loads.
 */
#include "platform/DebugLog.h"
#include "platform/JsonPreferencesStore.h"
#include "platform/Platform.h"
#include "services/SettingsService.h"

#include <qcoro/qcorotask.h>
#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;

// Test columns are typed through Qt's meta-type system, and these declarations make the two types
// known to it.
Q_DECLARE_METATYPE(std::shared_ptr<glimmora::MemoryPreferencesStore>)
Q_DECLARE_METATYPE(glimmora::PreferenceValue)

namespace {

// Leaves the keys in the order the map gives them, because insertion order is part of what the
// tests compare.
QStringList keysOf(const OrderedMap<qint64>& m)
{
    QStringList keys;
    for (const auto& [k, v] : m)
        keys.append(k);
    return keys;
}

// Writes the values as they are, with no check against the type a key should have, so a test can
// plant text where a number belongs. The shared pointer lets a store travel in a test column.
std::shared_ptr<MemoryPreferencesStore> storeWith(
    const std::vector<std::pair<QString, PreferenceValue>>& values)
{
    auto store = std::make_shared<MemoryPreferencesStore>();
    for (const auto& [k, v] : values)
        store->setValue(k, v);
    return store;
}

} // namespace

// There is no init or cleanup. A slot builds the settings and stores it needs, and the two that
// touch process-wide state, the environment and the registered store, put it back themselves.
class TestSettingsService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pins down the value each of these settings has when its key is absent. Other tests lean on
    // these numbers: a slide duration stored as text, for example, must come back as this same 12.
    void emptyStoreGivesDefaults()
    {
        MemoryPreferencesStore store;
        const auto s = SettingsService::load(store);
        QCOMPARE(s->slideDuration(), 12);
        QCOMPARE(s->fadeDuration(), 2500);
        QCOMPARE(s->maxZoom(), 1.35);
        QVERIFY(s->showClock() && s->showFileName() && s->adaptivePerformance() && s->safeModeOnly());
        QVERIFY(!s->favoritesOnly() && !s->autoSyncDrive() && !s->photosIsNsfw() && !s->wholePortraits());
        QVERIFY(s->enablePhotos() && s->enableDrive() && s->enableLocal());
        QVERIFY(!s->photosSessionId());
        QVERIFY(s->showDateTaken());
        QVERIFY(!s->quietHours().isSet());
        QVERIFY(s->photosGroups().empty() && s->selectedFolders().empty());
        // Without a stored list there is one folder, not none.
        QCOMPARE(s->localFolders().size(), 1u);
        QCOMPARE(s->localFolders()[0].path, defaultPicturesFolder());
        QVERIFY(!s->localFolders()[0].isNsfw);
    }

    void firstStartShowsThePicturesFolder_data()
    {
        QTest::addColumn<QByteArray>("userDirs"); // user-dirs.dirs, empty for none
        QTest::addColumn<QString>("folder"); // below HOME
        QTest::newRow("XDG_PICTURES_DIR set")
            << QByteArray("XDG_PICTURES_DIR=\"$HOME/Képek\"\n") << "/Képek/";
        QTest::newRow("XDG_PICTURES_DIR unset") << QByteArray() << "/Pictures/";
    }

    // Points HOME and XDG_CONFIG_HOME at a temporary directory while the settings load, so the
    // folders set up for the user running the test cannot decide the result.
    void firstStartShowsThePicturesFolder()
    {
        QFETCH(QByteArray, userDirs);
        QFETCH(QString, folder);
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        if (!userDirs.isEmpty()) {
            QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".config")));
            QFile file(home.filePath(QStringLiteral(".config/user-dirs.dirs")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file is closed, and so flushed, at the end of this block, before load looks for
            // it.
            file.write(userDirs);
        }
        MemoryPreferencesStore store;
        const auto s = SettingsService::load(store);
        // Put back before the comparisons, because a failing QCOMPARE leaves the slot at once and
        // later tests would then run with a home that no longer exists.
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
        QCOMPARE(s->localFolders().size(), 1u);
        // The temporary path has no slash at its end, so the column starts with one. The loaded
        // path must also end with one.
        QCOMPARE(s->localFolders()[0].path, home.path() + folder);

        // A stored list, even an empty one, is what the user chose.
        store.setValue(QStringLiteral("local_folders_list"), QStringList {});
        QVERIFY(SettingsService::load(store)->localFolders().empty());
    }

    // Two lists of local folders live side by side: the stored one, which is shown, saved and
    // exported, and the one given for this run, which is only played. The test changes each and
    // checks that the other stays as it was.
    void foldersForThisRunLeaveTheStoredSourcesAlone()
    {
        MemoryPreferencesStore store;
        SettingsService s;
        s.setLocalFolders({LocalFolderInfo {QStringLiteral("/kepek/"), true}});
        s.setEnableLocal(false);
        s.useFoldersForThisRun({LocalFolderInfo {QStringLiteral("/ut/"), false}});
        // The run plays its folders and no cloud source...
        QVERIFY(s.playsRunFolders());
        QCOMPARE(s.playedLocalFolders(), (std::vector {LocalFolderInfo {QStringLiteral("/ut/"), false}}));
        // The run's folders play although local folders are switched off, and the cloud sources
        // stay silent although their switches are on. The stored switches have no say during such
        // a run.
        QVERIFY(s.playsLocal() && !s.playsDrive() && !s.playsPhotos());
        // ...while everything that is shown, stored or backed up is the stored settings.
        QCOMPARE(s.localFolders(), (std::vector {LocalFolderInfo {QStringLiteral("/kepek/"), true}}));
        QVERIFY(!s.enableLocal() && s.enableDrive() && s.enablePhotos());
        const Json document = s.toFullJson();
        QCOMPARE(document["localFolders"].size(), 1u);
        QCOMPARE(document["localFolders"][0]["path"].get<std::string>(), std::string("/kepek/"));
        QVERIFY(!document["enableLocal"].get<bool>() && document["enableDrive"].get<bool>()
            && document["enablePhotos"].get<bool>());

        s.curation().setRating(QStringLiteral("local:/ut/a.jpg"), 3); // curation is stored as usual
        QVERIFY(s.saveTo(store));
        auto stored = SettingsService::load(store);
        QCOMPARE(stored->localFolders(), s.localFolders());
        QVERIFY(!stored->enableLocal() && stored->enableDrive() && stored->enablePhotos());
        QCOMPARE(stored->curation().getRating(QStringLiteral("local:/ut/a.jpg")), 3);

        // A folder the user adds during the run is stored beside the stored ones, never the run's.
        s.edit([&](SettingsValues& v) {
            // The edit works on the stored list, which holds /kepek/ and not /ut/, so the new
            // folder ends up second there and is not played in this run.
            v.localFolders.push_back(LocalFolderInfo {QStringLiteral("/uj/"), false});
        });
        QVERIFY(s.saveTo(store));
        stored = SettingsService::load(store);
        QCOMPARE(stored->localFolders(),
            (std::vector {LocalFolderInfo {QStringLiteral("/kepek/"), true},
                LocalFolderInfo {QStringLiteral("/uj/"), false}}));
        QCOMPARE(s.playedLocalFolders(), (std::vector {LocalFolderInfo {QStringLiteral("/ut/"), false}}));
    }

    // The settings page edits a draft and copies it back: every switch, slider and the local folders go
    // both ways, each announced, while what the page edits in place is left alone.
    void draftCarriesEveryPropertyButWhatIsEditedInPlace()
    {
        // These three are changed where they are shown, not through the draft. They are set on
        // live alone, so a copy in either direction that touched them would show.
        SettingsService live;
        live.setSelectedFolders({DriveFolderInfo {QStringLiteral("d1"), QStringLiteral("Nyaralás"), false}});
        live.setPhotosSessionId(QStringLiteral("session"));
        live.curation().setRating(QStringLiteral("drive:d1"), 3);

        SettingsService draft;
        draft.copyDraftSettings(live);
        QCOMPARE(draft.selectedFolders().size(), 0u);
        QVERIFY(!draft.photosSessionId() && draft.curation().imageRatings().empty());

        const QMetaObject* meta = draft.metaObject();
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        // Going through the meta-object brings a property added later into the test by itself.
        // Starting at the offset leaves out the properties inherited from QObject.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (!property.isWritable())
                continue;
            const QVariant now = property.read(&draft);
            QVariant next;
            // The new value has to differ from the old one, or there would be no change to
            // announce. A switch is turned over, 12 seconds become 13, a zoom of 1.35 becomes
            // 1.85.
            if (now.typeId() == QMetaType::Bool)
                next = !now.toBool();
            else if (now.typeId() == QMetaType::Int)
                next = now.toInt() + 1;
            else
                next = now.toDouble() + 0.5;
            QVERIFY2(property.write(&draft, next), property.name());
            // The spy listens to live and not to the draft, so the write just made does not count,
            // only the copy back.
            spies.push_back(std::make_unique<QSignalSpy>(&live, property.notifySignal()));
        }
        // Keeps the test from passing on nothing: without writable properties both loops below
        // would have nothing to compare.
        QVERIFY(spies.size() >= 17);
        draft.setLocalFolders({LocalFolderInfo {QStringLiteral("/kepek/"), true}});

        live.copyDraftSettings(draft);
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.isWritable())
                QCOMPARE(property.read(&live), property.read(&draft));
        }
        // One copy gives one signal for each property, neither silence nor a repeat.
        for (const auto& spy : spies)
            QCOMPARE(spy->count(), 1);
        QCOMPARE(live.localFolders(), draft.localFolders());
        QCOMPARE(live.selectedFolders().size(), 1u);
        QCOMPARE(live.photosSessionId(), std::optional(QStringLiteral("session")));
        QCOMPARE(live.curation().getRating(QStringLiteral("drive:d1")), 3);
    }

    // Takes one set of changed values through three checks: the keys and their order, the exact
    // stored text of the maps and lists, and a load that must give the same values back.
    void saveWritesEveryKeyInOrderAndLoadReadsItBack()
    {
        SettingsService s;
        s.setSlideDuration(5);
        s.setFadeDuration(999);
        s.setMaxZoom(2.0);
        s.setShowClock(false);
        s.setFavoritesOnly(true);
        s.setAutoSyncDrive(true);
        s.setShowDateTaken(false);
        // Quiet hours are minutes after midnight: 23 * 60 is 1380, read back as 23:00, and 7 * 60
        // + 30 is 450, read back as 7:30.
        s.setQuietHoursStart(23 * 60);
        s.setQuietHoursEnd(7 * 60 + 30);
        s.setWholePortraits(true);
        // b goes in before a, so that insertion order and alphabetical order differ and the checks
        // below can tell them apart.
        s.edit(
            [&](SettingsValues& v) { v.imageRatings.insert_or_assign(QStringLiteral("local:/b.jpg"), 2); });
        s.edit(
            [&](SettingsValues& v) { v.imageRatings.insert_or_assign(QStringLiteral("local:/a.jpg"), 1); });
        s.edit([&](SettingsValues& v) {
            v.bannedImages.insert_or_assign(QStringLiteral("drive:x"), QStringLiteral("x.jpg"));
        });
        s.edit([&](SettingsValues& v) {
            v.imageNsfwOverrides.insert_or_assign(QStringLiteral("photos:p"), false);
        });
        s.setPhotosSessionId(QStringLiteral("sess"));
        s.edit([&](SettingsValues& v) {
            // The six digits after the second must survive the round trip; a time cut to
            // milliseconds would end in .123.
            v.photosGroups.emplace_back(QStringLiteral("g1"), true, QStringLiteral("Nyár"),
                QStringLiteral("sess"), 3, false,
                parseIsoDateTime(QStringLiteral("2024-05-01T08:09:10.123456")));
        });
        s.edit([&](SettingsValues& v) {
            v.selectedFolders.push_back({QStringLiteral("f1"), QStringLiteral("Fotók"), true});
        });
        s.setLocalFolders({{QStringLiteral("/p"), true}, {QStringLiteral("/q/"), false}});

        MemoryPreferencesStore store;
        QVERIFY(s.saveTo(store));
        const auto loaded = SettingsService::load(store);

        const QStringList order {"slide_duration", "fade_duration", "max_zoom", "show_clock",
            "show_file_name", "adaptive_performance", "safe_mode_only", "favorites_only", "auto_sync_drive",
            "image_ratings_map", "banned_images_map", "image_nsfw_overrides_map", "enable_photos",
            "photos_is_nsfw", "photos_session_id", "photos_groups_list", "enable_drive",
            "selected_drive_folders", "enable_local", "local_folders_list", "show_date_taken",
            "quiet_hours_start", "quiet_hours_end", "whole_portraits"};
        // Notes each key before passing it on to the real store. This shows the order of the
        // writes, and a key written twice would show too.
        struct Recorder : MemoryPreferencesStore
        {
            QStringList keys;
            void setValue(const QString& k, const PreferenceValue& v) override
            {
                keys.append(k);
                MemoryPreferencesStore::setValue(k, v);
            }
        } recorder;
        QVERIFY(s.saveTo(recorder));
        QCOMPARE(recorder.keys, order);
        // All 24 keys share a single flush, so a store backed by a file need not write it once for
        // every key.
        QCOMPARE(recorder.flushCount, 1);

        QCOMPARE(*store.getString(QStringLiteral("image_ratings_map")),
            QStringLiteral(R"({"local:/b.jpg":2,"local:/a.jpg":1})"));
        // A zoom of 2.0 is a whole number but must still be stored as a double, not as an integer.
        QVERIFY(std::holds_alternative<double>(*store.value(QStringLiteral("max_zoom"))));
        QCOMPARE(store.getStringList(QStringLiteral("photos_groups_list"))->first(),
            QStringLiteral(R"({"id":"g1","name":"Nyár","sessionId":"sess","itemCount":3,"isEnabled":false,)"
                           R"("isNsfw":true,"createdAt":"2024-05-01T08:09:10.123456"})"));
        // Paths are stored as they were given: /p does not gain a slash at its end.
        QCOMPARE(store.getStringList(QStringLiteral("local_folders_list")),
            (QStringList {R"({"path":"/p","isNsfw":true})", R"({"path":"/q/","isNsfw":false})"}));

        QCOMPARE(loaded->slideDuration(), 5);
        QCOMPARE(loaded->fadeDuration(), 999);
        QCOMPARE(loaded->maxZoom(), 2.0);
        QVERIFY(!loaded->showClock() && loaded->favoritesOnly() && loaded->autoSyncDrive());
        QVERIFY(!loaded->showDateTaken());
        QCOMPARE(loaded->quietHours().start, QTime(23, 0));
        QCOMPARE(loaded->quietHours().end, QTime(7, 30));
        QVERIFY(loaded->wholePortraits());
        QCOMPARE(keysOf(loaded->curation().imageRatings()), (QStringList {"local:/b.jpg", "local:/a.jpg"}));
        QCOMPARE(loaded->curation().bannedImages().at(QStringLiteral("drive:x")), QStringLiteral("x.jpg"));
        QCOMPARE(loaded->curation().imageNsfwOverrides().at(QStringLiteral("photos:p")), false);
        QCOMPARE(loaded->photosSessionId(), QStringLiteral("sess"));
        QVERIFY(loaded->photosGroups() == s.photosGroups());
        QVERIFY(loaded->selectedFolders() == s.selectedFolders());
        QVERIFY(loaded->localFolders() == s.localFolders());

        // A cleared session id removes its key.
        s.edit([&](SettingsValues& v) { v.photosSessionId.reset(); });
        // Saved into the store that already holds the session id, because leaving the key out of
        // the write would not remove it there.
        QVERIFY(s.saveTo(store));
        QVERIFY(!store.value(QStringLiteral("photos_session_id")));
    }

    // save finds its store through Platform, where saveTo is handed one. It has to report a failed
    // flush as false, even though the values had been set in the store.
    void saveGoesThroughTheRegisteredStore()
    {
        auto store = std::make_shared<MemoryPreferencesStore>();
        Platform::instance().setPreferencesStore(store);
        SettingsService s;
        s.setSlideDuration(3);
        QVERIFY(QCoro::waitFor(s.save()));
        QCOMPARE(store->getInt(QStringLiteral("slide_duration")), qint64(3));
        store->failFlush = true;
        QVERIFY(!QCoro::waitFor(s.save()));
        // The platform object is shared by the whole process, so the store is taken out again for
        // the tests that follow.
        Platform::instance().setPreferencesStore(nullptr);
    }

    // A session id stored by itself becomes a group when the group list is missing or empty. An
    // empty id gives no group, and a list that already has one is left as it is.
    void legacyPhotosSession_data()
    {
        QTest::addColumn<std::shared_ptr<MemoryPreferencesStore>>("store");
        QTest::addColumn<int>("groups");
        QTest::addColumn<bool>("nsfw");

        QTest::newRow("only the old session, NSFW")
            << storeWith({{"photos_session_id", QString("old")}, {"photos_is_nsfw", true}}) << 1 << true;
        QTest::newRow("empty group list and the old session")
            << storeWith({{"photos_session_id", QString("old")}, {"photos_groups_list", QStringList {}}}) << 1
            << false;
        QTest::newRow("empty session id") << storeWith({{"photos_session_id", QString("")}}) << 0 << false;
        // The id g differs from the session id, so only the count and the flag are compared here,
        // not the fields of a group made from the session.
        QTest::newRow("groups already there") << storeWith({{"photos_session_id", QString("old")},
            {"photos_groups_list", QStringList {R"({"id":"g","name":"N","sessionId":"s"})"}}})
                                              << 1 << false;
    }

    void legacyPhotosSession()
    {
        QFETCH(std::shared_ptr<MemoryPreferencesStore>, store);
        QFETCH(int, groups);
        QFETCH(bool, nsfw);

        const auto s = SettingsService::load(*store);
        QCOMPARE(int(s->photosGroups().size()), groups);
        // front() on an empty list is undefined, so the rows without a group stop here.
        if (groups == 0)
            return;
        const GooglePhotosGroup& g = s->photosGroups().front();
        QCOMPARE(g.isNsfw, nsfw);
        // A group made from the session uses the session id both as its own id and as its session,
        // is switched on and has no items counted yet.
        if (g.id == u"old") {
            QCOMPARE(g.name, QStringLiteral("Google Fotók kiválasztás"));
            QCOMPARE(g.sessionId, QStringLiteral("old"));
            QCOMPARE(g.itemCount, 0);
            QVERIFY(g.isEnabled);
            // The time comes from the clock during load, so it can only be checked to within a
            // minute.
            QVERIFY(qAbs(g.createdAt.value.secsTo(QDateTime::currentDateTime())) < 60);
        }
        // The legacy key itself stays.
        QVERIFY(store->value(QStringLiteral("photos_session_id")));
    }

    // The three maps differ in what they accept. Ratings want whole numbers and overrides want
    // booleans, and one wrong value empties that map; bans take any JSON value and keep it as
    // text. A failure in one map leaves the other two alone.
    void curationMapsLoadEachByItself_data()
    {
        QTest::addColumn<QString>("ratings");
        QTest::addColumn<QString>("bans");
        QTest::addColumn<QString>("overrides");
        QTest::addColumn<int>("ratingCount");
        QTest::addColumn<QStringList>("banValues");
        QTest::addColumn<int>("overrideCount");

        QTest::newRow("all sound") << R"({"a":1,"b":2})"
                                   << R"({"c":"c.jpg"})"
                                   << R"({"d":true})" << 2 << QStringList {"c.jpg"} << 1;
        // The sound rating of a is dropped together with the bad one of b, so the expected count
        // is 0 and not 1. The bans and overrides still load.
        QTest::newRow("a rating as text") << R"({"a":1,"b":"2"})"
                                          << R"({"c":"c.jpg"})"
                                          << R"({"d":true})" << 0 << QStringList {"c.jpg"} << 1;
        QTest::newRow("a rating as a fraction") << R"({"a":1.5})"
                                                << "{}"
                                                << "{}" << 0 << QStringList {} << 0;
        QTest::newRow("ban values in text form")
            << "{}"
            << R"({"a":12,"b":true,"c":null,"d":2.5})"
            << "{}" << 0 << QStringList {"12", "true", "null", "2.5"} << 0;
        QTest::newRow("override as number") << "{}"
                                            << "{}"
                                            << R"({"d":1})" << 0 << QStringList {} << 0;
        // Three ways to fail: the first text does not parse, while the other two are valid JSON
        // but not an object.
        QTest::newRow("not JSON") << "{a"
                                  << "[]"
                                  << "true" << 0 << QStringList {} << 0;
        // The order z, a, m is neither alphabetical nor reversed, so it shows that the order of
        // the text is kept.
        QTest::newRow("nested ban values in text form, in order")
            << "{}"
            << R"({"z":{"x":[1]},"a":"a.jpg","m":[]})"
            << "{}" << 0 << QStringList {R"({"x":[1]})", "a.jpg", "[]"} << 0;
        // b takes the first place with 1, a follows with 2, then the second b replaces the 1 with
        // 3 where it stands. The values read 3, 2.
        QTest::newRow("a repeated key keeps its first place and last value")
            << "{}"
            << R"({"b":"1","a":"2","b":"3"})"
            << "{}" << 0 << QStringList {"3", "2"} << 0;
        // This is 2 to the power of 64 minus 1, which fits an unsigned 64-bit number but not the
        // signed one used for ratings. It must be refused, not wrapped round to -1.
        QTest::newRow("a rating beyond 64 bits") << R"({"a":18446744073709551615})"
                                                 << "{}"
                                                 << "{}" << 0 << QStringList {} << 0;
        // The object itself is sound, but what follows it makes the whole text invalid, so its
        // rating is not taken either.
        QTest::newRow("text after the object") << R"({"a":1} x)"
                                               << "{}"
                                               << "{}" << 0 << QStringList {} << 0;
    }

    // The rows mark out the ranges: slide time from 1 to 3600, fade up to 60000, zoom from 1 to
    // 10, quiet hours from 0 to 1439. A value outside moves to the nearest end and does not fall
    // back to the default.
    void outOfRangeNumbersAreClamped_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<PreferenceValue>("stored");
        QTest::addColumn<double>("read");
        QTest::addColumn<bool>("clamped");

        QTest::newRow("huge slide time")
            << "slide_duration" << PreferenceValue(qint64(3000000)) << 3600.0 << true;
        QTest::newRow("negative slide time")
            << "slide_duration" << PreferenceValue(qint64(-5)) << 1.0 << true;
        QTest::newRow("fade at int max")
            << "fade_duration" << PreferenceValue(qint64(2147483647)) << 60000.0 << true;
        QTest::newRow("zoom 0") << "max_zoom" << PreferenceValue(0.0) << 1.0 << true;
        QTest::newRow("negative zoom") << "max_zoom" << PreferenceValue(-2.0) << 1.0 << true;
        QTest::newRow("zoom 1e308") << "max_zoom" << PreferenceValue(1e308) << 10.0 << true;
        QTest::newRow("in range stays") << "max_zoom" << PreferenceValue(2.4) << 2.4 << false;
        QTest::newRow("odd slide time in range stays")
            << "slide_duration" << PreferenceValue(qint64(45)) << 45.0 << false;
        // A day has 1440 minutes counted from 0, so 1439, or 23:59, is the last one and 1440 is
        // already outside.
        QTest::newRow("quiet start past midnight")
            << "quiet_hours_start" << PreferenceValue(qint64(1440)) << 1439.0 << true;
        QTest::newRow("negative quiet end")
            << "quiet_hours_end" << PreferenceValue(qint64(-1)) << 0.0 << true;
        QTest::newRow("quiet start in range stays")
            << "quiet_hours_start" << PreferenceValue(qint64(1380)) << 1380.0 << false;
    }

    // Sends the same number through both ways in, the preferences store and a restored document,
    // and expects the same result and the same kind of log entry from each.
    void outOfRangeNumbersAreClamped()
    {
        QFETCH(QString, key);
        QFETCH(PreferenceValue, stored);
        QFETCH(double, read);
        QFETCH(bool, clamped);
        auto store = storeWith({{key, stored}});
        LogCapture log;
        const auto s = SettingsService::load(*store);
        // A key without a branch of its own is read as the zoom, so a row for a further setting
        // needs a branch here and in the two choices below.
        const double value = key == QLatin1String("slide_duration") ? s->slideDuration()
            : key == QLatin1String("fade_duration")                 ? s->fadeDuration()
            : key == QLatin1String("quiet_hours_start")             ? s->quietHoursStart()
            : key == QLatin1String("quiet_hours_end")               ? s->quietHoursEnd()
                                                                    : s->maxZoom();
        QCOMPARE(value, read);
        // Checked both ways: a moved value must be logged, and a value in range must not be.
        QCOMPARE(log.contains(QStringLiteral("Setting %1 out of range").arg(key)), clamped);

        // A restored configuration document is held to the same ranges.
        const QString member = key == QLatin1String("slide_duration") ? QStringLiteral("slideDuration")
            : key == QLatin1String("fade_duration")                   ? QStringLiteral("fadeDuration")
            : key == QLatin1String("quiet_hours_start")               ? QStringLiteral("quietHoursStart")
            : key == QLatin1String("quiet_hours_end")                 ? QStringLiteral("quietHoursEnd")
                                                                      : QStringLiteral("maxZoom");
        Json document = Json::object();
        // Keeps the number's kind, so that an integer setting meets a JSON integer and the zoom a
        // JSON float.
        document[toStd(member)] = std::holds_alternative<qint64>(stored) ? Json(std::get<qint64>(stored))
                                                                         : Json(std::get<double>(stored));
        SettingsValues restored;
        QVERIFY(mergeSettingsDocument(document, restored));
        const double restoredValue = member == u"slideDuration" ? restored.slideDuration
            : member == u"fadeDuration"                         ? restored.fadeDuration
            : member == u"quietHoursStart"                      ? restored.quietHoursStart
            : member == u"quietHoursEnd"                        ? restored.quietHoursEnd
                                                                : restored.maxZoom;
        QCOMPARE(restoredValue, read);
        // The log still holds the entry from the first load, but that one names slide_duration
        // where this one names slideDuration, so the earlier entry cannot satisfy this check.
        QCOMPARE(log.contains(QStringLiteral("Setting %1 out of range").arg(member)), clamped);
    }

    // The next save rewrites the whole map, so the damaged text must be set aside first.
    void oneBadMapValueKeepsTheDamagedFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        // The map is JSON text inside a JSON string, hence the double escaping. The file as a
        // whole parses; only the rating of b inside the text has the wrong type.
        const QByteArray bytes
            = "{\"image_ratings_map\": \"{\\\"a\\\":3,\\\"b\\\":\\\"x\\\"}\", \"slide_duration\": 7}";
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        // A fixed clock settles the time stamp in the name of the copy, so the test can open it by
        // its full name.
        JsonPreferencesStore store(
            path, [] { return QDateTime(QDate(2026, 12, 15), QTime(17, 14, 3), Qt::UTC); });
        const auto s = SettingsService::load(store);
        // The good rating of a is gone from memory as well, which is why the copy matters, while
        // the slide duration beside the map still loads.
        QVERIFY(s->curation().imageRatings().empty());
        QCOMPARE(s->slideDuration(), 7);
        QVERIFY(s->saveTo(store));
        QFile bad(path + QStringLiteral(".bad-2026-12-15T17-14-03Z"));
        QVERIFY(bad.open(QIODevice::ReadOnly));
        // The copy must be the original byte for byte, not a rewritten form of what could be read.
        QCOMPARE(bad.readAll(), bytes);
    }

    // The two flags are never both set: one row has another write during the restore, one starts
    // from a file that does not parse, and one has neither.
    void restoreIsWrittenAwayFromTheWindow_data()
    {
        QTest::addColumn<bool>("storedMeanwhile");
        QTest::addColumn<bool>("damagedFile");
        QTest::newRow("nothing else stored meanwhile") << false << false;
        QTest::newRow("a key stored while it writes is kept") << true << false;
        QTest::newRow("a damaged file is set aside once") << false << true;
    }

    // The restore encodes and writes on another thread; what the store took meanwhile still reaches the file.
    void restoreIsWrittenAwayFromTheWindow()
    {
        QFETCH(bool, storedMeanwhile);
        QFETCH(bool, damagedFile);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        if (damagedFile) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{broken");
        }
        JsonPreferencesStore store(
            path, [] { return QDateTime(QDate(2026, 12, 15), QTime(17, 14, 3), Qt::UTC); });
        const auto s = SettingsService::load(store);
        SettingsValues backup;
        backup.slideDuration = 21;
        backup.bannedImages.insert_or_assign(QStringLiteral("local:/a.jpg"), QStringLiteral("a.jpg"));
        const QByteArray text = QByteArray::fromStdString(settingsToDocument(backup).dump(2));

        // The task is kept and not awaited yet, which leaves room to store another key while the
        // restore is still under way.
        auto restore = s->restoreFromText(text, store);
        if (storedMeanwhile) {
            store.setValue(QStringLiteral("window_geometry"), QStringLiteral("10,20,800,600"));
            QVERIFY(store.flush());
        }
        // The task is moved in, because it cannot be copied and is awaited just this once.
        QVERIFY(QCoro::waitFor(std::move(restore)));
        // The restored values must be in the running settings too, not only in the file.
        QCOMPARE(s->slideDuration(), 21);
        QCOMPARE(s->curation().bannedImages().size(), size_t(1));
        QVERIFY(
            s->saveTo(store)); // a later save neither sets the damaged file aside again nor loses anything

        // A second store on the same path shows what reached the disk, whatever the first one
        // still holds in memory.
        JsonPreferencesStore reread(path);
        const auto stored = SettingsService::load(reread);
        QCOMPARE(stored->slideDuration(), 21);
        QCOMPARE(stored->curation().bannedImages().size(), size_t(1));
        // The key is there exactly when it was stored during the restore: it is not lost to the
        // restore's own write, and it does not turn up in the other rows.
        QCOMPARE(reread.getString(QStringLiteral("window_geometry")).has_value(), storedMeanwhile);
        const QStringList badCopies
            = QDir(dir.path()).entryList({QStringLiteral("preferences.json.bad-*")}, QDir::Files);
        // The damaged file has been written over twice by now, by the restore and by the save, yet
        // only one copy may exist. A sound file leaves none.
        QCOMPARE(badCopies.size(), damagedFile ? 1 : 0);
    }

    void curationMapsLoadEachByItself()
    {
        QFETCH(QString, ratings);
        QFETCH(QString, bans);
        QFETCH(QString, overrides);
        QFETCH(int, ratingCount);
        QFETCH(QStringList, banValues);
        QFETCH(int, overrideCount);

        // The slide duration is stored beside the maps in all rows, to show that a failed map does
        // not take the plain values with it.
        auto store = storeWith({{"image_ratings_map", ratings}, {"banned_images_map", bans},
            {"image_nsfw_overrides_map", overrides}, {"slide_duration", qint64(4)}});
        const auto s = SettingsService::load(*store);
        QCOMPARE(int(s->curation().imageRatings().size()), ratingCount);
        QStringList values;
        for (const auto& [k, v] : s->curation().bannedImages())
            values.append(v);
        QCOMPARE(values, banValues);
        QCOMPARE(int(s->curation().imageNsfwOverrides().size()), overrideCount);
        QCOMPARE(s->slideDuration(), 4);
    }

    // A value of the wrong type is passed over and logged, and the setting keeps its default. Zero
    // does not count as a false switch, so the clock stays on. The one tolerated difference is an
    // integer where a double is wanted.
    void damagedScalarsFallBackToDefaults()
    {
        auto store = storeWith({{"slide_duration", QString("x")}, {"max_zoom", qint64(2)},
            {"show_clock", qint64(0)}, {"local_folders_list", QString("/p")}});
        LogCapture log;
        const auto s = SettingsService::load(*store);
        QCOMPARE(s->slideDuration(), 12);
        QCOMPARE(s->maxZoom(), 2.0); // an integer is a fine double
        QVERIFY(s->showClock());
        QCOMPARE(s->localFolders().size(), 1u);
        QVERIFY(log.contains(QStringLiteral("slide_duration is not an integer")));
        QVERIFY(log.contains(QStringLiteral("show_clock is not a boolean")));
    }

    // Lists are more forgiving than the curation maps: a bad entry is left out by itself and its
    // neighbours stay, in their order.
    void badSourceEntriesAreSkipped()
    {
        auto store = storeWith(
            {{"local_folders_list",
                 QStringList {R"({"path":"/a"})", R"({"isNsfw":true})", "nope", R"({"path":"/b"})"}},
                {"selected_drive_folders",
                    QStringList {R"({"id":"x"})", R"({"id":"y","name":"Y","isNsfw":"no"})"}},
                {"photos_groups_list", QStringList {"[]"}}});
        LogCapture log;
        const auto s = SettingsService::load(*store);
        QCOMPARE(s->localFolders().size(), 2u);
        QCOMPARE(s->localFolders()[0].path, QStringLiteral("/a"));
        QCOMPARE(s->localFolders()[1].path, QStringLiteral("/b"));
        QVERIFY(s->selectedFolders().empty());
        QVERIFY(s->photosGroups().empty());
        // Two come from the local folders, one without a path and one that is not JSON. Two come
        // from Drive, one without a name and one with its flag as text. The last is the array in
        // the group list.
        QCOMPARE(log.count(QStringLiteral("Skipping stored entry")), 5);
    }

    // Reads a descriptor and writes it again. The written form has a fixed order of members and
    // all defaults filled in, whatever the order and gaps of the input.
    void descriptorJson_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("written"); // empty: reading fails

        QTest::newRow("local: full") << "local"
                                     << R"({"isNsfw":true,"path":"/p"})"
                                     << R"({"path":"/p","isNsfw":true})";
        // A flag that is null counts as absent and becomes false. A flag given as text, two rows
        // further down, makes the whole entry fail.
        QTest::newRow("local: null flag") << "local"
                                          << R"({"path":"/p","isNsfw":null})"
                                          << R"({"path":"/p","isNsfw":false})";
        QTest::newRow("local: no path") << "local"
                                        << R"({"isNsfw":true})"
                                        << "";
        QTest::newRow("local: path not text") << "local"
                                              << R"({"path":1})"
                                              << "";
        QTest::newRow("local: flag as text") << "local"
                                             << R"({"path":"/p","isNsfw":"true"})"
                                             << "";
        QTest::newRow("drive: full") << "drive"
                                     << R"({"name":"N","id":"i"})"
                                     << R"({"id":"i","name":"N","isNsfw":false})";
        QTest::newRow("drive: no name") << "drive"
                                        << R"({"id":"i"})"
                                        << "";
        // The creation time is given because a group without one takes the current time, and then
        // the output could not be compared with fixed text.
        QTest::newRow("group: defaults")
            << "group"
            << R"({"id":"g","createdAt":"2024-05-01T08:09:10.000Z"})"
            << R"({"id":"g","name":"Google Fotók csoport","sessionId":"","itemCount":0,)"
               R"("isEnabled":true,"isNsfw":false,"createdAt":"2024-05-01T08:09:10.000Z"})";
        // 3.0 has no fractional part, but JSON reads it as a float and the count must be an
        // integer, so the group is refused.
        QTest::newRow("group: count as fraction") << "group"
                                                  << R"({"id":"g","itemCount":3.0})"
                                                  << "";
        QTest::newRow("group: date not text") << "group"
                                              << R"({"id":"g","createdAt":5})"
                                              << "";
        QTest::newRow("not an object") << "local"
                                       << R"(["/p"])"
                                       << "";
    }

    // The outcome goes both ways: a failed read must leave an error text, and a good one must give
    // exactly the expected JSON.
    void descriptorJson()
    {
        QFETCH(QString, kind);
        QFETCH(QString, json);
        QFETCH(QString, written);

        const Json j = parseJson(json.toUtf8());
        QString error;
        std::optional<Json> out;
        // The kind picks the type to read with. Anything but local and drive is read as a photo
        // group.
        if (kind == u"local") {
            if (auto d = LocalFolderInfo::fromJson(j, &error))
                out = d->toJson();
        } else if (kind == u"drive") {
            if (auto d = DriveFolderInfo::fromJson(j, &error))
                out = d->toJson();
        } else if (auto d = GooglePhotosGroup::fromJson(j, &error)) {
            out = d->toJson();
        }
        if (written.isEmpty()) {
            QVERIFY(!out);
            QVERIFY(!error.isEmpty());
        } else {
            QVERIFY2(out, qPrintable(error));
            QCOMPARE(dumpCompact(*out), written);
        }
    }

    // A date that is text but not a date is replaced by the current local time, whereas a date
    // that is a number makes the read fail, as the descriptor rows show.
    void groupWithoutIdOrDateGetsFreshOnes()
    {
        const qint64 before = currentMicrosecondsSinceEpoch();
        const auto g = GooglePhotosGroup::fromJson(parseJson(R"({"createdAt":"not a date"})"));
        QVERIFY(g);
        // The new id is the clock in microseconds, so it cannot be below the value taken just
        // before. An id that is not a number would convert to 0 and fail here.
        QVERIFY(g->id.toLongLong() >= before);
        QVERIFY(!g->createdAt.isUtc());
        QVERIFY(qAbs(g->createdAt.value.secsTo(QDateTime::currentDateTime())) < 60);
    }

    // The written form has three digits after the second, or six when there are microseconds to
    // keep, and a Z only for UTC. A time without a zone is local and stays so.
    void isoDateTime_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("written"); // empty: does not parse

        QTest::newRow("milliseconds, local") << "2024-05-01T08:09:10.123"
                                             << "2024-05-01T08:09:10.123";
        QTest::newRow("microseconds kept") << "2024-05-01T08:09:10.123456"
                                           << "2024-05-01T08:09:10.123456";
        // The last three digits are zero, so nothing is lost by writing .123 in place of .123000.
        QTest::newRow("zero microseconds dropped") << "2024-05-01T08:09:10.123000Z"
                                                   << "2024-05-01T08:09:10.123Z";
        QTest::newRow("no fraction") << "2024-05-01T08:09:10"
                                     << "2024-05-01T08:09:10.000";
        // One digit means tenths, so .5 is 500 milliseconds and not 5.
        QTest::newRow("one digit") << "2024-05-01T08:09:10.5Z"
                                   << "2024-05-01T08:09:10.500Z";
        // The offset is subtracted: 08:09 at two hours ahead is 06:09 in UTC. The offset itself is
        // not kept.
        QTest::newRow("offset turns into UTC") << "2024-05-01T08:09:10+02:00"
                                               << "2024-05-01T06:09:10.000Z";
        QTest::newRow("space separator") << "2024-05-01 08:09:10Z"
                                         << "2024-05-01T08:09:10.000Z";
        QTest::newRow("date only") << "2024-05-01"
                                   << "2024-05-01T00:00:00.000";
        // More than six digits are refused, not cut off, because the seventh could not be stored.
        QTest::newRow("seven digits") << "2024-05-01T08:09:10.1234567"
                                      << "";
        QTest::newRow("month 13") << "2024-13-01T08:09:10"
                                  << "";
        QTest::newRow("words") << "yesterday"
                               << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void isoDateTime()
    {
        QFETCH(QString, input);
        QFETCH(QString, written);
        const auto parsed = parseIsoDateTime(input);
        if (written.isEmpty()) {
            QVERIFY(!parsed);
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(formatIsoDateTime(*parsed), written);
        // Reading the written form must give an equal value, so saving and loading again does not
        // move a time.
        QCOMPARE(parseIsoDateTime(written), parsed);
    }

    // Follows one image through rating, ban and override to show how they affect each other. An
    // image is not both rated and banned: setting one with a real value removes the other.
    void curationOperations()
    {
        SettingsService s;
        const QString a = QStringLiteral("local:/a.jpg");

        s.curation().banImage(a, QStringLiteral("a.jpg"));
        s.curation().setRating(a, 1); // liking lifts the ban
        QCOMPARE(s.curation().getRating(a), 1);
        QVERIFY(!s.curation().bannedImages().contains(a));

        s.curation().setRating(a, 2);
        s.curation().banImage(a, QStringLiteral("first")); // banning drops the rating
        QCOMPARE(s.curation().getRating(a), 0);
        // A second ban of the same image replaces the stored name and adds no entry, so the size
        // stays 1.
        s.curation().banImage(a, QStringLiteral("second"));
        QCOMPARE(s.curation().bannedImages().size(), 1u);
        QCOMPARE(s.curation().bannedImages().at(a), QStringLiteral("second"));

        s.curation().setRating(a, 0); // neutral keeps the ban
        QVERIFY(s.curation().bannedImages().contains(a));
        // A negative rating is not stored. It leaves no entry, just as 0 does.
        s.curation().setRating(a, -1);
        QVERIFY(!s.curation().imageRatings().contains(a));
        s.curation().unbanImage(a);
        QVERIFY(s.curation().bannedImages().empty());

        // Toggling twice stores an override equal to the source flag; removing it restores the source.
        QCOMPARE(s.curation().isItemNsfw(a, true), true);
        // The caller passes the state now in force and the opposite is stored. From a source flag
        // of true the first toggle stores false and the second stores true, which stays as an
        // entry although it matches the source.
        s.curation().toggleItemNsfw(a, s.curation().isItemNsfw(a, true));
        QCOMPARE(s.curation().isItemNsfw(a, true), false);
        s.curation().toggleItemNsfw(a, s.curation().isItemNsfw(a, true));
        QCOMPARE(s.curation().imageNsfwOverrides().at(a), true);
        s.curation().clearItemNsfwOverride(a);
        QVERIFY(s.curation().imageNsfwOverrides().empty());

        for (const char* k : {"x", "y", "z"})
            s.curation().banImage(QLatin1String(k), QStringLiteral("n"));
        // Gives the clearing calls below an override to remove beside the three bans.
        s.curation().toggleItemNsfw(QStringLiteral("x"), false);
        s.curation().clearAllBans();
        s.curation().clearAllNsfwOverrides();
        QVERIFY(s.curation().bannedImages().empty() && s.curation().imageNsfwOverrides().empty());
    }

    // From c, a, d, b the removal of a leaves c, d, b, and e goes to the end. Filling the gap with
    // the last entry would give c, b, d, e, and the saved map would change its order.
    void removalKeepsInsertionOrder()
    {
        SettingsService s;
        for (const char* k : {"c", "a", "d", "b"})
            s.curation().setRating(QLatin1String(k), 1);
        s.curation().setRating(QStringLiteral("a"), 0);
        s.curation().setRating(QStringLiteral("e"), 2);
        QCOMPARE(keysOf(s.curation().imageRatings()), (QStringList {"c", "d", "b", "e"}));
    }
};

// No window system is needed, but the core application is, since waiting for a save or a restore
// runs an event loop.
QTEST_GUILESS_MAIN(TestSettingsService)
#include "tst_settingsservice.moc"
