#pragma once

#include <QString>
#include <QUrl>

namespace glimmora {

// What this installation talks to. Read from glimmora/installation.ini in the XDG config dirs
// (/etc/xdg or ~/.config); the OAuth client is never part of the repository.
struct InstallationConfig
{
    QString clientId;
    QString clientSecret;
    QUrl apisRoot = QUrl(QStringLiteral("https://www.googleapis.com/"));
    QUrl authorizeUrl = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    QUrl tokenUrl = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    QUrl photosPickerBase = QUrl(QStringLiteral("https://photospicker.googleapis.com"));

    // The first installation.ini found, or the defaults when there is none.
    [[nodiscard]] static InstallationConfig load();
    [[nodiscard]] static InstallationConfig fromFile(const QString& path);
};

} // namespace glimmora
