/*
 * Checks the fake Google server itself, so that tests relying on it can trust its answers:
 * authorisation, token exchange, Drive listing errors, injected faults and the photo picker. Most
 * requests are built by hand and sent with raw(), which returns status, body and redirect target
 * without judging them; only the fault test goes through the real Drive client. A token test first
 * gets a code from the authorisation page with authorizationCode() and then spends it with
 * postToken(). Server and network manager are new for every test. There is no general check for
 * wire problems afterwards, since the hand-made tests send bad requests on purpose.
 */
#include "GoogleFixture.h"

#include <qcoro/qcoronetworkreply.h>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

using namespace glimmora;
using namespace glimmora::fake;

namespace {

// The status stays 0 when no HTTP answer arrived at all, for instance after a dropped connection.
// The location is empty unless the answer carried that header.
struct RawAnswer
{
    int status = 0;
    QByteArray body;
    QByteArray location;
};

// The arguments are taken by value because a coroutine goes on after its caller's temporaries are
// gone. The manager is a reference and must outlive the task, which holds here as the callers wait
// for the result.
QCoro::Task<RawAnswer> raw(QNetworkAccessManager& nam, QByteArray verb, QUrl url, QByteArray body = {},
    QByteArray contentType = {}, QString bearer = {})
{
    QNetworkRequest request(url);
    // Qt 6 follows redirects by default. The tests need the 302 itself, and nothing listens at the
    // address it points to.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer.toLatin1());
    // An empty body sends the request without one. The reply is owned here, so status, body and
    // header are copied into the answer before it is destroyed.
    std::unique_ptr<QNetworkReply> reply(
        body.isEmpty() ? nam.sendCustomRequest(request, verb) : nam.sendCustomRequest(request, verb, body));
    // Waits for the reply to finish. An HTTP error does not throw, so a 400 or 401 reaches the
    // caller like any other answer.
    co_await reply.get();
    co_return RawAnswer {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
        reply->rawHeader("Location")};
}

// The PKCE challenge for a verifier: its SHA-256 hash in URL-safe base64 without padding. The 32
// bytes always give 43 characters; with the trailing "=" left on, the text would not match the
// standard form.
QString s256(const QString& verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

class TestFakeGoogleServer : public QObject
{
    Q_OBJECT

    GoogleFixture f;
    std::unique_ptr<QNetworkAccessManager> nam;

    // An authorisation code for the loopback address, as the consent page would redirect with it.
    QString authorizationCode(const QString& redirect, const QString& verifier, bool offline)
    {
        // Only the hash of the verifier goes out here. The verifier itself follows with the token
        // request, where the server can compare the two.
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("client_id"), f.server->clientId);
        q.addQueryItem(QStringLiteral("redirect_uri"), redirect);
        q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
        q.addQueryItem(QStringLiteral("scope"), GoogleAuthService::scopes.join(u' '));
        q.addQueryItem(QStringLiteral("state"), QStringLiteral("st"));
        q.addQueryItem(QStringLiteral("code_challenge"), s256(verifier));
        q.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
        // Leaving this out is what makes a code "online": exchanging it later gives an access
        // token but no refresh token.
        if (offline)
            q.addQueryItem(QStringLiteral("access_type"), QStringLiteral("offline"));
        QUrl url(f.server->baseUrl() + QStringLiteral("o/oauth2/v2/auth"));
        url.setQuery(q);
        const RawAnswer answer = QCoro::waitFor(raw(*nam, "GET", url));
        const QUrlQuery back(QUrl(QString::fromLatin1(answer.location)));
        // Full decoding turns 4%2F0A back into 4/0A. This matters because postToken() encodes the
        // value again, and a half-decoded code would be encoded twice. Without a redirect the
        // result is an empty string.
        return back.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    }

    RawAnswer postToken(const QList<std::pair<QString, QString>>& form)
    {
        return QCoro::waitFor(raw(*nam, "POST", QUrl(f.server->baseUrl() + QStringLiteral("token")),
            encodeForm(form), "application/x-www-form-urlencoded"));
    }

private Q_SLOTS:
    void init()
    {
        f = GoogleFixture();
        QVERIFY(f.start());
        // A new manager has no connections left open to the server of the previous test.
        nam = std::make_unique<QNetworkAccessManager>();
    }

    void authorizeRedirectsWithAnEncodedCode()
    {
        const QString redirect = QStringLiteral("http://127.0.0.1:4567/");
        QUrl url(f.server->baseUrl() + QStringLiteral("o/oauth2/v2/auth"));
        // Encoded as a form so that the plus sign in the state travels as %2B; a bare plus would
        // be read as a space.
        url.setQuery(QString::fromLatin1(encodeForm(
            {{QStringLiteral("client_id"), f.server->clientId}, {QStringLiteral("redirect_uri"), redirect},
                {QStringLiteral("response_type"), QStringLiteral("code")},
                {QStringLiteral("scope"), QStringLiteral("a b")},
                {QStringLiteral("state"), QStringLiteral("x+y")}})));
        const RawAnswer answer = QCoro::waitFor(raw(*nam, "GET", url));
        QCOMPARE(answer.status, 302);
        // The state must come back unchanged and encoded again, x+y as x%2By, and the slash in the
        // code must be encoded too.
        QVERIFY2(answer.location.startsWith("http://127.0.0.1:4567/?state=x%2By&code=4%2F0A"),
            answer.location.constData());

        url.setQuery(QStringLiteral(
            "client_id=unknown&redirect_uri=http%3A%2F%2F127.0.0.1%3A1%2F&response_type=code&scope=a"));
        const RawAnswer unknown = QCoro::waitFor(raw(*nam, "GET", url));
        QCOMPARE(unknown.status, 401); // an error page, never a redirect
        QVERIFY(unknown.location.isEmpty());
    }

    void tokenEndpoint_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // empty: success
        QTest::addColumn<bool>("refreshToken");
        // The last column says whether the answer must contain a refresh token. Only the offline
        // code gives one; renewing an access token with a refresh token does not bring another.
        QTest::newRow("offline code") << "ok" << 200 << "" << true;
        QTest::newRow("online code: no refresh token") << "online" << 200 << "" << false;
        QTest::newRow("code used twice") << "reuse" << 400 << "invalid_grant" << false;
        QTest::newRow("redirect_uri differs") << "redirect" << 400 << "redirect_uri_mismatch" << false;
        QTest::newRow("wrong verifier") << "verifier" << 400 << "invalid_grant" << false;
        QTest::newRow("missing verifier") << "noverifier" << 400 << "invalid_grant" << false;
        QTest::newRow("wrong secret") << "secret" << 401 << "invalid_client" << false;
        QTest::newRow("refresh") << "refresh" << 200 << "" << false;
        QTest::newRow("revoked refresh token") << "revoked" << 400 << "invalid_grant" << false;
        QTest::newRow("unknown grant") << "grant" << 400 << "unsupported_grant_type" << false;
    }

    void tokenEndpoint()
    {
        QFETCH(QString, scenario);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(bool, refreshToken);
        const QString redirect = QStringLiteral("http://127.0.0.1:4567/");
        // 43 characters is the shortest verifier that PKCE allows.
        const QString verifier = QStringLiteral("v").repeated(43);
        const QString code = authorizationCode(redirect, verifier, scenario != u"online");
        QVERIFY(code.startsWith(u"4/0A"));

        // The scenarios below change entries by position: 2 is the secret, 3 the redirect address,
        // 4 the grant type and 5 the verifier. The order must therefore stay, with the verifier
        // last because one scenario removes the last entry.
        QList<std::pair<QString, QString>> form {{QStringLiteral("code"), code},
            {QStringLiteral("client_id"), f.server->clientId},
            {QStringLiteral("client_secret"), f.server->clientSecret},
            {QStringLiteral("redirect_uri"), redirect},
            {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
            {QStringLiteral("code_verifier"), verifier}};
        // Spends the code once with success, so the request checked further down is the second
        // use.
        if (scenario == u"reuse")
            QCOMPARE(postToken(form).status, 200);
        if (scenario == u"redirect")
            form[3].second = QStringLiteral("http://127.0.0.1:4568/");
        if (scenario == u"verifier")
            form[5].second = QStringLiteral("w").repeated(43);
        if (scenario == u"noverifier")
            form.removeLast();
        if (scenario == u"secret")
            form[2].second = QStringLiteral("GOCSPX-fake secret/="); // '+' read as a space: wrong
        if (scenario == u"grant")
            form[4].second = QStringLiteral("password");
        // These scenarios replace the whole form and leave the code unspent. For "revoked" the
        // token is issued first and then withdrawn, so the server refuses a token it had once
        // handed out.
        if (scenario == u"refresh" || scenario == u"revoked") {
            const QString refresh = f.server->issueRefreshToken();
            if (scenario == u"revoked")
                f.server->revokeRefreshTokens();
            form = {{QStringLiteral("client_id"), f.server->clientId},
                {QStringLiteral("client_secret"), f.server->clientSecret},
                {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                {QStringLiteral("refresh_token"), refresh},
                {QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:1/")}}; // ignored
        }
        const RawAnswer answer = postToken(form);
        QCOMPARE(answer.status, status);
        const Json json = parseJson(answer.body);
        if (error.isEmpty()) {
            // The server is asked whether it accepts the token, so an answer that merely looks
            // right is not enough.
            QVERIFY(f.server->isAccessTokenValid(toQ(json["access_token"].get<std::string>())));
            QVERIFY(json["token_type"] == Json("Bearer"));
            QVERIFY(json["expires_in"].is_number_integer());
            // Works in both directions: a refresh token that is missing and one that should not be
            // there both fail.
            QCOMPARE(json.contains("refresh_token"), refreshToken);
        } else {
            QCOMPARE(toQ(json["error"].get<std::string>()), error);
            QVERIFY(json["error_description"].is_string());
        }
    }

    void driveRequestErrors_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<bool>("authorised");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        // The queries are already percent-encoded, as they go over the wire; this one reads
        // q='root' in parents.
        QTest::newRow("fine") << QByteArray("q=%27root%27+in+parents&pageSize=5") << true << 200 << "";
        // The query is valid here, so the 401 can only come from the missing token.
        QTest::newRow("no token") << QByteArray("q=trashed+%3D+false") << false << 401 << "authError";
        // Breaks off after "in", with no collection named, so the parser must report an error
        // instead of returning an empty list.
        QTest::newRow("malformed q") << QByteArray("q=%27root%27+in") << true << 400 << "invalid";
        QTest::newRow("unterminated literal") << QByteArray("q=name+%3D+%27a") << true << 400 << "invalid";
        QTest::newRow("unknown field") << QByteArray("fields=files(colour)") << true << 400 << "invalid";
        QTest::newRow("page size above 1000") << QByteArray("pageSize=5000") << true << 400 << "invalid";
        QTest::newRow("foreign page token") << QByteArray("pageToken=bm9wZQ") << true << 400 << "invalid";
    }

    void driveRequestErrors()
    {
        QFETCH(QByteArray, query);
        QFETCH(bool, authorised);
        QFETCH(int, status);
        QFETCH(QString, reason);
        const QString token = f.server->issueAccessToken();
        const QUrl url(f.server->baseUrl() + QStringLiteral("drive/v3/files?") + QString::fromLatin1(query));
        // A token is issued in every row but sent only in the authorised ones; an empty bearer
        // makes raw() leave the header out.
        const RawAnswer answer
            = QCoro::waitFor(raw(*nam, "GET", url, {}, {}, authorised ? token : QString()));
        QCOMPARE(answer.status, status);
        const Json json = parseJson(answer.body);
        if (reason.isEmpty())
            QVERIFY(json["kind"] == Json("drive#fileList"));
        else
            QCOMPARE(toQ(json["error"]["errors"][0]["reason"].get<std::string>()), reason);
    }

    // How each injected fault reaches a client of the fake.
    void faults_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // empty: success; "*": some transport error
        // Rows with an HTTP status expect it back in the client's message. The others pass 0
        // because the failure lies in the connection, the body or the timing.
        QTest::newRow("500") << int(Fault::Kind::Status) << 500 << "Drive API error 500: Injected failure";
        QTest::newRow("429") << int(Fault::Kind::Status) << 429 << "Drive API error 429: Injected failure";
        QTest::newRow("dropped connection") << int(Fault::Kind::Drop) << 0 << "*";
        QTest::newRow("truncated body") << int(Fault::Kind::Truncate) << 0 << "*";
        QTest::newRow("malformed body")
            << int(Fault::Kind::Malformed) << 0 << "Drive answer is not a JSON object";
        QTest::newRow("delayed") << int(Fault::Kind::Delay) << 0 << "";
    }

    void faults()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QString, error);
        QVERIFY(f.signIn());
        // 30 folders fit on one page of 100, so each listing is a single request, and skipping one
        // request spares exactly the first call.
        for (int i = 0; i < 30; ++i)
            f.server->addFolder(QStringLiteral("root"), QStringLiteral("folder %1").arg(i));
        // Only the requests after the first are hit, so the fault is counted per matching request. Qt resends
        // a request once when the connection closes early, so the fault stays until it is cleared.
        f.server->addFault("GET", QStringLiteral("^/drive/v3/files$"),
            Fault {Fault::Kind(kind), status, {}, {}, 300}, 1, -1);
        const auto first = QCoro::waitFor(f.drive->listFolders(QStringLiteral("root")));
        QVERIFY(first.ok());
        QElapsedTimer timer;
        timer.start();
        const auto second = QCoro::waitFor(f.drive->listFolders(QStringLiteral("root")));
        if (error.isEmpty()) {
            QVERIFY2(second.ok(), qPrintable(second.error().message));
            QCOMPARE(second->size(), 30);
            // The delay is 300 ms; the check allows 10 ms less because timers may fire slightly
            // early.
            QVERIFY(timer.elapsed() >= 290);
        } else {
            QVERIFY(!second.ok());
            // The wording of a transport error comes from the network layer, so for "*" it is
            // enough that the call failed.
            if (error != u"*")
                QCOMPARE(second.error().message, error);
        }
        // With the fault gone the same client must work again, which shows that a failed request
        // leaves nothing behind that blocks later ones.
        f.server->clearFaults();
        const auto third = QCoro::waitFor(f.drive->listFolders(QStringLiteral("root")));
        QVERIFY(third.ok());
        // Called here explicitly, as this class has no cleanup() to do it.
        const QString problems = f.wireProblems();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // Follows one picker session through its order: create it, be refused the items too early,
    // pick, list the items, then load the bytes.
    void pickerSessionLifecycle()
    {
        const QString token = f.server->issueAccessToken();
        const QString base = f.server->baseUrl();
        const RawAnswer created = QCoro::waitFor(
            raw(*nam, "POST", QUrl(base + QStringLiteral("v1/sessions")), "{}", "application/json", token));
        QCOMPARE(created.status, 200);
        const Json session = parseJson(created.body);
        const QString id = toQ(session["id"].get<std::string>());
        QVERIFY(session["mediaItemsSet"] == Json(false));
        QVERIFY(session["pollingConfig"].is_object());
        const QUrl list(base + QStringLiteral("v1/mediaItems?sessionId=") + id);
        // Before anything is picked, the list is refused with an error instead of being returned
        // empty, so a client has to wait for mediaItemsSet.
        const RawAnswer early = QCoro::waitFor(raw(*nam, "GET", list, {}, {}, token));
        QCOMPARE(early.status, 400);
        QVERIFY(parseJson(early.body)["error"]["status"] == Json("FAILED_PRECONDITION"));

        // Stands in for the user's choice. It must be set before the request to the pick address,
        // which applies it to this session and needs no token.
        f.server->setDefaultPick({FakeMediaItem {QStringLiteral("p1"), QStringLiteral("a.jpg")}});
        QCOMPARE(
            QCoro::waitFor(raw(*nam, "POST",
                               QUrl(base + QStringLiteral("_fake/sessions/") + id + QStringLiteral("/pick")),
                               "{}", "application/json"))
                .status,
            200);
        const RawAnswer picked = QCoro::waitFor(raw(*nam, "GET", list, {}, {}, token));
        QCOMPARE(picked.status, 200);
        const Json items = parseJson(picked.body)["mediaItems"];
        QVERIFY(items.size() == 1);
        // The address of an item is only a base; the wanted size is appended to it as a suffix.
        const QUrl bytes(
            toQ(items[0]["mediaFile"]["baseUrl"].get<std::string>()) + QStringLiteral("=w2560-h1440"));
        QCOMPARE(QCoro::waitFor(raw(*nam, "GET", bytes)).status, 403); // the bearer token is required
        const RawAnswer photo = QCoro::waitFor(raw(*nam, "GET", bytes, {}, {}, token));
        QCOMPARE(photo.status, 200);
        // The picked item was given only an id and a file name, so these bytes are the fake's own
        // default content.
        QCOMPARE(photo.body, QByteArray("JPEGDATA"));
    }
};

QTEST_GUILESS_MAIN(TestFakeGoogleServer)
#include "tst_fakegoogleserver.moc"
