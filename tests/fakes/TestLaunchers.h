#pragma once

#include "platform/UrlLauncher.h"

#include <memory>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

class QNetworkAccessManager;

namespace glimmora::fake {

// Where a local page (the sign-in's) sends the browser, read from its refresh; any other address as it is.
[[nodiscard]] QUrl pageTarget(const QUrl& url);

// Records what it is asked to open; opens nothing.
class RecordingLauncher : public UrlLauncher
{
public:
    explicit RecordingLauncher(bool canOpen = true)
        : m_canOpen(canOpen)
    { }
    [[nodiscard]] bool canLaunch(const QUrl&) const override { return m_canOpen; }
    bool launch(const QUrl& url) override
    {
        launched.append(url);
        return m_canOpen;
    }
    QList<QUrl> launched;

private:
    bool m_canOpen;
};

// A browser without a window: GETs the address (or where a local page sends it) and follows redirects, only
// to 127.0.0.1.
class HttpFollowingLauncher : public UrlLauncher
{
public:
    HttpFollowingLauncher();
    ~HttpFollowingLauncher() override;
    [[nodiscard]] bool canLaunch(const QUrl& url) const override;
    bool launch(const QUrl& url) override;
    QList<QUrl> launched;

private:
    std::unique_ptr<QNetworkAccessManager> m_nam;
};

// The system browser of the end-to-end sign-in: headless Chromium with a fresh profile, only for 127.0.0.1.
// It prints the page it ends on (after every redirect) and exits.
class ChromiumLauncher : public UrlLauncher
{
public:
    ChromiumLauncher();
    ~ChromiumLauncher() override;
    [[nodiscard]] static bool isAvailable();
    [[nodiscard]] bool canLaunch(const QUrl& url) const override;
    bool launch(const QUrl& url) override;
    [[nodiscard]] bool hasExited() const;
    // Everything printed so far: the final page's DOM, mixed with Chromium's own messages.
    [[nodiscard]] QString output() const;

private:
    QTemporaryDir m_profile;
    std::unique_ptr<QProcess> m_process;
    mutable QByteArray m_output;
};

} // namespace glimmora::fake
