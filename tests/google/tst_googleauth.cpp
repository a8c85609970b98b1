/*
 * Exercises sign-in, token refresh and sign-out of GoogleAuthService, and the Drive calls that
 * depend on them, against a fake Google server. Before a test or data row runs, init() builds a
 * new GoogleFixture whose server, service and folders the test then uses through f. Results are
 * checked from several sides: the service's own state, the requests the server recorded, the
 * credential file and the captured log. Where nothing has to happen meanwhile, a test blocks on
 * QCoro::waitFor; where it must act during a pending sign-in, it starts the task with storeResult
 * and spins the event loop with QTRY macros.
 */
#include "FileSizeLimit.h"
#include "GoogleFixture.h"
#include "services/IsoDateTime.h"
#include "TestLaunchers.h"

#include <csignal>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QUrlQuery>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace glimmora;
using namespace glimmora::fake;

namespace {

// A local process that races the browser: it calls the loopback address with a wrong state first, and only
// when that was turned away does the real browser (an HTTP client) follow the consent.
class ForgingLauncher : public UrlLauncher
{
public:
    [[nodiscard]] bool canLaunch(const QUrl&) const override { return true; }
    bool launch(const QUrl& url) override
    {
        // The redirect address is itself percent-encoded inside the consent query, so it is fully
        // decoded before a new query is appended to it.
        const QUrl redirect(
            QUrlQuery(pageTarget(url)).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        // The state "forged" cannot match the real one, which browserSignIn requires to have at
        // least 16 characters. The code is well formed, so only the state gives the receiver a
        // reason to turn the call away.
        QNetworkReply* reply = m_nam.get(
            QNetworkRequest(QUrl(redirect.toString() + QStringLiteral("?state=forged&code=4%2Fstolen"))));
        // The real browser is started only from this handler, which fixes the order: the forged
        // call has been answered before the genuine redirect can arrive. The reply belongs to
        // m_nam, so destroying the launcher also drops a handler that has not run yet.
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, url] {
            // Without an HTTP answer the attribute is an invalid variant and gives 0, so a refused
            // connection is distinct from the 400 the test expects.
            forgedStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            forgedPage = QString::fromUtf8(reply->readAll());
            reply->deleteLater();
            m_browser.launch(url);
        });
        // Success is reported before the forged request has been answered, because the answer
        // needs the event loop, which runs again only after this returns.
        return true;
    }
    int forgedStatus = 0;
    QString forgedPage;

private:
    QNetworkAccessManager m_nam;
    HttpFollowingLauncher m_browser;
};

// Whole seconds until the given time, negative once it has passed and truncated towards zero:
// 3599.4 seconds ahead gives 3599. Text that does not parse gives -999999, far outside the 120
// second tolerance the callers allow, so it fails their check without a separate test.
qint64 secondsFromNow(const QString& iso)
{
    const auto parsed = parseIsoDateTime(iso);
    return parsed ? (parsed->value.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch()) / 1000
                  : -999999;
}

} // namespace

// Qt Test calls a function named X once for each row of X_data, with init() and cleanup() around
// each row. The rows share no service state, since f is replaced every time.
class TestGoogleAuth : public QObject
{
    Q_OBJECT

    GoogleFixture f;

private Q_SLOTS:
    void init()
    {
        f = GoogleFixture();
        QVERIFY(f.start());
    }

    // Qt Test also runs this after a failed test. Problems the fixture noted on the wire fail a
    // test whose own checks passed. The launcher lives in the process-wide Platform, so it is
    // taken out here rather than left for the next test.
    void cleanup()
    {
        const QString problems = f.wireProblems();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        Platform::instance().setUrlLauncher(nullptr);
    }

    // Rows that are not accepted leave the last three columns empty, because the test returns
    // before it reads them.
    void credentialText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("data"); // the access token written back
        QTest::addColumn<QString>("expiry"); // written back; empty: one hour from now
        QTest::addColumn<QString>("refreshToken"); // empty: null

        // Member order, spacing and the three millisecond digits matter here: for this row the
        // rewritten file is compared byte for byte with this text.
        const QByteArray full
            = "{\"type\":\"Bearer\",\"data\":\"ya29.a\",\"expiry\":\"2031-01-02T03:04:05.678Z\","
              "\"refreshToken\":\"1//r\"}";
        QTest::newRow("as written by a sign-in") << full << true << "ya29.a"
                                                 << "2031-01-02T03:04:05.678Z"
                                                 << "1//r";
        // Text that is not a JSON object is taken as the access token itself, without the white
        // space around it. It carries no expiry, so one hour from now is written.
        QTest::newRow("bare token, trimmed") << QByteArray("  ya29.bare\n") << true << "ya29.bare"
                                             << ""
                                             << "";
        QTest::newRow("access_token member")
            << QByteArray("{\"access_token\":\"ya29.b\"}") << true << "ya29.b"
            << ""
            << "";
        // A JSON null counts as a missing member, for data as well as refreshToken. Any other
        // wrong type is refused, as the number and list rows below show.
        QTest::newRow("null data falls back to access_token")
            << QByteArray("{\"data\":null,\"access_token\":\"ya29.c\",\"refreshToken\":null}") << true
            << "ya29.c"
            << ""
            << "";
        // 05:04:05 at +02:00 is 03:04:05 in UTC. Milliseconds are written even when the input had
        // none.
        QTest::newRow("offset expiry becomes UTC")
            << QByteArray("{\"data\":\"d\",\"expiry\":\"2031-01-02T05:04:05+02:00\"}") << true << "d"
            << "2031-01-02T03:04:05.000Z"
            << "";
        // This is valid JSON, but it has neither data nor access_token, so the whole text becomes
        // the token with its inner space kept.
        QTest::newRow("object without a token is the token")
            << QByteArray("{\"foo\": 1}") << true << "{\"foo\": 1}"
            << ""
            << "";
        // Without a zone the moment is ambiguous, so the text is refused instead of being read as
        // local time or UTC.
        QTest::newRow("zone-less expiry")
            << QByteArray("{\"data\":\"d\",\"expiry\":\"2031-01-02T03:04:05\"}") << false << ""
            << ""
            << "";
        QTest::newRow("expiry not a date")
            << QByteArray("{\"data\":\"d\",\"expiry\":\"soon\"}") << false << ""
            << ""
            << "";
        QTest::newRow("expiry a number") << QByteArray("{\"data\":\"d\",\"expiry\":5}") << false << ""
                                         << ""
                                         << "";
        QTest::newRow("data a number") << QByteArray("{\"data\": 5}") << false << ""
                                       << ""
                                       << "";
        QTest::newRow("access_token a list") << QByteArray("{\"access_token\":[1]}") << false << ""
                                             << ""
                                             << "";
        QTest::newRow("refreshToken a number")
            << QByteArray("{\"data\":\"d\",\"refreshToken\":7}") << false << ""
            << ""
            << "";
        // Text in braces that does not parse is refused and does not fall back to being a bare
        // token. It contains a token so that the log check has something to find if the error
        // message quoted the input.
        QTest::newRow("syntax error")
            << QByteArray("{\"data\":\"ya29.secret\" \"refreshToken\"}") << false << ""
            << ""
            << "";
        // The brackets balance, so nothing but the depth is unusual. A parser that recurses once
        // per level could run out of stack on 100000 levels; the text has to be refused like any
        // other bad input.
        QTest::newRow("nested too deep") << (QByteArray("{\"data\":\"ya29.deep\",\"x\":")
            + QByteArray(100000, '[') + QByteArray(100000, ']') + "}")
                                         << false << ""
                                         << ""
                                         << "";
        // It opens as an object and closes as an array, so the outer braces alone must not make it
        // pass as JSON.
        QTest::newRow("JSON array in braces") << QByteArray("{\"data\":\"ya29.secret\"]}") << false << ""
                                              << ""
                                              << "";
    }

    void credentialText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        QFETCH(QString, data);
        QFETCH(QString, expiry);
        QFETCH(QString, refreshToken);

        QVERIFY(writeFile(f.auth->_getTokenFile(), text));
        LogCapture log;
        QCOMPARE(QCoro::waitFor(f.auth->trySilentSignIn()), accepted);
        QCOMPARE(f.auth->isSignedIn(), accepted);
        // The token is not checked with Google here, so a dead one is noticed only at a later
        // Drive request. expiredToken relies on this when it signs in with an expired token.
        QVERIFY(f.server->requests().isEmpty()); // no request to Google at sign-in

        const QByteArray written = readFile(f.credentialPath());
        if (!accepted) {
            // Bad content is logged with this prefix, while a file that cannot be read at all is
            // logged as "Silent sign-in failed", as the next test shows.
            QCOMPARE(log.count(QStringLiteral("Sign in with credentials failed: ")), 1);
            QVERIFY2(!log.lines().join(u'\n').contains(u"ya29"), qPrintable(log.lines().join(u'\n')));
            QCOMPARE(written, text); // left in place
            return;
        }
        QVERIFY(log.lines().isEmpty());
        const Json json = parseJson(written);
        QVERIFY(json.is_object());
        // Keys are collected in the order the parser yields them, so the comparison pins both the
        // set and the order. Alphabetical order would put data first and type last.
        QStringList keys;
        for (const auto& [key, value] : json.items())
            keys.append(toQ(key));
        QCOMPARE(keys, QStringList({"type", "data", "expiry", "refreshToken"}));
        QCOMPARE(toQ(json["type"].get<std::string>()), QStringLiteral("Bearer"));
        QCOMPARE(toQ(json["data"].get<std::string>()), data);
        // The written time needs its zone mark: the same reader refuses a zone-less expiry at the
        // next start.
        const QString writtenExpiry = toQ(json["expiry"].get<std::string>());
        QVERIFY(writtenExpiry.endsWith(u'Z'));
        // The default lifetime is 3600 seconds. If 3599 are left when the check runs, the
        // difference is 1, well within the 120 allowed for a slow machine.
        if (expiry.isEmpty())
            QVERIFY2(qAbs(secondsFromNow(writtenExpiry) - 3600) < 120, qPrintable(writtenExpiry));
        else
            QCOMPARE(writtenExpiry, expiry);
        // A missing refresh token is written as an explicit null, not as an empty string or an
        // absent key.
        if (refreshToken.isEmpty())
            QVERIFY(json["refreshToken"].is_null());
        else
            QCOMPARE(toQ(json["refreshToken"].get<std::string>()), refreshToken);
        if (QTest::currentDataTag() == QByteArray("as written by a sign-in"))
            QCOMPARE(written, text); // rewritten with the same content
        // Qt keeps one hex digit each for owner, user, group and other. Mode 0600 reads as 0x6600,
        // and the mask 0x7077 leaves 0x6000, which is read and write for the owner. A single group
        // or other bit would make the comparison fail.
        QCOMPARE(QFile::permissions(f.credentialPath()) & QFileDevice::Permissions(0x7077),
            QFileDevice::ReadOwner
                | QFileDevice::WriteOwner); // owner, group and other; not the "user" mirror
        QCOMPARE(f.auth->authClient()->credentials().accessToken, data);
        // The file holds no scopes, so the client must get them from the service's own list.
        QCOMPARE(f.auth->authClient()->credentials().scopes, GoogleAuthService::scopes);
    }

    void credentialFileNotRegular_data()
    {
        QTest::addColumn<QString>("kind");
        // Opening a FIFO for reading normally blocks until some process opens it for writing, and
        // here none does.
        QTest::newRow("FIFO") << "fifo";
        // Reading /dev/zero never reaches an end of file, so a plain read-all would grow without
        // bound.
        QTest::newRow("link to /dev/zero") << "zero";
    }

    // Answers at once instead of blocking the start or filling memory.
    void credentialFileNotRegular()
    {
        QFETCH(QString, kind);
        // Neither mkfifo nor link creates missing folders, so the folder must exist by the time
        // the path is returned.
        const QString path = f.auth->_getTokenFile();
        if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!QCoro::waitFor(f.auth->trySilentSignIn()));
        QVERIFY(timer.elapsed() < 1000);
        QVERIFY(!f.auth->isSignedIn());
        QCOMPARE(log.lines(), QStringList({"Silent sign-in failed: not a regular file"}));
    }

    // A full disk keeps the old file whole; the failure is logged, the secret is not.
    void fullDiskKeepsTheOldCredentialFile()
    {
        const QByteArray old
            = "{\"type\":\"Bearer\",\"data\":\"ya29.old\",\"expiry\":\"2031-01-02T03:04:05.000Z\","
              "\"refreshToken\":null}";
        QVERIFY(writeFile(f.auth->_getTokenFile(), old));
        LogCapture log;
        // The result is kept outside the block so that it is checked only after the limit has been
        // lifted. A check inside would have its own output written under the limit.
        bool signedIn = false;
        {
            // The new token alone is 5 + 4000 = 4005 characters, so the write has to fail partway
            // at 1024 bytes. The old file is far smaller than the limit.
            FileSizeLimit limit(1024);
            QVERIFY(limit.ok());
            signedIn = QCoro::waitFor(
                f.auth->signInWithCredentialsJson(QStringLiteral("ya29.") + QString(4000, u'n')));
        }

        QVERIFY(!signedIn);
        QCOMPARE(log.count(QStringLiteral("Sign in with credentials failed: ")), 1);
        QVERIFY(!log.lines().join(u'\n').contains(u"ya29"));
        QCOMPARE(readFile(f.credentialPath()), old);
        // Besides the old file, nothing may stay behind in the folder, such as a partly written
        // file under another name.
        QCOMPARE(QDir(QFileInfo(f.credentialPath()).path()).entryList(QDir::Files),
            QStringList({"credentials.json"}));
    }

    void credentialFolderAndFileOwnerOnlyWhateverTheUmask()
    {
        // With an empty mask, files and folders get exactly the mode the code asks for, so a mode
        // that relied on the usual mask would show. The old mask is put back before the first
        // check, since a failing check returns at once.
        const mode_t previous = ::umask(0);
        const bool signedIn = QCoro::waitFor(f.auth->signInWithCredentialsJson(QStringLiteral("ya29.fresh")));
        ::umask(previous);
        QVERIFY(signedIn);
        // The mask 0x0FFF keeps the user, group and other digits. The file must give 0x0600 and
        // its folder 0x0700, which needs the execute bit to be entered.
        QCOMPARE(
            QFile::permissions(f.credentialPath()) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);
        QCOMPARE(QFile::permissions(QFileInfo(f.credentialPath()).path()) & 0x0FFF,
            QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    }

    // A missing file is the normal state before the first sign-in, so the answer is false but,
    // unlike the other failures, nothing is logged.
    void noCredentialFileIsSilent()
    {
        LogCapture log;
        QVERIFY(!QCoro::waitFor(f.auth->trySilentSignIn()));
        QVERIFY(log.lines().isEmpty());
        QVERIFY(QFileInfo(f.credentialPath()).dir().exists()); // the folder is made on asking
    }

    void noDocumentsDirectory()
    {
        struct NoDocuments : StandardDirectories
        {
            // An empty path stands for a system without a documents folder. It has to be reported
            // as such, not joined with a file name into some other location.
            [[nodiscard]] QString documentsDirectory() const override { return {}; }
        };
        Platform::instance().setDirectories(std::make_shared<NoDocuments>());
        LogCapture log;
        QVERIFY(!QCoro::waitFor(f.auth->trySilentSignIn()));
        QCOMPARE(log.lines(), QStringList({"Silent sign-in failed: no documents directory"}));
    }

    // The file is written after the client is set, so a failed write leaves the account signed in.
    void unwritableCredentialFile()
    {
        QVERIFY(QDir().mkpath(f.dir->filePath(QStringLiteral("documents"))));
        // A plain file takes the name the folder needs, so creating the folder fails. Unlike
        // removed write permission, this also stops a process running as root.
        QVERIFY(writeFile(f.dir->filePath(QStringLiteral("documents/glimmora")), "a file, not a folder"));
        LogCapture log;
        // The call returns false although the account is signed in, because its result also covers
        // saving the file. A caller cannot read false as signed out and has to ask isSignedIn().
        QVERIFY(!QCoro::waitFor(f.auth->signInWithCredentialsJson(QStringLiteral("ya29.unwritten"))));
        QVERIFY(f.auth->isSignedIn());
        QCOMPARE(log.count(QStringLiteral("Sign in with credentials failed: ")), 1);
        QVERIFY(!log.lines().join(u'\n').contains(u"ya29"));
    }

    void browserSignIn_data()
    {
        QTest::addColumn<QString>("client");
        QTest::newRow("HTTP client as browser") << "http";
        QTest::newRow("wrong state first, then the browser") << "forged";
        QTest::newRow("headless Chromium") << "chromium";
    }

    // The whole consent: loopback redirect with a percent-encoded code, state, PKCE, offline access.
    void browserSignIn()
    {
        QFETCH(QString, client);
        const bool chromium = client == u"chromium";
        if (chromium && !ChromiumLauncher::isAvailable())
            QSKIP("chromium is not installed (scripts/setup installs it)");
        // The two pointers stay null in the rows that do not use them, and the checks further down
        // use that to choose what applies. Holding them here keeps the launcher readable after the
        // sign-in.
        std::shared_ptr<ChromiumLauncher> browser;
        std::shared_ptr<ForgingLauncher> forger;
        if (chromium) {
            browser = std::make_shared<ChromiumLauncher>();
            Platform::instance().setUrlLauncher(browser);
        } else if (client == u"forged") {
            forger = std::make_shared<ForgingLauncher>();
            Platform::instance().setUrlLauncher(forger);
        } else {
            Platform::instance().setUrlLauncher(std::make_shared<HttpFollowingLauncher>());
        }
        // The spy is attached before the sign-in starts; a single signal is expected even when a
        // forged call came first.
        QSignalSpy signedIn(f.auth.get(), &GoogleAuthService::signedInChanged);

        LogCapture log;
        // The result is shared with storeResult, so it stays valid for a late write even if a
        // failed check ends this function first.
        auto result = std::make_shared<std::optional<bool>>();
        auto task = storeResult(f.auth->signInWithBrowser(), result);
        // The waiting macro runs the event loop, without which the launchers' network replies
        // would never be delivered. The long limit leaves time for Chromium to start.
        QTRY_VERIFY2_WITH_TIMEOUT(
            result->has_value(), qPrintable(browser ? browser->output() : QString()), 120'000);
        QVERIFY2(**result, qPrintable(log.lines().join(u'\n')));
        QVERIFY(f.auth->isSignedIn());
        QCOMPARE(signedIn.count(), 1);

        // One consent request is expected in the forged row too, since the forged call goes
        // straight to the loopback address and never visits the consent page.
        const auto authorize = f.server->requests("GET", QStringLiteral("/o/oauth2/v2/auth"));
        QCOMPARE(authorize.size(), 1);
        const RecordedRequest& consent = authorize.first();
        QCOMPARE(consent.queryValue(QStringLiteral("scope")), GoogleAuthService::scopes.join(u' '));
        QCOMPARE(consent.queryValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        QCOMPARE(consent.queryValue(QStringLiteral("access_type")), QStringLiteral("offline"));
        QVERIFY(consent.queryValue(QStringLiteral("state")).size() >= 16);
        const QUrl redirect(consent.queryValue(QStringLiteral("redirect_uri")));
        QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));

        const auto tokenRequests = f.server->requests("POST", QStringLiteral("/token"));
        QCOMPARE(tokenRequests.size(), 1);
        // The slash in the code must reach the token endpoint as %2F. Encoding the still encoded
        // code from the redirect again would send 4%252F0A.
        QVERIFY(tokenRequests.first().body.contains("code=4%2F0A")); // decoded once, encoded once
        if (forger) {
            // Turned away with a page of its own; the receiver went on listening for the real redirect.
            QCOMPARE(forger->forgedStatus, 400);
            QVERIFY2(forger->forgedPage.contains(u"Ismeretlen bejelentkezési kérés"),
                qPrintable(forger->forgedPage));
        }
        if (browser) {
            // The page the browser ends on is ours, not an "empty response" error.
            QTRY_VERIFY_WITH_TIMEOUT(browser->hasExited(), 60'000);
            const QString page = browser->output();
            QVERIFY2(
                page.contains(u"Sikeres bejelentkezés") && page.contains(u"bezárhatod"), qPrintable(page));
            QVERIFY2(!page.contains(u"ERR_"), qPrintable(page));
        }

        // The listener is gone once the browser came back.
        QTcpSocket probe;
        // The port comes from the redirect address the consent request carried, so the probe hits
        // the very listener this sign-in used. A closed port normally refuses at once; the 3
        // seconds are only an upper bound.
        probe.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
        QVERIFY(!probe.waitForConnected(3000));

        const Json file = parseJson(readFile(f.credentialPath()));
        QVERIFY(file.is_object());
        QVERIFY(f.server->isAccessTokenValid(toQ(file["data"].get<std::string>())));
        QVERIFY(file["refreshToken"].is_string());
        // After the sign-in the test may wait up to 60 seconds for the browser to exit and 3 more
        // for the probe, so the 120 second tolerance must not be cut much.
        QVERIFY(qAbs(secondsFromNow(toQ(file["expiry"].get<std::string>())) - 3599) < 120);

        // A real Drive call at the end shows that the running service uses the new token, not
        // merely that the file holds it.
        const auto folders = QCoro::waitFor(f.drive->listFolders(QStringLiteral("root")));
        QVERIFY2(folders.ok(), qPrintable(folders.error().message));
    }

    void browserSignInFailure_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("logged");
        // Only zero or not zero is checked, because Qt may send a dropped request again and the
        // server then records more than one.
        QTest::addColumn<int>("tokenRequests");
        QTest::newRow("consent refused") << "deny"
                                         << "Sign-in failed: access_denied" << 0;
        QTest::newRow("code refused") << "refuse"
                                      << "Sign-in failed: invalid_grant: Malformed auth code." << 1;
        // Only the prefix is expected, since the rest is the text of a network error.
        QTest::newRow("token endpoint drops") << "drop"
                                              << "Sign-in failed: " << 1;
    }

    void browserSignInFailure()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, logged);
        QFETCH(int, tokenRequests);
        // A refused consent comes back to the loopback address without a code, so the token
        // endpoint must not be called at all.
        if (scenario == u"deny")
            f.server->setDenyConsent(true);
        // The expected log line joins both members of this answer: the error, a colon and the
        // description.
        if (scenario == u"refuse")
            f.server->addFault("POST", QStringLiteral("^/token$"),
                Fault {Fault::Kind::Status, 400,
                    "{\"error\":\"invalid_grant\",\"error_description\":\"Malformed auth code.\"}"});
        if (scenario == u"drop")
            f.server->addFault(
                "POST", QStringLiteral("^/token$"), Fault {Fault::Kind::Drop}, 0, -1); // Qt resends once
        Platform::instance().setUrlLauncher(std::make_shared<HttpFollowingLauncher>());

        LogCapture log;
        QVERIFY(!QCoro::waitFor(f.auth->signInWithBrowser()));
        QVERIFY2(log.contains(logged), qPrintable(log.lines().join(u'\n')));
        QVERIFY(!f.auth->isSignedIn());
        // A failed sign-in must not leave a credential file for the next start to pick up.
        QVERIFY(!QFile::exists(f.credentialPath()));
        QCOMPARE(f.server->requests("POST", QStringLiteral("/token")).isEmpty(), tokenRequests == 0);
    }

    void consentPage_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in") << "browser" << true;
        QTest::newRow("consent refused") << "deny" << false;
        QTest::newRow("cancelled") << "cancel" << false;
        QTest::newRow("no redirect in time") << "timeout" << false;
    }

    // The consent address, with its state, never goes on a command line (any local user reads those): the
    // browser gets an owner-only page in the runtime folder that sends it on, deleted when the sign-in ends.
    void consentPage()
    {
        QFETCH(QString, end);
        QFETCH(bool, signedIn);
        const QString runtime = f.dir->filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        // The environment belongs to the whole process, and a failed check returns early, so the
        // old value is put back by a guard instead of a last statement.
        const auto restore = qScopeGuard([&oldRuntime] { qputenv("XDG_RUNTIME_DIR", oldRuntime); });
        // This launcher only records the address, which leaves the sign-in pending while the page
        // is examined.
        auto launcher = std::make_shared<RecordingLauncher>();
        Platform::instance().setUrlLauncher(launcher);
        if (end == u"deny")
            f.server->setDenyConsent(true);
        // The limit is shortened before the sign-in starts, so this row ends after half a second.
        if (end == u"timeout")
            f.auth->setSignInTimeout(500);

        LogCapture log;
        auto result = std::make_shared<std::optional<bool>>();
        auto task = storeResult(f.auth->signInWithBrowser(), result);
        QTRY_COMPARE(launcher->launched.size(), 1);
        const QUrl opened = launcher->launched.first();
        QVERIFY2(opened.isLocalFile(), qPrintable(opened.toString()));
        QVERIFY(!opened.toString(QUrl::FullyEncoded).contains(u"state"));
        const QString page = opened.toLocalFile();
        QCOMPARE(QFileInfo(page).absolutePath(), QFileInfo(runtime).absoluteFilePath());
        struct stat info
        {
        };
        // lstat does not follow links, so a symbolic link in place of the page would fail the
        // regular file check.
        QCOMPARE(::lstat(QFile::encodeName(page).constData(), &info), 0);
        QVERIFY(S_ISREG(info.st_mode));
        // The mask 07777 includes the setuid, setgid and sticky bits, so these must be clear as
        // well.
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        // The page sends the browser to the consent, its '&' escaped for HTML and JavaScript.
        const QByteArray html = readFile(page);
        // The target stands in the page twice, once for a meta refresh that works without scripts
        // and once for JavaScript. Each place needs its own escaping of '&', so both spellings are
        // looked for.
        QVERIFY2(html.contains("http-equiv=\"refresh\"") && html.contains("location.replace(")
                && html.contains("&amp;state=") && html.contains("\\u0026state="),
            html.constData());
        const QUrl consent = pageTarget(opened);
        QCOMPARE(consent.path(), QStringLiteral("/o/oauth2/v2/auth"));
        QVERIFY(QUrlQuery(consent).queryItemValue(QStringLiteral("state")).size() >= 16);

        HttpFollowingLauncher browser;
        // In the other two rows nobody opens the page, so only the cancel call or the time limit
        // can end the sign-in.
        if (end == u"browser" || end == u"deny")
            QVERIFY(browser.launch(opened));
        if (end == u"cancel")
            f.auth->cancelSignIn();
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 30'000);
        QCOMPARE(**result, signedIn);
        QCOMPARE(f.auth->isSignedIn(), signedIn);
        QVERIFY(!QFileInfo::exists(page));
        // Hidden entries are listed too, so a temporary file with a leading dot would also be
        // noticed.
        QCOMPARE(
            QDir(runtime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        if (end == u"cancel")
            QVERIFY(log.contains(QStringLiteral("Sign-in cancelled")));
        if (end == u"timeout")
            QVERIFY(log.contains(QStringLiteral("Sign-in failed: no answer from the browser")));
    }

    // Without an OAuth client no browser is opened and nothing waits.
    void noClientNoBrowser()
    {
        auto launcher = std::make_shared<RecordingLauncher>();
        Platform::instance().setUrlLauncher(launcher);
        // The fixture's service has an OAuth client, so a second service with an empty
        // configuration is built for this case.
        GoogleAuthService auth(OAuthClientConfig {}, f.server->installation());
        QVERIFY(!auth.hasOAuthClient());
        LogCapture log;
        QVERIFY(!QCoro::waitFor(auth.signInWithBrowser()));
        QVERIFY(launcher->launched.isEmpty());
        QVERIFY(log.contains(QStringLiteral("Sign-in failed: no OAuth client is configured")));
    }

    // A browser that cannot be opened leaves the address in the log, and the flow still completes by hand.
    void unopenableBrowserKeepsWaiting()
    {
        Platform::instance().setUrlLauncher(std::make_shared<RecordingLauncher>(false));
        LogCapture log;
        auto result = std::make_shared<std::optional<bool>>();
        auto task = storeResult(f.auth->signInWithBrowser(), result);
        QTRY_VERIFY(log.contains(QStringLiteral("Could not launch: ") + f.server->baseUrl()));
        // The address is cut from the first log line, starting at "http". Strict parsing makes the
        // address invalid if it holds badly encoded characters, so it must be usable exactly as
        // logged.
        const QString line = log.lines().constFirst();
        HttpFollowingLauncher byHand;
        QVERIFY(byHand.launch(QUrl(line.mid(line.indexOf(u"http")), QUrl::StrictMode)));
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 30'000);
        QVERIFY(**result);
    }

    void expiredToken_data()
    {
        QTest::addColumn<bool>("withRefresh");
        QTest::addColumn<bool>("revoked");
        QTest::addColumn<QString>("error"); // empty: every request succeeds
        QTest::addColumn<int>("refreshRequests");
        QTest::addColumn<int>("driveRequests");
        QTest::newRow("refreshed once for concurrent requests") << true << false << "" << 1 << 3;
        // Without a refresh token the client cannot renew anything, so the request goes out with
        // the old token and the server's 401 is passed on as the error.
        QTest::newRow("no refresh token: sent unchanged")
            << false << false << "Drive API error 401: Invalid Credentials" << 0 << 3;
        // Signed out on the spot; nothing is sent with a token that is known to be dead.
        QTest::newRow("refresh token revoked")
            << true << true << "Google no longer accepts the account's tokens" << 1 << 0;
    }

    // The client's own clock says the token has expired.
    void expiredToken()
    {
        QFETCH(bool, withRefresh);
        QFETCH(bool, revoked);
        QFETCH(QString, error);
        QFETCH(int, refreshRequests);
        QFETCH(int, driveRequests);
        QVERIFY(f.signIn(-10, withRefresh)); // an expired token is accepted at sign-in
        if (revoked)
            f.server->revokeRefreshTokens();
        // The token and the file are noted before the first Drive request, since that request is
        // what triggers the refresh.
        const QString oldToken = f.auth->authClient()->credentials().accessToken;
        const QByteArray credentialFile = readFile(f.credentialPath());

        LogCapture log;
        auto a = std::make_shared<std::optional<Result<QList<DriveFile>>>>();
        auto b = std::make_shared<std::optional<Result<QList<DriveFile>>>>();
        auto c = std::make_shared<std::optional<Result<QList<DriveFile>>>>();
        // The three calls are started without waiting in between, so they overlap. Those that find
        // a refresh under way have to share it; a refresh for each call would show as three token
        // requests.
        auto ta = storeResult(f.drive->listFolders(QStringLiteral("root")), a);
        auto tb = storeResult(f.drive->listFolders(QStringLiteral("root")), b);
        auto tc = storeResult(f.drive->listFolders(QStringLiteral("root")), c);
        QTRY_VERIFY_WITH_TIMEOUT(a->has_value() && b->has_value() && c->has_value(), 30'000);
        for (const auto& r : {a, b, c}) {
            QCOMPARE((*r)->ok(), error.isEmpty());
            if (!error.isEmpty())
                QCOMPARE((*r)->error().message, error);
        }
        const auto refreshes = f.server->requests("POST", QStringLiteral("/token"));
        QCOMPARE(refreshes.size(), refreshRequests);
        for (const RecordedRequest& r : refreshes)
            QVERIFY(r.body.contains("grant_type=refresh_token"));
        const auto drive = f.server->requests("GET", QStringLiteral("/drive/v3/files"));
        QCOMPARE(drive.size(), driveRequests);
        // One comparison covers both cases: on success each request must carry a new token, and
        // without a refresh token each must still carry the old one. In the revoked row the list
        // is empty.
        for (const RecordedRequest& r : drive)
            QCOMPARE(r.bearerToken() != oldToken, error.isEmpty());
        // Three calls fail on the revoked token, but the sign-out may happen and be logged only
        // once.
        QCOMPARE(log.count(QStringLiteral("Signed out: ")), revoked ? 1 : 0);
        QCOMPARE(f.auth->isSignedIn(), !revoked);
        // Refreshed tokens are not written back, and a sign-out on a refused token leaves the file alone.
        QCOMPARE(readFile(f.credentialPath()), credentialFile);
    }

    void bearerOnlyOverTlsOrLoopback()
    {
        InstallationConfig config = f.server->installation();
        // The .invalid domain is reserved and never resolves. A request that was really tried
        // would end in a lookup error, so the message checked below shows that the refusal came
        // before any network use.
        config.apisRoot = QUrl(QStringLiteral("http://drive.example.invalid/"));
        GoogleAuthService remote(OAuthClientConfig {config.clientId, config.clientSecret}, config);
        QVERIFY(QCoro::waitFor(remote.signInWithCredentialsJson(QStringLiteral("ya29.plain"))));
        DriveService remoteDrive(&remote);
        const auto result = QCoro::waitFor(remoteDrive.listFolders(QStringLiteral("root")));
        QVERIFY(!result.ok());
        QVERIFY(result.error().message.startsWith(u"Refusing to send the access token without TLS"));
        QVERIFY(isSafeForCredentials(QUrl(QStringLiteral("https://www.googleapis.com/drive/v3/files"))));
        QVERIFY(isSafeForCredentials(QUrl(QStringLiteral("http://[::1]:8080/"))));
        QVERIFY(!isSafeForCredentials(QUrl(QStringLiteral("http://10.0.0.1/"))));
    }

    void signOut_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in") << true;
        QTest::newRow("not signed in, file left over") << false;
    }

    void signOut()
    {
        QFETCH(bool, signedIn);
        // The second row writes a token file without signing in, so there is no client, yet
        // signing out must still delete the file.
        if (signedIn)
            QVERIFY(f.signIn());
        else
            QVERIFY(writeFile(f.auth->_getTokenFile(), "ya29.left"));
        // The client is fetched before the sign-out, because the service no longer offers it
        // afterwards and the test wants to see that it was closed.
        const auto client = f.auth->authClient();
        const auto result = QCoro::waitFor(f.auth->signOut());
        QVERIFY(result.ok());
        QVERIFY(!f.auth->isSignedIn() && !f.auth->driveApi());
        QVERIFY(!QFile::exists(f.credentialPath()));
        if (client)
            QVERIFY(client->isClosed());
        // The Drive service outlives the sign-out, so a later call must fail with this message
        // instead of using the closed client.
        const auto drive = QCoro::waitFor(f.drive->listFolders(QStringLiteral("root")));
        QCOMPARE(drive.error().text(), QStringLiteral("Exception: Drive API nincs bejelentkezve!"));
    }
};

// The guiless main creates a QCoreApplication, which gives the tests an event loop without needing
// a display. The moc file is included below because the Q_OBJECT class is declared in a source
// file.
QTEST_GUILESS_MAIN(TestGoogleAuth)
#include "tst_googleauth.moc"
