#pragma once

#include "FakeGoogleServer.h"
#include "platform/DebugLog.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "services/AuthorizedClient.h"
#include "services/DriveApi.h"
#include "services/DriveService.h"
#include "services/GoogleAuthService.h"
#include "services/SettingsService.h"
#include "WireCheck.h"

#include <memory>
#include <qcoro/qcorotask.h>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace glimmora::fake {

inline constexpr int kTestRetryBaseMs = 5;

// Fresh directories, a started fake server and an account service pointed at it, for one test function.
struct GoogleFixture
{
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    std::unique_ptr<FakeGoogleServer> server = std::make_unique<FakeGoogleServer>();
    std::unique_ptr<GoogleAuthService> auth;
    std::unique_ptr<DriveService> drive;

    bool start()
    {
        Platform::instance().setDirectories(std::make_shared<FixedDirectories>(dir->path()));
        if (!dir->isValid() || !server->start())
            return false;
        const InstallationConfig config = server->installation();
        auth = std::make_unique<GoogleAuthService>(
            OAuthClientConfig {config.clientId, config.clientSecret}, config);
        // Retries as in the program, with waits short enough for tests.
        auth->setRetryPolicy(RetryPolicy {3, kTestRetryBaseMs, 30'000});
        drive = std::make_unique<DriveService>(auth.get());
        return true;
    }

    bool startSignedIn() { return start() && signIn(); }

    [[nodiscard]] QString credentialPath() const
    {
        return dir->filePath(QStringLiteral("documents/glimmora/credentials.json"));
    }
    [[nodiscard]] QString cacheDir(const QString& name) const
    {
        return dir->filePath(QStringLiteral("cache/") + name);
    }

    // Signs in from a credential text holding tokens the fake issued.
    bool signIn(int lifetimeSeconds = 3599, bool withRefresh = true)
    {
        const QString access = server->issueAccessToken(lifetimeSeconds);
        const qint64 expiry = QDateTime::currentMSecsSinceEpoch() + qint64(lifetimeSeconds) * 1000;
        Json json = {{"type", "Bearer"}, {"data", toStd(access)},
            {"expiry", toStd(QDateTime::fromMSecsSinceEpoch(expiry, Qt::UTC).toString(Qt::ISODateWithMs))}};
        json["refreshToken"] = withRefresh ? Json(toStd(server->issueRefreshToken())) : Json(nullptr);
        return QCoro::waitFor(auth->signInWithCredentialsJson(dumpCompact(json)));
    }

    // Every Drive and Picker request so far, checked against Google's discovery documents.
    [[nodiscard]] QString wireProblems() const
    {
        return checkAgainstDiscovery(server->requests(), server->port());
    }
};

// Besides the account: preferences kept in memory and the settings over them, made once the server runs.
struct SettingsFixture : GoogleFixture
{
    std::shared_ptr<MemoryPreferencesStore> store;
    std::unique_ptr<SettingsService> settings;

    bool startWithSettings(bool signedIn = false)
    {
        if (!start() || (signedIn && !signIn()))
            return false;
        store = std::make_shared<MemoryPreferencesStore>();
        Platform::instance().setPreferencesStore(store);
        settings = std::make_unique<SettingsService>();
        return true;
    }
};

// Picks named IMG_0.jpg, IMG_1.jpg, … with the ids item-0, item-1, ….
inline QList<FakeMediaItem> numberedItems(int n)
{
    QList<FakeMediaItem> items;
    for (int i = 0; i < n; ++i)
        items.append(FakeMediaItem {QStringLiteral("item-%1").arg(i), QStringLiteral("IMG_%1.jpg").arg(i)});
    return items;
}

template<typename T> QCoro::Task<void> storeResult(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out)
{
    *out = co_await std::move(task);
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace glimmora::fake
