#pragma once

#include <QUrl>

namespace glimmora {

class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    [[nodiscard]] virtual bool canLaunch(const QUrl& url) const = 0;
    // Opens the address in the system browser; true when the browser accepted it.
    virtual bool launch(const QUrl& url) = 0;
};

// The desktop's default browser. Only http and https addresses and local files are opened.
class DesktopUrlLauncher : public UrlLauncher
{
public:
    [[nodiscard]] bool canLaunch(const QUrl& url) const override;
    bool launch(const QUrl& url) override;
};

} // namespace glimmora
