#include "GoogleFixture.h"
#include "services/GooglePhotosService.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QSignalSpy>

using namespace glimmora;
using namespace glimmora::fake;

namespace {

// What one call gave, reduced to what the table compares: did it bring its data, and its error text.
struct Outcome
{
    bool ok = false;
    QString error;
};

const FakeMediaItem kPicked {QStringLiteral("p1"), QStringLiteral("a.jpg")};

// An HTTP date (as in Retry-After) that many seconds from now.
QByteArray httpDate(int seconds, const QDateTime& now = QDateTime::currentDateTimeUtc())
{
    return QLocale::c()
        .toString(now.addSecs(seconds), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
}

// The path of the call's own requests on the fake server.
QString endpointPath(const QString& call)
{
    if (call == u"drive")
        return QStringLiteral("/drive/v3/files");
    if (call == u"picker")
        return QStringLiteral("/v1/mediaItems");
    return QStringLiteral("/media/");
}

} // namespace

// The account's authorised client: a token Google rejects early is renewed once, a dead one signs the
// account out, and the token never leaves its origin.
class TestAuthorizedClient : public QObject
{
    Q_OBJECT

    GoogleFixture f;
    std::unique_ptr<GooglePhotosService> photos;

    Outcome run(const QString& which)
    {
        if (which == u"drive") {
            const auto folders = QCoro::waitFor(f.drive->listFolders(QStringLiteral("root")));
            return {folders.ok(), folders.ok() ? QString() : folders.error().message};
        }
        if (which == u"picker") {
            // A refused page is no error here: it gives the items so far (none) and is logged.
            const auto items = QCoro::waitFor(photos->listPickedMediaItems(QStringLiteral("s")));
            return {items.ok() && items->size() == 1, items.ok() ? QString() : items.error().message};
        }
        const PhotoMediaItem item {kPicked.id, *kPicked.filename, f.server->mediaBaseUrl(kPicked.id)};
        const auto path = QCoro::waitFor(photos->downloadAndCachePhoto(item));
        return {path && readFile(*path) == kPicked.bytes, {}};
    }

private Q_SLOTS:
    void init()
    {
        f = GoogleFixture();
        QVERIFY(f.start());
        photos = std::make_unique<GooglePhotosService>(f.auth.get());
        f.server->finishPicking(QStringLiteral("s"), {kPicked});
        f.server->addFolder(QStringLiteral("root"), QStringLiteral("Nyaralás"));
    }

    void cleanup()
    {
        const QString problems = f.wireProblems();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        photos.reset();
    }

    void rejectedToken_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("call");
        const QStringList calls {QStringLiteral("drive"), QStringLiteral("picker"), QStringLiteral("photo")};
        for (const char* scenario : {"expired on the server", "access token revoked, refresh token good",
                 "refresh answers invalid_grant", "refused again after a good refresh"}) {
            for (const QString& call : calls)
                QTest::addRow("%s, %s", scenario, qPrintable(call)) << QString::fromLatin1(scenario) << call;
        }
    }

    // Google rejects a token whose expiry the client still believes in.
    void rejectedToken()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, call);
        QVERIFY(f.signIn());
        const QString oldToken = f.auth->authClient()->credentials().accessToken;
        const QByteArray credentialFile = readFile(f.credentialPath());
        const bool renewable = scenario.startsWith(u"expired") || scenario.startsWith(u"access token");
        if (scenario.startsWith(u"expired") || scenario.startsWith(u"refresh answers"))
            f.server->expireAccessTokens();
        if (scenario.startsWith(u"access token"))
            f.server->revokeAccessTokens();
        if (scenario.startsWith(u"refresh answers"))
            f.server->revokeRefreshTokens();
        if (scenario.startsWith(u"refused again")) // the tokens stay good; the endpoint says 401 twice
            f.server->addFault(
                "GET", QStringLiteral("^") + endpointPath(call), Fault {Fault::Kind::Status, 401}, 0, 2);
        QSignalSpy signedIn(f.auth.get(), &GoogleAuthService::signedInChanged);

        LogCapture log;
        const Outcome outcome = run(call);
        QCOMPARE(outcome.ok, renewable);

        const auto refreshes = f.server->requests("POST", QStringLiteral("/token"));
        QCOMPARE(refreshes.size(), 1);
        QVERIFY(refreshes.first().body.contains("grant_type=refresh_token"));
        const auto sent = f.server->requests("GET", endpointPath(call));
        const bool retried = renewable || scenario.startsWith(u"refused again");
        QCOMPARE(sent.size(), retried ? 2 : 1);
        QCOMPARE(sent.first().bearerToken(), oldToken);
        if (retried) {
            QVERIFY(sent.last().bearerToken() != oldToken);
            QVERIFY(f.server->isAccessTokenValid(sent.last().bearerToken()));
        }

        if (renewable) {
            QVERIFY(f.auth->isSignedIn());
            QCOMPARE(signedIn.count(), 0);
            QCOMPARE(log.count(QStringLiteral("Signed out: ")), 0);
        } else {
            // As a failed silent sign-in: not signed in, one line, the credential file as it was.
            QVERIFY(!f.auth->isSignedIn() && !f.auth->authClient() && !f.auth->driveApi());
            QCOMPARE(signedIn.count(), 1);
            QCOMPARE(
                log.count(QStringLiteral("Signed out: Google no longer accepts the account's tokens: ")), 1);
            QCOMPARE(log.count(QStringLiteral("Token refresh failed")), 0);
            QVERIFY2(!log.lines().join(u'\n').contains(u"ya29") && !log.lines().join(u'\n').contains(u"1//"),
                qPrintable(log.lines().join(u'\n')));
            QCOMPARE(readFile(f.credentialPath()), credentialFile);
            if (call == u"drive")
                QVERIFY2(outcome.error.startsWith(u"Drive API error 401"), qPrintable(outcome.error));
            // Later calls find nobody signed in and send nothing.
            f.server->clearRequests();
            QCOMPARE(QCoro::waitFor(f.drive->listFolders(QStringLiteral("root"))).error().text(),
                QStringLiteral("Exception: Drive API nincs bejelentkezve!"));
            QVERIFY(QCoro::waitFor(photos->listPickedMediaItems(QStringLiteral("s")))->isEmpty());
            QVERIFY(f.server->requests().isEmpty());
        }
    }

    // Three requests in flight when Google expires the token: all three are rejected, one refresh serves
    // them all, and each is sent once more.
    void concurrentRejectionsShareOneRefresh()
    {
        QVERIFY(f.signIn());
        const QString oldToken = f.auth->authClient()->credentials().accessToken;
        f.server->expireAccessTokens();

        auto folders = std::make_shared<std::optional<Result<QList<DriveFile>>>>();
        auto items = std::make_shared<std::optional<Result<QList<PhotoMediaItem>>>>();
        auto photo = std::make_shared<std::optional<std::optional<QString>>>();
        auto t1 = storeResult(f.drive->listFolders(QStringLiteral("root")), folders);
        auto t2 = storeResult(photos->listPickedMediaItems(QStringLiteral("s")), items);
        auto t3 = storeResult(photos->downloadAndCachePhoto(PhotoMediaItem {
                                  kPicked.id, *kPicked.filename, f.server->mediaBaseUrl(kPicked.id)}),
            photo);
        QTRY_VERIFY_WITH_TIMEOUT(folders->has_value() && items->has_value() && photo->has_value(), 30'000);

        QVERIFY((*folders)->ok() && (*folders)->value().size() == 1);
        QVERIFY((*items)->ok() && (*items)->value().size() == 1);
        QVERIFY(photo->value().has_value());
        QCOMPARE(f.server->requests("POST", QStringLiteral("/token")).size(), 1);
        QCOMPARE(f.auth->authClient()->refreshCount(), 1);
        int withOld = 0, withNew = 0;
        for (const RecordedRequest& r : f.server->requests("GET", QString())) {
            if (r.bearerToken() == oldToken)
                ++withOld;
            else if (f.server->isAccessTokenValid(r.bearerToken()))
                ++withNew;
        }
        QCOMPARE(withOld, 3);
        QCOMPARE(withNew, 3);
    }

    void redirects_data()
    {
        QTest::addColumn<QString>("call"); // "list" or "download"
        QTest::addColumn<bool>("sameOrigin");
        QTest::newRow("list, same origin") << "list" << true;
        QTest::newRow("download, same origin") << "download" << true;
        QTest::newRow("list, to 127.0.0.2") << "list" << false;
        QTest::newRow("download, to 127.0.0.2") << "download" << false;
    }

    // The bearer token follows a redirect only within its own origin; elsewhere the request goes without it.
    void redirects()
    {
        QFETCH(QString, call);
        QFETCH(bool, sameOrigin);
        FakeGoogleServer elsewhere;
        if (!elsewhere.start(QHostAddress(QStringLiteral("127.0.0.2"))))
            QSKIP("127.0.0.2 cannot be bound here");
        QVERIFY(f.signIn());
        const QByteArray content("\xff\xd8 picture bytes");
        const QString fileId = f.server->addFile(
            QStringLiteral("root"), QStringLiteral("a.jpg"), QStringLiteral("image/jpeg"), content);
        const QString path = call == u"list" ? QStringLiteral("/drive/v3/files")
                                             : QStringLiteral("/drive/v3/files/") + fileId;
        // Where the redirect points: the same address again, or the same path on another host.
        Fault redirect {Fault::Kind::Redirect};
        redirect.status = 302;
        redirect.location = (sameOrigin ? f.server->baseUrl() : elsewhere.baseUrl()).toLatin1().chopped(1)
            + QUrl::toPercentEncoding(path, "/")
            + (call == u"list" ? QByteArray("?q=%27root%27+in+parents") : QByteArray("?alt=media"));
        f.server->addFault("GET", QStringLiteral("^") + path + u'$', redirect);

        bool ok = false;
        if (call == u"list") {
            ok = QCoro::waitFor(f.drive->listFolders(QStringLiteral("root"))).ok();
        } else {
            const auto file = QCoro::waitFor(
                f.drive->fetchImage(DriveFile {fileId, QStringLiteral("a.jpg"), QStringLiteral("image/jpeg"),
                    {}})).file;
            ok = file && readFile(*file) == content;
        }
        QCOMPARE(ok, sameOrigin); // elsewhere, no token: 401 there, and no refresh for that
        QCOMPARE(f.server->requests("POST", QStringLiteral("/token")).size(), 0);
        QVERIFY(f.auth->isSignedIn());

        const QString token = f.auth->authClient()->credentials().accessToken;
        const auto here = f.server->requests("GET", path);
        QCOMPARE(here.size(), sameOrigin ? 2 : 1);
        for (const RecordedRequest& r : here)
            QCOMPARE(r.bearerToken(), token);
        QCOMPARE(elsewhere.requests().size(), sameOrigin ? 0 : 1);
        for (const RecordedRequest& r : elsewhere.requests())
            QVERIFY2(r.header("Authorization").isEmpty(), r.header("Authorization").constData());
    }

    void retriesPassingFailures_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("kind"); // a Fault::Kind
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("failures"); // requests that fail before the server answers as usual
        QTest::addColumn<int>("requests"); // sent in all by the client (Qt itself resends a dropped one once)
        for (const char* call : {"drive", "picker", "photo"}) {
            for (int status : {429, 500, 502, 503, 504}) {
                QTest::addRow("%s, %d three times", call, status)
                    << call << int(Fault::Kind::Status) << status << 3 << 4;
                QTest::addRow("%s, %d four times", call, status)
                    << call << int(Fault::Kind::Status) << status << 4 << 4;
            }
            QTest::addRow("%s, dropped for good", call) << call << int(Fault::Kind::Drop) << 0 << -1 << 4;
            QTest::addRow("%s, truncated once", call) << call << int(Fault::Kind::Truncate) << 0 << 1 << 2;
            // Answers that no wait can change.
            for (int status : {400, 404, 501})
                QTest::addRow("%s, %d", call, status) << call << int(Fault::Kind::Status) << status << 1 << 1;
        }
    }

    // 429, 500, 502, 503, 504 and dropped connections are sent again, three times at most; what still fails
    // after that fails as before.
    void retriesPassingFailures()
    {
        QFETCH(QString, call);
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(int, failures);
        QFETCH(int, requests);
        QVERIFY(f.signIn());
        f.server->addFault(
            "GET", QStringLiteral("^") + endpointPath(call), Fault {Fault::Kind(kind), status}, 0, failures);

        LogCapture log;
        const Outcome outcome = run(call);
        const bool recovers = failures >= 0 && failures < requests;
        QCOMPARE(outcome.ok, recovers);
        const qsizetype sent = f.server->requests("GET", endpointPath(call)).size();
        QVERIFY2(kind == int(Fault::Kind::Drop) ? sent >= requests : sent == requests,
            qPrintable(QString::number(sent)));
        QCOMPARE(log.count(QStringLiteral("failed in passing")), requests - 1);
        if (!recovers && call == u"drive" && kind == int(Fault::Kind::Status))
            QVERIFY2(outcome.error.startsWith(QStringLiteral("Drive API error %1").arg(status)),
                qPrintable(outcome.error));
        QVERIFY(f.auth->isSignedIn());
    }

    // A POST is sent again only after a 429: Google may have acted on one whose answer failed otherwise, and
    // a second create would leave two backup files. An update (PATCH) is sent again.
    void postsAreResentOnlyAfter429_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("requests");
        QTest::newRow("create, 429") << QByteArray("POST") << 429 << 2;
        QTest::newRow("create, 503") << QByteArray("POST") << 503 << 1;
        QTest::newRow("create, 500") << QByteArray("POST") << 500 << 1;
        QTest::newRow("update, 503") << QByteArray("PATCH") << 503 << 2;
    }

    void postsAreResentOnlyAfter429()
    {
        QFETCH(QByteArray, verb);
        QFETCH(int, status);
        QFETCH(int, requests);
        QVERIFY(f.signIn());
        const QString existing = f.server->addFile(
            QStringLiteral("root"), QStringLiteral("b.json"), QStringLiteral("application/json"), "{}");
        f.server->addFault(verb, QStringLiteral("^/upload/"), Fault {Fault::Kind::Status, status}, 0, 1);

        const auto drive = f.auth->driveApi();
        const Json metadata = {{"name", "b.json"}};
        const Result<DriveFile> written = verb == "POST"
            ? QCoro::waitFor(drive->create(metadata, "{\"a\":1}", "application/json"))
            : QCoro::waitFor(drive->update(existing, Json::object(), "{\"a\":1}", "application/json"));
        QCOMPARE(written.ok(), requests == 2);
        QCOMPARE(f.server->requests(verb, QStringLiteral("/upload/")).size(), requests);
        QCOMPARE(f.server->driveFilesNamed(QStringLiteral("b.json")).size(),
            verb == "POST" && requests == 2 ? 2 : 1);
    }

    void retryAfterHeader_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<qint64>("ms"); // -1: none
        // Read against the time the dates were written at, however long the rows wait for their turn.
        QTest::addColumn<QDateTime>("now");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QTest::newRow("seconds") << QByteArray("5") << qint64(5000) << now;
        QTest::newRow("seconds, spaced") << QByteArray(" 0 ") << qint64(0) << now;
        QTest::newRow("an HTTP date ahead") << httpDate(10, now) << qint64(10'000) << now;
        QTest::newRow("an HTTP date past") << httpDate(-60, now) << qint64(0) << now;
        QTest::newRow("negative") << QByteArray("-1") << qint64(-1) << now;
        QTest::newRow("not a number nor a date") << QByteArray("soon") << qint64(-1) << now;
        QTest::newRow("past 64 bits") << QByteArray("99999999999999999999") << qint64(-1) << now;
        QTest::newRow("absent") << QByteArray() << qint64(-1) << now;
    }

    void retryAfterHeader()
    {
        QFETCH(QByteArray, header);
        QFETCH(qint64, ms);
        QFETCH(QDateTime, now);
        const auto read = retryAfterMs(header, now);
        QCOMPARE(read.has_value(), ms >= 0);
        if (read) // an HTTP date counts whole seconds
            QVERIFY2(*read <= ms && *read > ms - 1000, qPrintable(QString::number(*read)));
    }

    void waitsBetweenTries_data()
    {
        QTest::addColumn<QByteArray>("retryAfter"); // empty: none
        QTest::addColumn<int>("baseMs");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("leastMs"); // the waits, at least
        QTest::newRow("backoff, no header") << QByteArray() << 100 << 3 << 4 << 75 + 150 + 300;
        QTest::newRow("Retry-After 1 s") << QByteArray("1") << 5 << 1 << 2 << 1000;
        // Made when the row runs: "+2" is an HTTP date two seconds ahead.
        QTest::newRow("Retry-After as an HTTP date") << QByteArray("+2") << 5 << 1 << 2 << 1000;
        QTest::newRow("Retry-After past the limit is not waited for") << QByteArray("31") << 5 << 1 << 1 << 0;
    }

    // The waits double from the base delay; a Retry-After up to the limit replaces them.
    void waitsBetweenTries()
    {
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, baseMs);
        QFETCH(int, failures);
        QFETCH(int, requests);
        QFETCH(int, leastMs);
        QVERIFY(f.signIn());
        f.auth->setRetryPolicy(RetryPolicy {3, baseMs, 30'000});
        Fault busy {Fault::Kind::Status, 429};
        if (retryAfter.startsWith('+'))
            retryAfter = httpDate(retryAfter.mid(1).toInt());
        if (!retryAfter.isEmpty())
            busy.headers.append({QByteArrayLiteral("Retry-After"), retryAfter});
        f.server->addFault("GET", QStringLiteral("^/drive/v3/files$"), busy, 0, failures);

        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = run(QStringLiteral("drive"));
        QVERIFY2(clock.elapsed() >= leastMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(outcome.ok, requests > failures);
        QCOMPARE(f.server->requests("GET", QStringLiteral("/drive/v3/files")).size(), requests);
    }

    // A cancel or a sign-out ends a wait between tries at once, however long it was to last.
    void cancelDuringWaitStopsAtOnce_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("search cancelled") << false;
        QTest::newRow("signed out") << true;
    }

    void cancelDuringWaitStopsAtOnce()
    {
        QFETCH(bool, signOut);
        QVERIFY(f.signIn());
        f.auth->setRetryPolicy(RetryPolicy {3, 60'000, 30'000});
        f.server->addFault(
            "GET", QStringLiteral("^/drive/v3/files$"), Fault {Fault::Kind::Status, 503}, 0, -1);
        bool cancel = false;
        auto found = std::make_shared<std::optional<Result<QList<DriveFile>>>>();
        auto task = storeResult(
            f.drive->findImagesRecursive(QStringLiteral("root"), {}, [&cancel] { return cancel; }, {}),
            found);
        QTRY_COMPARE(f.server->requests("GET", QStringLiteral("/drive/v3/files")).size(), 1);
        if (signOut)
            QVERIFY(QCoro::waitFor(f.auth->signOut()).ok());
        else
            cancel = true;
        // Well before the first wait of a minute would end.
        QTRY_VERIFY_WITH_TIMEOUT(found->has_value(), 5000);
        // A cancelled search is no error; a client closed under it fails the search.
        QCOMPARE((*found)->ok(), !signOut);
        QCOMPARE(f.server->requests("GET", QStringLiteral("/drive/v3/files")).size(), 1);
    }

    // The token's lifetime as the endpoint states it, within what the expiry arithmetic can hold: a
    // lifetime of 2^63 seconds used to overflow it.
    void tokenLifetime_data()
    {
        QTest::addColumn<QByteArray>("expiresIn");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("Google's hour") << QByteArray("3599") << qint64(3599);
        QTest::newRow("absent") << QByteArray() << qint64(3600);
        QTest::newRow("as text") << QByteArray("\"60\"") << qint64(3600);
        QTest::newRow("negative") << QByteArray("-5") << qint64(0);
        QTest::newRow("past a year") << QByteArray("9223372036854775807") << kMaxTokenLifetimeSeconds;
        QTest::newRow("past 64 bits signed")
            << QByteArray("18446744073709551615") << kMaxTokenLifetimeSeconds;
        QTest::newRow("most negative") << QByteArray("-9223372036854775808") << qint64(0);
    }

    void tokenLifetime()
    {
        QFETCH(QByteArray, expiresIn);
        QFETCH(qint64, seconds);
        HttpResponse response;
        response.status = 200;
        response.body = "{\"access_token\":\"ya29.t\""
            + (expiresIn.isEmpty() ? QByteArray() : ",\"expires_in\":" + expiresIn) + "}";
        const Result<TokenGrant> grant = tokenGrantFromAnswer(response);
        QVERIFY(grant.ok());
        QCOMPARE(grant->expiresIn, seconds);
        QCOMPARE(grant->accessToken, QStringLiteral("ya29.t"));
    }
};

QTEST_GUILESS_MAIN(TestAuthorizedClient)
#include "tst_authorizedclient.moc"
