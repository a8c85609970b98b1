/*
 * Runs GooglePhotosService against the fixture's fake server: creating a Picker session, listing
 * the picked items page by page, downloading a photo into the cache and opening the picker
 * address. A test prepares items or faults on the server, runs the service's coroutine to its end
 * with QCoro::waitFor, then compares the result, the recorded requests and the captured log lines.
 * Two further tables feed JSON straight to the parsers, without a request. The fixture and the
 * service are rebuilt before each table row, and the fixture's wire problems are checked after it.
 */
#include "GoogleFixture.h"
#include "services/CacheFiles.h"
#include "services/GooglePhotosService.h"
#include "TestLaunchers.h"

#include <QDir>
#include <QFileInfo>

using namespace glimmora;
using namespace glimmora::fake;

class TestPhotosPicker : public QObject
{
    Q_OBJECT

    GoogleFixture f;
    // Works with a plain pointer to the fixture's auth object. Declared after the fixture, it is
    // destroyed first, and cleanup resets it before init replaces the fixture.
    std::unique_ptr<GooglePhotosService> photos;

    // A session created through the API, with the given items picked.
    QString pickedSession(const QList<FakeMediaItem>& items)
    {
        const auto session = QCoro::waitFor(photos->createPickerSession());
        // An empty id tells the caller that no session came about, whether through an error or
        // through a refusal.
        if (!session.ok() || !session.value())
            return {};
        QString id = toQ((*session.value())["id"].get<std::string>());
        f.server->finishPicking(id, items);
        // Drops the creating request from the record, so tests that use this helper count only the
        // requests they cause themselves.
        f.server->clearRequests();
        return id;
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init and cleanup around each data row, so faults, requests and sign-in
        // from one row do not reach the next.
        f = GoogleFixture();
        QVERIFY(f.start());
        photos = std::make_unique<GooglePhotosService>(f.auth.get());
    }

    void cleanup()
    {
        const QString problems = f.wireProblems();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        photos.reset();
        // The platform object is shared by the whole process, so a launcher set by a test has to
        // be taken off again.
        Platform::instance().setUrlLauncher(nullptr);
    }

    void createSession_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("fault"); // -1: none, else a Fault::Kind
        // Read only when a fault is injected; the row without a fault carries 200 merely as a
        // label.
        QTest::addColumn<int>("status");
        // A "*" accepts any error without comparing its text, as in the dropped connection's row.
        QTest::addColumn<QString>("outcome"); // "session", "none" or the error's text
        QTest::addColumn<QString>("logged");
        QTest::newRow("200") << true << -1 << 200 << "session"
                             << "Created Photos Picker session: fake-session-";
        QTest::newRow("201 is success") << true << int(Fault::Kind::Status) << 201 << "session"
                                        << "Created Photos Picker session: s201";
        // A refusal by status is an ok result that holds no session, which callers must tell apart
        // from the failed results in the rows below.
        QTest::newRow("429 gives none") << true << int(Fault::Kind::Status) << 429 << "none"
                                        << "Error creating session: 429 - {";
        QTest::newRow("not signed in") << false << -1 << 0 << "Exception: Nincs bejelentkezve Google fiókba!"
                                       << "";
        QTest::newRow("connection dropped") << true << int(Fault::Kind::Drop) << 0 << "*"
                                            << "";
        QTest::newRow("not JSON") << true << int(Fault::Kind::Malformed) << 0
                                  << "The Picker session answer is not a JSON object"
                                  << "";
    }

    void createSession()
    {
        QFETCH(bool, signedIn);
        QFETCH(int, fault);
        QFETCH(int, status);
        QFETCH(QString, outcome);
        QFETCH(QString, logged);
        if (signedIn)
            QVERIFY(f.signIn());
        if (fault >= 0) {
            Fault injected {Fault::Kind(fault), status};
            // A 201 counts as success only with a usable answer, so this fault brings a session
            // body of its own. The id s201 in it is what the log line must show.
            if (status == 201)
                injected.body
                    = "{\"id\": \"s201\", \"pickerUri\": \"https://photos.google.com/picker/s201\"}";
            // The last two arguments mean that no request is let through first and that the fault
            // never runs out, so a retry cannot turn the answer into a good one.
            f.server->addFault("POST", QStringLiteral("^/v1/sessions$"), injected, 0, -1);
        }
        LogCapture log;
        const auto result = QCoro::waitFor(photos->createPickerSession());
        if (outcome == u"session") {
            QVERIFY2(result.ok() && result.value(), qPrintable(result.error().message));
            QVERIFY((*result.value())["pickerUri"].is_string());
        } else if (outcome == u"none") {
            // Both halves matter: the call itself succeeded, yet the optional inside is empty.
            QVERIFY(result.ok() && !result.value());
        } else {
            QVERIFY(!result.ok());
            if (outcome != u"*")
                QCOMPARE(result.error().text(), outcome);
        }
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged), qPrintable(log.lines().join(u'\n')));
        const auto requests = f.server->requests("POST", QStringLiteral("/v1/sessions"));
        // Signed out, the service must fail before anything is sent. Otherwise at least one
        // request is expected; the exact number is left open because retries may add to it.
        QCOMPARE(requests.isEmpty(), !signedIn);
        for (const RecordedRequest& r : requests) {
            // The body has to be an empty JSON object, not an empty body, and this holds for each
            // retry as well.
            QCOMPARE(r.body, QByteArray("{}"));
            QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
            QVERIFY(!r.bearerToken().isEmpty());
        }
    }

    void listingPages()
    {
        QVERIFY(f.signIn());
        // With 100 items a page, 230 items come as 100, 100 and 30, hence the three requests
        // expected below.
        const QString session = pickedSession(numberedItems(230));
        const auto result = QCoro::waitFor(photos->listPickedMediaItems(session));
        QVERIFY2(result.ok(), qPrintable(result.error().message));
        QCOMPARE(result->size(), 230);
        // Checks the order across page borders too: item-100 must directly follow item-99.
        for (int i = 0; i < 230; ++i)
            QCOMPARE(result->at(i).id, QStringLiteral("item-%1").arg(i));
        QCOMPARE(result->at(7).filename, QStringLiteral("IMG_7.jpg"));
        QCOMPARE(*result->at(7).baseUrl, f.server->mediaBaseUrl(QStringLiteral("item-7")));
        QCOMPARE(result->at(7).createTime, std::optional(QStringLiteral("2024-05-01T08:09:10Z")));

        const auto requests = f.server->requests("GET", QStringLiteral("/v1/mediaItems"));
        QCOMPARE(requests.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(requests[i].queryValue(QStringLiteral("sessionId")), session);
            QCOMPARE(requests[i].queryValue(QStringLiteral("pageSize")), QStringLiteral("100"));
            // The first request has no page token; the two that follow must carry one.
            QCOMPARE(requests[i].hasQuery(QStringLiteral("pageToken")), i > 0);
            // The values read one by one do not show their order in the address, so the start of
            // the raw query is compared as well.
            QVERIFY(requests[i].rawQuery.startsWith("sessionId=" + session.toLatin1() + "&pageSize=100"));
        }
    }

    void listingRefused_data()
    {
        // Counts pages from 1, with 0 set aside for a session whose picking was never finished.
        QTest::addColumn<int>("failingPage"); // 0: picking not finished
        // How many items must survive the refusal: failing on the third page leaves the first two,
        // 2 × 100 = 200.
        QTest::addColumn<int>("items");
        QTest::newRow("picking not finished") << 0 << 0;
        QTest::newRow("400 on the first page") << 1 << 0;
        QTest::newRow("400 on the third page") << 3 << 200;
    }

    void listingRefused()
    {
        QFETCH(int, failingPage);
        QFETCH(int, items);
        QVERIFY(f.signIn());
        QString session;
        // The session is created but finishPicking is not called, so the server itself refuses the
        // listing and no fault is needed.
        if (failingPage == 0) {
            const auto created = QCoro::waitFor(photos->createPickerSession());
            session = toQ((*created.value())["id"].get<std::string>());
        } else {
            session = pickedSession(numberedItems(230));
            // The last argument is the number of matching requests answered normally first: for
            // page 3 it is 2, so the third request gets the 400.
            f.server->addFault("GET", QStringLiteral("^/v1/mediaItems$"),
                Fault {Fault::Kind::Status, 400,
                    "{\"error\":{\"code\":400,\"message\":\"Bad page\",\"status\":\"INVALID_ARGUMENT\"}}"},
                failingPage - 1);
        }
        LogCapture log;
        const auto result = QCoro::waitFor(photos->listPickedMediaItems(session));
        // A refusal by status is not an error to the caller: the result is ok and holds the items
        // collected so far, and only the log tells that the list is cut short.
        QVERIFY(result.ok());
        QCOMPARE(result->size(), items);
        QVERIFY2(log.contains(QStringLiteral("Error fetching media items: {")),
            qPrintable(log.lines().join(u'\n')));
        QVERIFY(log.contains(
            failingPage == 0 ? QStringLiteral("FAILED_PRECONDITION") : QStringLiteral("Bad page")));
    }

    // Unlike a refusal by status, an answer that cannot be read gives a failed result instead of a
    // shorter list. Being signed out gives an empty list without a request.
    void listingFailures()
    {
        QVERIFY(QCoro::waitFor(photos->listPickedMediaItems(QStringLiteral("s")))->isEmpty()); // signed out
        QVERIFY(f.server->requests().isEmpty());

        QVERIFY(f.signIn());
        // Must come before the faults are added; the helper also clears the request record.
        const QString session = pickedSession(numberedItems(3));
        f.server->addFault("GET", QStringLiteral("^/v1/mediaItems$"), Fault {Fault::Kind::Malformed});
        QVERIFY(!QCoro::waitFor(photos->listPickedMediaItems(session)).ok());
        // Past every retry.
        f.server->addFault("GET", QStringLiteral("^/v1/mediaItems$"), Fault {Fault::Kind::Truncate}, 0, -1);
        QVERIFY(!QCoro::waitFor(photos->listPickedMediaItems(session)).ok());
    }

    // Session ids and tokens are inserted percent-encoded: they cannot add parameters.
    void queryValuesAreEncoded()
    {
        QVERIFY(f.signIn());
        // Unencoded, the & would start a second pageSize parameter, and the + could be read back
        // as a space.
        const QString hostile = QStringLiteral("a&pageSize=1000 +b");
        LogCapture log;
        QVERIFY(QCoro::waitFor(photos->listPickedMediaItems(hostile))->isEmpty());
        const auto requests = f.server->requests("GET", QStringLiteral("/v1/mediaItems"));
        QCOMPARE(requests.size(), 1);
        // The server decodes the value back to exactly the same text, so nothing was lost or
        // encoded twice.
        QCOMPARE(requests[0].queryValue(QStringLiteral("sessionId")), hostile);
        // Two parameters, sessionId and pageSize, and no third one from inside the id.
        QCOMPARE(requests[0].query.size(), 2);
        QVERIFY(log.contains(QStringLiteral("NOT_FOUND")));
    }

    void mediaItemFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("id"); // "*": a placeholder
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("baseUrl"); // empty: none
        QTest::newRow("complete") << QByteArray(
            "{\"id\":\"i\",\"mediaFile\":{\"filename\":\"a.jpg\",\"baseUrl\":\"https://lh3/x\"}}")
                                  << "i"
                                  << "a.jpg"
                                  << "https://lh3/x";
        QTest::newRow("no mediaFile") << QByteArray("{\"id\":\"i\"}") << "i"
                                      << "Photo"
                                      << "";
        QTest::newRow("no filename") << QByteArray("{\"id\":\"i\",\"mediaFile\":{\"baseUrl\":\"u\"}}") << "i"
                                     << "Photo"
                                     << "u";
        QTest::newRow("no id") << QByteArray("{\"mediaFile\":{\"filename\":\"b.jpg\"}}") << "*"
                               << "b.jpg"
                               << "";
        // A number in place of the id is treated as missing and not converted to "5".
        QTest::newRow("id not text") << QByteArray("{\"id\":5}") << "*"
                                     << "Photo"
                                     << "";
    }

    void mediaItemFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, id);
        QFETCH(QString, filename);
        QFETCH(QString, baseUrl);
        const PhotoMediaItem item = PhotoMediaItem::fromJson(parseJson(json));
        // The same JSON is read twice because a made-up id must differ between readings, while a
        // given one must stay as it is.
        const PhotoMediaItem again = PhotoMediaItem::fromJson(parseJson(json));
        if (id == u"*") {
            QVERIFY(!item.id.isEmpty());
            QVERIFY(item.id != again.id); // a new key at every listing
        } else {
            QCOMPARE(item.id, id);
        }
        QCOMPARE(item.filename, filename);
        // A missing address becomes the empty text that the table uses for none.
        QCOMPARE(item.baseUrl.value_or(QString()), baseUrl);
    }

    // What a polled session says: a Duration is decimal seconds with "s"; anything else (NaN and infinity
    // included, which Qt's number reading accepts) counts as not given.
    void sessionStatus_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("itemsSet");
        QTest::addColumn<qint64>("intervalMs"); // -1: none
        QTest::addColumn<qint64>("timeoutMs"); // -1: none
        QTest::addColumn<qint64>("expireMs"); // -1: none
        // Durations become milliseconds: "0.250s" gives 250 and "1800s" gives 1,800,000. The
        // expiry is milliseconds since 1970 in UTC.
        QTest::newRow("waiting") << QByteArray(
            R"({"mediaItemsSet":false,"expireTime":"2024-05-01T08:00:00Z",)"
            R"("pollingConfig":{"pollInterval":"0.250s","timeoutIn":"1800s"}})")
                                 << false << qint64(250) << qint64(1'800'000) << qint64(1'714'550'400'000);
        QTest::newRow("picked") << QByteArray(R"({"mediaItemsSet":true})") << true << qint64(-1) << qint64(-1)
                                << qint64(-1);
        // Only a JSON boolean counts; the text "true" leaves the session waiting.
        QTest::newRow("set as text") << QByteArray(R"({"mediaItemsSet":"true"})") << false << qint64(-1)
                                     << qint64(-1) << qint64(-1);
        // With the closing "s" cut off, these read "nan" and "inf", which a number parser may
        // accept, so they have to be ruled out separately.
        QTest::newRow("not a number")
            << QByteArray(R"({"pollingConfig":{"pollInterval":"nans","timeoutIn":"infs"}})") << false
            << qint64(-1) << qint64(-1) << qint64(-1);
        // Three separate reasons for none: a value below zero, a number without its "s", and an
        // expiry that is not a date.
        QTest::newRow("negative, unitless, no date")
            << QByteArray(R"({"pollingConfig":{"pollInterval":"-1s","timeoutIn":"5"},"expireTime":"soon"})")
            << false << qint64(-1) << qint64(-1) << qint64(-1);
        // The number is finite and well formed, but in milliseconds it would be far outside the
        // range of qint64.
        QTest::newRow("beyond a year") << QByteArray(R"({"pollingConfig":{"timeoutIn":"1e300s"}})") << false
                                       << qint64(-1) << qint64(-1) << qint64(-1);
        // An array at the top must give the same defaults as an empty session, not an exception.
        QTest::newRow("not an object")
            << QByteArray("[1]") << false << qint64(-1) << qint64(-1) << qint64(-1);
    }

    void sessionStatus()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, itemsSet);
        QFETCH(qint64, intervalMs);
        QFETCH(qint64, timeoutMs);
        QFETCH(qint64, expireMs);
        const PickerSessionStatus status = pickerSessionStatus(parseJson(json));
        QCOMPARE(status.mediaItemsSet, itemsSet);
        // The parser gives none as an empty optional, and -1 stands for it in the table. No valid
        // duration can be mistaken for it, since negative ones are rejected.
        QCOMPARE(status.pollIntervalMs.value_or(-1), intervalMs);
        QCOMPARE(status.timeoutMs.value_or(-1), timeoutMs);
        QCOMPARE(status.expireTimeMs.value_or(-1), expireMs);
    }

    void downloadPhoto_data()
    {
        QTest::addColumn<bool>("signedIn");
        // An empty value is not the same as "-": it creates a cache file of zero bytes.
        QTest::addColumn<QByteArray>("cached"); // "-": no cache file
        QTest::addColumn<int>("status"); // the bytes' answer; 0: the real one, -1: dropped
        QTest::addColumn<bool>("withBaseUrl");
        QTest::addColumn<QByteArray>("expected"); // "-": none
        // Only zero or not zero is compared, because a dropped connection may be tried more than
        // once.
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("logged");
        QTest::newRow("fetched") << true << QByteArray("-") << 0 << true << QByteArray("JPEGDATA") << 1 << "";
        // A filled cache file is enough by itself: no sign-in and no request.
        QTest::newRow("cached, signed out")
            << false << QByteArray("OLD") << 0 << true << QByteArray("OLD") << 0 << "";
        QTest::newRow("zero-byte cache refetched")
            << true << QByteArray("") << 0 << true << QByteArray("JPEGDATA") << 1 << "";
        // The missing address decides before the cache is looked at, so the result is none
        // although a filled cache file exists.
        QTest::newRow("no base address")
            << true << QByteArray("OLD") << 0 << false << QByteArray("-") << 0 << "";
        QTest::newRow("signed out, not cached")
            << false << QByteArray("-") << 0 << true << QByteArray("-") << 0 << "";
        // Stricter than creating a session, where 201 is accepted: here the photo is refused and
        // nothing is cached.
        QTest::newRow("201 is not success") << true << QByteArray("-") << 201 << true << QByteArray("-") << 1
                                            << "Failed downloading photo bytes: 201 - {";
        QTest::newRow("403") << true << QByteArray("-") << 403 << true << QByteArray("-") << 1
                             << "Failed downloading photo bytes: 403 - {";
        QTest::newRow("dropped") << true << QByteArray("-") << -1 << true << QByteArray("-") << 1
                                 << "Failed to download photo: ";
    }

    void downloadPhoto()
    {
        QFETCH(bool, signedIn);
        QFETCH(QByteArray, cached);
        QFETCH(int, status);
        QFETCH(bool, withBaseUrl);
        QFETCH(QByteArray, expected);
        QFETCH(int, requests);
        QFETCH(QString, logged);

        // The name tries to climb out of the cache folder and contains slashes and a space.
        FakeMediaItem picked {QStringLiteral("m1"), QStringLiteral("../trip/IMG 1.jpg")};
        f.server->finishPicking(QStringLiteral("s"), {picked});
        PhotoMediaItem item {picked.id, *picked.filename, f.server->mediaBaseUrl(picked.id)};
        if (!withBaseUrl)
            item.baseUrl.reset();
        const QString cacheDir = f.cacheDir(QStringLiteral("glimmora_photos_cache"));
        const QString cachePath = cacheDir + u'/' + cacheFileName(picked.id, *picked.filename);
        // cachePath is built with cacheFileName, so this literal pins the shape of the name
        // independently: the slashes of ../trip/ have become underscores and no folder part is
        // left.
        QVERIFY(cachePath.contains(QStringLiteral("/_._trip_IMG 1_")));
        if (cached != "-") {
            QVERIFY(QDir().mkpath(cacheDir));
            QVERIFY(writeFile(cachePath, cached));
        }
        if (signedIn)
            QVERIFY(f.signIn());
        // A status of 0 adds no fault at all, so the server sends the real bytes.
        if (status > 0)
            f.server->addFault("GET", QStringLiteral("^/media/"), Fault {Fault::Kind::Status, status}, 0, -1);
        if (status < 0)
            f.server->addFault("GET", QStringLiteral("^/media/"), Fault {Fault::Kind::Drop}, 0, -1);

        LogCapture log;
        const auto result = QCoro::waitFor(photos->downloadAndCachePhoto(item));
        if (expected == "-") {
            QVERIFY(!result);
        } else {
            QVERIFY(result);
            QCOMPARE(*result, cachePath);
            // The parent of the returned file must be the cache folder itself, not a folder above
            // or below it.
            QCOMPARE(QFileInfo(*result).absolutePath(), QFileInfo(cacheDir).absoluteFilePath());
            QCOMPARE(readFile(*result), expected);
            // Exactly one file means that the download left no partial or temporary file beside
            // the finished one.
            QCOMPARE(QDir(cacheDir).entryList(QDir::Files).size(), 1);
        }
        const auto media = f.server->requests("GET", QStringLiteral("/media/"));
        QVERIFY(requests == 0 ? media.isEmpty() : !media.isEmpty());
        for (const RecordedRequest& r : media) {
            // The service adds the size suffix to the base address, so the picture is asked for
            // within 2560 × 1440.
            QCOMPARE(r.path, QStringLiteral("/media/m1=w2560-h1440"));
            QVERIFY(f.server->isAccessTokenValid(r.bearerToken()));
        }
        // A row without an expected text demands complete silence in the log, not merely the
        // absence of an error.
        if (logged.isEmpty())
            QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join(u'\n')));
        else
            QVERIFY2(log.contains(logged), qPrintable(log.lines().join(u'\n')));
    }

    void launchPicker()
    {
        // The launcher's answer decides what launchPicker returns: the one made with true gives
        // success, the one made with false gives failure.
        auto launcher = std::make_shared<RecordingLauncher>(true);
        Platform::instance().setUrlLauncher(launcher);
        QVERIFY(photos->launchPicker(QStringLiteral("https://photos.google.com/picker/abc")));
        QCOMPARE(launcher->launched.size(), 1);
        Platform::instance().setUrlLauncher(std::make_shared<RecordingLauncher>(false));
        QVERIFY(!photos->launchPicker(QStringLiteral("https://photos.google.com/picker/abc")));
    }
};

QTEST_GUILESS_MAIN(TestPhotosPicker)
#include "tst_photospicker.moc"
