#pragma once

#include "platform/InstallationConfig.h"

#include <functional>
#include <optional>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtHttpServer/QAbstractHttpServer>
#include <QUrl>

namespace glimmora::fake {

// One request as the server received it.
struct RecordedRequest
{
    QByteArray method;
    QString path; // percent-decoded
    QByteArray rawQuery; // as on the wire
    QList<std::pair<QString, QString>> query; // form-decoded: '+' is a space
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QUrl url; // the full address, as the client sent it

    [[nodiscard]] QByteArray header(const QByteArray& name) const; // case-insensitive; empty when absent
    [[nodiscard]] bool hasQuery(const QString& key) const;
    [[nodiscard]] QString queryValue(const QString& key) const;
    [[nodiscard]] QString bearerToken() const;
};

// What the next matching requests get instead of the real answer.
struct Fault
{
    enum class Kind {
        Status, // the status with `body`, or Google's error shape when body is empty
        Drop, // the connection is closed without an answer
        Truncate, // the real answer's headers, half its body, then the connection is closed
        Malformed, // status 200 with a body that is not JSON
        Delay, // the real answer, `delayMs` late
        Redirect, // `status` (302 unless set otherwise) to `location`
    };
    Kind kind = Kind::Status;
    int status = 500;
    QByteArray body;
    QByteArray contentType = "application/json; charset=UTF-8";
    int delayMs = 0;
    QByteArray location;
    // More headers of a Status answer, such as Retry-After.
    QList<std::pair<QByteArray, QByteArray>> headers;
};

struct FakeDriveFile
{
    QString id;
    QString name;
    QString mimeType;
    QStringList parents;
    bool trashed = false;
    QByteArray content;
    qint64 version = 1; // Drive's change counter: every new content raises it
};

// A photo the user "picks" in a session. An empty id or a missing mediaFile leaves the member out.
struct FakeMediaItem
{
    QString id;
    std::optional<QString> filename;
    bool hasMediaFile = true;
    QByteArray bytes = "JPEGDATA";
    QString mimeType = QStringLiteral("image/jpeg");
};

// Google's OAuth, Drive v3 and Photos Picker endpoints on 127.0.0.1, speaking their wire formats, for tests
// and benchmarks. Paths: /o/oauth2/v2/auth, /token, /drive/v3/..., /upload/drive/v3/..., /v1/... (Picker),
// /media/{item}=wN-hM (photo bytes), /picker/{session} (picking page), /_fake/... (test hooks).
class FakeGoogleServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    explicit FakeGoogleServer(QObject* parent = nullptr);
    ~FakeGoogleServer() override;

    // Binds 127.0.0.1 (or another loopback address) on a port the system picks.
    bool start(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] QString baseUrl() const; // http://{address}:{port}/
    // Every address pointed here, with the fake's OAuth client.
    [[nodiscard]] InstallationConfig installation() const;

    const QString clientId = QStringLiteral("1234-fake.apps.googleusercontent.com");
    const QString clientSecret = QStringLiteral("GOCSPX-fake+secret/=");

    // OAuth switches and tokens.
    void setDenyConsent(bool deny) { m_denyConsent = deny; }
    void setRefreshNeedsOffline(bool needs) { m_refreshNeedsOffline = needs; }
    void setAccessTokenLifetime(int seconds) { m_accessTokenLifetime = seconds; }
    QString issueAccessToken(int lifetimeSeconds = 3599);
    QString issueRefreshToken();
    // What Google does behind a client's back: every access token expired early or revoked (both answer
    // 401), every refresh token revoked (a refresh answers invalid_grant).
    void expireAccessTokens();
    void revokeAccessTokens();
    void revokeRefreshTokens();
    [[nodiscard]] bool isAccessTokenValid(const QString& token) const;

    // Drive content. "root" is the root folder.
    QString addFolder(const QString& parentId, const QString& name);
    QString addFile(
        const QString& parentId, const QString& name, const QString& mimeType, QByteArray content = {});
    // A file with several parents, reachable through each.
    void addParent(const QString& id, const QString& parentId);
    void setTrashed(const QString& id, bool trashed);
    // Another writer's new content, as Drive would take it (the version goes up).
    void setFileContent(const QString& id, QByteArray content);
    // Called with each request as it arrives, before it is answered: lets a test act "meanwhile".
    void setBeforeAnswer(std::function<void(const RecordedRequest&)> hook)
    {
        m_beforeAnswer = std::move(hook);
    }
    [[nodiscard]] std::optional<FakeDriveFile> driveFile(const QString& id) const;
    [[nodiscard]] QList<FakeDriveFile> driveFilesNamed(const QString& name) const;

    // Photos Picker: sessions are created through the API; picking finishes through this hook (or a POST to
    // /_fake/sessions/{id}/pick, which picks the items set with setDefaultPick).
    void finishPicking(const QString& sessionId, QList<FakeMediaItem> items);
    void setDefaultPick(QList<FakeMediaItem> items) { m_defaultPick = std::move(items); }
    // The picking page, once loaded in a real browser, picks the default items by itself.
    void setPickOnPageLoad(bool pick) { m_pickOnPageLoad = pick; }
    // The "pollInterval" an unfinished session asks for, as a Duration text ("5s", "0.5s").
    void setPollInterval(const QString& interval) { m_pollInterval = interval; }
    [[nodiscard]] QStringList sessionIds() const;
    // The session ends, as at its expireTime: listing it answers 404 NOT_FOUND from now on.
    void expireSession(const QString& sessionId) { m_sessions.remove(sessionId); }
    // Base addresses that, like Google's, stop working: each listing hands out addresses of its own, and
    // expireBaseUrls() ends every address handed out so far (403, as Google answers a stale one).
    void setExpiringBaseUrls(bool on) { m_expiringBaseUrls = on; }
    void expireBaseUrls() { m_baseUrlsValidFrom = m_listingSerial + 1; }
    [[nodiscard]] QString mediaBaseUrl(const QString& itemId) const;

    // Faults: the requests with this method (empty: any) whose decoded path matches, after `skip` of them
    // passed, get the fault, `times` times (-1: always).
    void addFault(
        const QByteArray& method, const QString& pathPattern, Fault fault, int skip = 0, int times = 1);
    void clearFaults() { m_faults.clear(); }
    // Added to every answer.
    void setLatency(int ms) { m_latencyMs = ms; }

    [[nodiscard]] const QList<RecordedRequest>& requests() const { return m_requests; }
    // Those whose method matches (empty: any) and whose decoded path starts with the prefix.
    [[nodiscard]] QList<RecordedRequest> requests(const QByteArray& method, const QString& pathPrefix) const;
    void clearRequests() { m_requests.clear(); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json; charset=UTF-8";
        QList<std::pair<QByteArray, QByteArray>> headers;
    };

private:
    struct AuthCode
    {
        QString clientId;
        QString redirectUri;
        QString challenge;
        QString challengeMethod;
        QString scope;
        bool offline = false;
    };
    struct Session
    {
        QString id;
        bool mediaItemsSet = false;
        QList<FakeMediaItem> items;
    };
    struct FaultRule
    {
        QByteArray method;
        QRegularExpression path;
        Fault fault;
        int skip = 0;
        int times = 1;
        int seen = 0;
        int applied = 0;
    };

    Response route(const RecordedRequest& request);
    Response authorize(const RecordedRequest& request);
    Response token(const RecordedRequest& request);
    Response driveList(const RecordedRequest& request);
    Response driveGet(const RecordedRequest& request, const QString& id);
    Response driveUpload(const RecordedRequest& request, const QString& id);
    Response pickerCreate(const RecordedRequest& request);
    Response pickerGet(const QString& id);
    Response pickerList(const RecordedRequest& request);
    Response media(const RecordedRequest& request, const QString& segment);
    [[nodiscard]] bool authorised(const RecordedRequest& request) const;
    void send(QTcpSocket* socket, const Response& response, const Fault* fault, int delayMs);

    QHostAddress m_address;
    quint16 m_port = 0;
    bool m_denyConsent = false;
    bool m_refreshNeedsOffline = true;
    int m_accessTokenLifetime = 3599;
    int m_latencyMs = 0;
    QHash<QString, AuthCode> m_codes;
    QHash<QString, qint64> m_accessTokens; // token -> expiry, ms since the epoch
    QHash<QString, bool> m_refreshTokens; // token -> still valid
    QList<FakeDriveFile> m_files;
    QHash<QString, qsizetype> m_fileIndex;
    QHash<QString, QList<qsizetype>> m_children;
    QHash<QString, Session> m_sessions;
    QList<FakeMediaItem> m_defaultPick;
    bool m_expiringBaseUrls = false;
    int m_listingSerial = 0;
    int m_baseUrlsValidFrom = 0;
    bool m_pickOnPageLoad = false;
    QString m_pollInterval = QStringLiteral("5s");
    QHash<QString, FakeMediaItem> m_mediaItems;
    QList<FaultRule> m_faults;
    QList<RecordedRequest> m_requests;
    std::function<void(const RecordedRequest&)> m_beforeAnswer;
    int m_serial = 0;
};

} // namespace glimmora::fake
