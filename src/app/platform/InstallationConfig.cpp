/*
 * Builds the installation's settings by laying the ini file's values over the defaults that the
 * struct's members start with. load() finds the file and fromFile() reads it; an address that is
 * missing or unusable leaves its default in place, so the result always has every URL filled in.
 */
#include "InstallationConfig.h"

#include "DebugLog.h"

#include <QSettings>
#include <QStandardPaths>

namespace glimmora {

namespace {

void readUrl(const QSettings& ini, const QString& key, QUrl& target)
{
    const QString text = ini.value(key).toString().trimmed();
    // A missing or blank key keeps the default silently; only text that fails the check below is
    // logged.
    if (text.isEmpty())
        return;
    const QUrl url(text, QUrl::StrictMode);
    // The host test catches an address without a scheme: "example.org/x" is a valid relative URL,
    // but its host is empty.
    if (url.isValid() && !url.host().isEmpty())
        target = url;
    else
        debugLog(QStringLiteral("Installation setting %1 is not an address; using the default").arg(key));
}

} // namespace

InstallationConfig InstallationConfig::load()
{
    // Searches the user's own config folder before the system ones, and only the first file found
    // is read; files are not merged.
    const QString path = QStandardPaths::locate(
        QStandardPaths::GenericConfigLocation, QStringLiteral("glimmora/installation.ini"));
    if (path.isEmpty()) {
        debugLog(QStringLiteral("No glimmora/installation.ini found; Google sign-in needs an OAuth client"));
        return {};
    }
    return fromFile(path);
}

InstallationConfig InstallationConfig::fromFile(const QString& path)
{
    InstallationConfig config;
    const QSettings ini(path, QSettings::IniFormat);
    config.clientId = ini.value(QStringLiteral("oauth/client_id")).toString().trimmed();
    config.clientSecret = ini.value(QStringLiteral("oauth/client_secret")).toString().trimmed();
    readUrl(ini, QStringLiteral("oauth/authorize_url"), config.authorizeUrl);
    readUrl(ini, QStringLiteral("oauth/token_url"), config.tokenUrl);
    readUrl(ini, QStringLiteral("google/apis_root"), config.apisRoot);
    readUrl(ini, QStringLiteral("google/photos_picker_base"), config.photosPickerBase);
    return config;
}

} // namespace glimmora
