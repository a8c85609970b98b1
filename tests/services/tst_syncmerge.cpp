/*
 * Tests the three-way merge and the JSON document that carries shared parts between machines. Most
 * cases are written as short strings: parts() turns them into records, mergeSharedParts combines
 * them, and text() turns the result back for comparison. The merge table covers one change or
 * conflict per row and runs each row from both machines' points of view. The document tests write
 * records and read them back, then damage a valid document in one place at a time and expect it to
 * be refused with a message.
 */
#include "services/SyncDocument.h"

#include <QTest>

using namespace glimmora;

namespace {

// One fixed time for every group, so that groups built by separate parts() calls never differ in
// it.
const IsoDateTime kCreated {QDateTime(QDate(2024, 5, 1), QTime(8, 9, 10), Qt::UTC), 0};

// Shared parts written short: "r:key=N" a rating, "b:key" or "b:key=name" a ban (named after its key unless
// given), "o:key=1|0" an NSFW override, "f:id" or "f:id/name" a Drive folder, "g:id" or "g:id/name" a
// Photos group.
SharedParts parts(const QString& text)
{
    SharedParts p;
    // Spaces separate the tokens, so no key or name may hold one. Empty text gives empty parts,
    // which the table uses for a missing base or side.
    for (const QString& token : text.split(u' ', Qt::SkipEmptyParts)) {
        const QChar kind = token[0];
        // Drops the kind and the first colon only, so a key may hold colons itself: "b:drive:x=n"
        // leaves "drive:x=n".
        const QString rest = token.mid(2);
        // Picture keys hold slashes, source ids do not.
        const QChar separator = kind == u'f' || kind == u'g' ? u'/' : u'=';
        // The key ends at the first separator and the value is all that follows, so "a=x=y" gives
        // "a" and "x=y". Without a separator the value is empty, and bans, folders and groups then
        // take the key as their name.
        const QString key = rest.section(separator, 0, 0);
        const QString value = rest.section(separator, 1);
        if (kind == u'r')
            p.imageRatings.insert({key, value.toLongLong()});
        else if (kind == u'b')
            p.bannedImages.insert({key, value.isEmpty() ? key : value});
        else if (kind == u'o')
            p.imageNsfwOverrides.insert({key, value == u"1"});
        else if (kind == u'f')
            p.selectedFolders.push_back({key, value.isEmpty() ? key : value, false});
        else if (kind == u'g')
            p.photosGroups.emplace_back(key, false, value.isEmpty() ? key : value, key, 0, true, kCreated);
    }
    return p;
}

// The reverse of parts(), with the kinds always in the order r, b, o, f, g and each container's
// own order kept within a kind. Expected strings in the table must follow that order or the
// comparison fails.
QString text(const SharedParts& p)
{
    QStringList tokens;
    for (const auto& [k, v] : p.imageRatings)
        tokens << QStringLiteral("r:%1=%2").arg(k).arg(v);
    // A name equal to its key is left out, so "b:a=a" comes back as "b:a"; expected strings have
    // to use the short form.
    for (const auto& [k, v] : p.bannedImages)
        tokens << (v == k ? QStringLiteral("b:") + k : QStringLiteral("b:%1=%2").arg(k, v));
    for (const auto& [k, v] : p.imageNsfwOverrides)
        tokens << QStringLiteral("o:%1=%2").arg(k).arg(int(v));
    for (const DriveFolderInfo& f : p.selectedFolders)
        tokens << (f.name == f.id ? QStringLiteral("f:") + f.id
                                  : QStringLiteral("f:%1/%2").arg(f.id, f.name));
    for (const GooglePhotosGroup& g : p.photosGroups)
        tokens << (g.name == g.id ? QStringLiteral("g:") + g.id
                                  : QStringLiteral("g:%1/%2").arg(g.id, g.name));
    return tokens.join(u' ');
}

// The local stamp lies between the two remote ones. The ids sort the opposite way to the times, so
// a merge that wrongly looked at the id before the time would pick the wrong side in the conflict
// rows.
const SyncStamp kLocal {2'000, QStringLiteral("machine-b")};
const SyncStamp kRemoteEarlier {1'000, QStringLiteral("machine-c")};
const SyncStamp kRemoteLater {3'000, QStringLiteral("machine-a")};

} // namespace

// The three-way merge of what two machines changed since their last common copy, and the document that
// carries it.
class TestSyncMerge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the last common copy, the two sides and the expected result; remoteLater
    // chooses the remote stamp. The stamps matter only where both sides changed the same thing in
    // different ways.
    void merge_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("remoteLater");
        QTest::addColumn<QString>("expected");

        QTest::newRow("like here") << ""
                                   << "r:a=1"
                                   << "" << true << "r:a=1";
        QTest::newRow("like there") << ""
                                    << ""
                                    << "r:a=1" << false << "r:a=1";
        // The remote rating equals the base, so it is no change. The local removal is the only one
        // and stands although the remote stamp is later.
        QTest::newRow("unlike here outlives the other's older copy") << "r:a=1"
                                                                     << ""
                                                                     << "r:a=1" << true << "";
        QTest::newRow("unlike there") << "r:a=1"
                                      << "r:a=1"
                                      << "" << false << "";
        QTest::newRow("same key both sides, there later") << ""
                                                          << "r:a=1"
                                                          << "r:a=2" << true << "r:a=2";
        QTest::newRow("same key both sides, here later") << ""
                                                         << "r:a=1"
                                                         << "r:a=2" << false << "r:a=1";
        QTest::newRow("same change both sides") << "r:a=1"
                                                << "r:a=2"
                                                << "r:a=2" << false << "r:a=2";
        // Ratings and bans are separate maps, yet a picture may not end up in both. Each side
        // added its own record for "a", so the later one stays and the other is dropped.
        QTest::newRow("like here, ban there later: only the ban") << ""
                                                                  << "r:a=1"
                                                                  << "b:a" << true << "b:a";
        QTest::newRow("ban here later, like there: only the ban") << ""
                                                                  << "b:a"
                                                                  << "r:a=2" << false << "b:a";
        QTest::newRow("unban here, ban kept there") << "b:a"
                                                    << ""
                                                    << "b:a" << true << "";
        // The new name makes the remote ban differ from the base, so it counts as a change and
        // competes with the local removal. In the row before it was unchanged and lost despite its
        // later stamp.
        QTest::newRow("unban here, banned again there later") << "b:a=x"
                                                              << ""
                                                              << "b:a=y" << true << "b:a=y";
        QTest::newRow("unban here later, banned again there") << "b:a=x"
                                                              << ""
                                                              << "b:a=y" << false << "";
        QTest::newRow("unban there, like here of another") << "b:a"
                                                           << "b:a r:c=1"
                                                           << "" << false << "r:c=1";
        // A removal is a change like any other: the local side turned 1 into 0, the remote side
        // deleted the key, and the later deletion wins.
        QTest::newRow("override flipped here, cleared there later") << "o:k=1"
                                                                    << "o:k=0"
                                                                    << "" << true << "";
        QTest::newRow("override set on both sides alike") << ""
                                                          << "o:k=1"
                                                          << "o:k=1" << true << "o:k=1";
        QTest::newRow("group added here") << ""
                                          << "g:G"
                                          << "" << true << "g:G";
        QTest::newRow("group removed here") << "g:G"
                                            << ""
                                            << "g:G" << true << "";
        QTest::newRow("group added here, another removed there") << "g:H"
                                                                 << "g:H g:G"
                                                                 << "" << true << "g:G";
        QTest::newRow("group removed here, renamed there later") << "g:G/a"
                                                                 << ""
                                                                 << "g:G/b" << true << "g:G/b";
        QTest::newRow("group removed here later, renamed there") << "g:G/a"
                                                                 << ""
                                                                 << "g:G/b" << false << "";
        // The local order comes first, then what only the remote side has: 1 and 3 from here, then
        // 2 from there.
        QTest::newRow("folders added on both sides, local first") << "f:1"
                                                                  << "f:1 f:3"
                                                                  << "f:2 f:1" << true << "f:1 f:3 f:2";
        // With an empty base nothing can count as removed, so both ratings stay. Only the override
        // differs between the sides, and the later remote value 0 wins.
        QTest::newRow("empty base: the union, conflicts to the later")
            << ""
            << "r:a=1 b:c o:k=1 f:1"
            << "r:d=2 b:c o:k=0 g:G" << true << "r:a=1 r:d=2 b:c o:k=0 f:1 g:G";
        // The keys run against the alphabet on purpose, so a merge that sorted them would fail
        // here.
        QTest::newRow("remote's new keys keep its order")
            << ""
            << "r:z=1"
            << "r:c=1 r:b=2 r:a=1" << true << "r:z=1 r:c=1 r:b=2 r:a=1";
    }

    void merge()
    {
        QFETCH(QString, base);
        QFETCH(QString, local);
        QFETCH(QString, remote);
        QFETCH(bool, remoteLater);
        QFETCH(QString, expected);
        const SharedParts merged = mergeSharedParts(
            parts(base), parts(local), kLocal, parts(remote), remoteLater ? kRemoteLater : kRemoteEarlier);
        // Compares the text, so the order of the records is checked as well as their content.
        QCOMPARE(text(merged), expected);
        // Either machine merging the same two sides comes to the same records.
        const SharedParts mirrored = mergeSharedParts(
            parts(base), parts(remote), remoteLater ? kRemoteLater : kRemoteEarlier, parts(local), kLocal);
        // Order is left out here because each machine puts its own records first: the folder row
        // gives 1, 3, 2 one way and 2, 1, 3 the other.
        QVERIFY2(sameContent(merged, mirrored), qPrintable(text(mirrored)));
    }

    // With equal times the greater id wins, so "bbbb" and its rating 2 are expected. The second
    // call swaps the sides; a tie settled in favour of the local or the remote side would fail one
    // of the two.
    void equalTimesAreSettledByMachineId()
    {
        const SyncStamp a {5'000, QStringLiteral("aaaa")};
        const SyncStamp b {5'000, QStringLiteral("bbbb")};
        QCOMPARE(
            text(mergeSharedParts(parts(""), parts("r:k=1"), a, parts("r:k=2"), b)), QStringLiteral("r:k=2"));
        QCOMPARE(
            text(mergeSharedParts(parts(""), parts("r:k=2"), b, parts("r:k=1"), a)), QStringLiteral("r:k=2"));
    }

    // Besides order, this pins what must count as a difference: a rating's value, a group's name,
    // and the same key held as a ban instead of a rating.
    void sameContentIgnoresOrder()
    {
        QVERIFY(sameContent(parts("r:a=1 r:b=2 g:G g:H"), parts("r:b=2 r:a=1 g:H g:G")));
        QVERIFY(!sameContent(parts("r:a=1"), parts("r:a=2")));
        QVERIFY(!sameContent(parts("g:G/x"), parts("g:G/y")));
        QVERIFY(!sameContent(parts("b:a"), parts("r:a=1")));
    }

    void documentRoundTrip()
    {
        // The keys and names hold slashes, colons, quotes and accented letters, to exercise JSON
        // escaping and UTF-8. The time ends in 123 milliseconds, which would be lost if it were
        // written in whole seconds.
        SyncDocument doc {parts("r:local:/ő.jpg=2 b:drive:x=\"x\".jpg o:photos:p=1 f:d1/Fotók g:g1/Nyár"),
            SyncStamp {1'765'000'000'123, QStringLiteral("3f6c")}};
        const QByteArray written = syncDocumentText(doc);
        QString error;
        const auto read = syncDocumentFromText(written, &error);
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(text(read->parts), text(doc.parts));
        QCOMPARE(read->stamp.msecsSinceEpoch, doc.stamp.msecsSinceEpoch);
        QCOMPARE(read->stamp.machineId, doc.stamp.machineId);
        const Json json = parseJson(written);
        // Checks the written text itself, since a reader and writer that changed together would
        // still pass the round trip.
        QVERIFY(json["format"] == "glimmora-sync-1");
        QVERIFY(json["savedAt"].get<std::string>().ends_with("Z"));
    }

    void unusableDocuments_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The rows below edit this text by exact match, so they depend on its compact spacing and
        // key order. If the writer's layout changes, a replacement may find nothing, the document
        // stays valid and the row fails.
        const QByteArray good
            = syncDocumentText(SyncDocument {parts("r:a=1"), SyncStamp {1, QStringLiteral("m")}});
        QTest::newRow("not JSON") << QByteArray("{\"format\": \"glimmora-sync-1\", ");
        QTest::newRow("an array") << QByteArray("[]");
        // Well-formed JSON from the same application, but a different kind of document, which must
        // not be taken for sync records.
        QTest::newRow("the configuration backup")
            << QByteArray::fromStdString(settingsToDocument(SettingsValues()).dump(2));
        QTest::newRow("another format") << QByteArray(good).replace("glimmora-sync-1", "glimmora-sync-9");
        QTest::newRow("rating not a number") << QByteArray(good).replace("\"a\":1", "\"a\":\"1\"");
        QTest::newRow("map missing") << QByteArray(good).replace("\"imageRatings\":{\"a\":1},", "");
        QTest::newRow("savedAt without zone") << QByteArray(good).replace("Z\"", "\"");
        QTest::newRow("machineId missing") << QByteArray(good).replace("\"machineId\":\"m\",", "");
        QTest::newRow("folder without id")
            << QByteArray(good).replace("\"selectedFolders\":[]", "\"selectedFolders\":[{\"name\":\"x\"}]");
    }

    // Bad input must come back as an empty result together with a message, not as an exception,
    // which would fail the test.
    void unusableDocuments()
    {
        QFETCH(QByteArray, text);
        QString error;
        QVERIFY(!syncDocumentFromText(text, &error));
        QVERIFY(!error.isEmpty());
    }
};

// No window or GUI class is used here, so a core application is enough and the test needs no
// display.
QTEST_GUILESS_MAIN(TestSyncMerge)
#include "tst_syncmerge.moc"
