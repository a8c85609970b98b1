#include "UrlLauncher.h"

#include <QDesktopServices>

namespace glimmora {

bool DesktopUrlLauncher::canLaunch(const QUrl& url) const
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"https" || scheme == u"http");
}

bool DesktopUrlLauncher::launch(const QUrl& url)
{
    return canLaunch(url) && QDesktopServices::openUrl(url);
}

} // namespace glimmora
