#include "UrlLauncher.h"

#include <QDesktopServices>

namespace glimmora {

bool DesktopUrlLauncher::canLaunch(const QUrl& url) const
{
    const QString scheme = url.scheme().toLower();
    // A local page too: the sign-in hands its address to the browser inside one.
    return url.isValid()
        && ((!url.host().isEmpty() && (scheme == u"https" || scheme == u"http"))
            || (url.isLocalFile() && !url.toLocalFile().isEmpty()));
}

bool DesktopUrlLauncher::launch(const QUrl& url)
{
    return canLaunch(url) && QDesktopServices::openUrl(url);
}

} // namespace glimmora
