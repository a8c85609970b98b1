#pragma once

#include "platform/CommandLine.h"

#include <memory>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QGuiApplication;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace glimmora {

class SettingsService;
class GoogleAuthService;
class GooglePhotosService;
class DriveService;
class EarlyLocalListings;
class PhotoKeeper;
class WindowController;

// The application root: holds the long-lived services, the Photos keeper and the local listings begun
// at start, and lends them to the screens.
class GlimmoraApp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the start-up sequence")
    Q_MOC_INCLUDE("services/SettingsService.h")
    Q_MOC_INCLUDE("services/GoogleAuthService.h")
    Q_MOC_INCLUDE("services/DriveService.h")
    Q_MOC_INCLUDE("services/GooglePhotosService.h")
    Q_MOC_INCLUDE("catalogue/KeptPhotos.h")
    Q_MOC_INCLUDE("catalogue/LocalFolderSource.h")
    Q_MOC_INCLUDE("platform/WindowController.h")
    Q_PROPERTY(glimmora::SettingsService* settingsService READ settingsService CONSTANT)
    Q_PROPERTY(glimmora::GoogleAuthService* authService READ authService CONSTANT)
    Q_PROPERTY(glimmora::DriveService* driveService READ driveService CONSTANT)
    Q_PROPERTY(glimmora::GooglePhotosService* photosService READ photosService CONSTANT)
    Q_PROPERTY(glimmora::PhotoKeeper* photoKeeper READ photoKeeper CONSTANT)
    Q_PROPERTY(glimmora::EarlyLocalListings* earlyListings READ earlyListings CONSTANT)
    Q_PROPERTY(
        glimmora::WindowController* windowController READ windowController NOTIFY windowControllerChanged)
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    GlimmoraApp(std::unique_ptr<SettingsService> settings, std::unique_ptr<GoogleAuthService> auth,
        std::unique_ptr<GooglePhotosService> photos, std::unique_ptr<PhotoKeeper> keeper,
        std::unique_ptr<EarlyLocalListings> earlyListings, QObject* parent = nullptr);
    ~GlimmoraApp() override;

    [[nodiscard]] SettingsService* settingsService() const { return m_settings.get(); }
    [[nodiscard]] GoogleAuthService* authService() const { return m_auth.get(); }
    [[nodiscard]] DriveService* driveService() const { return m_drive.get(); }
    [[nodiscard]] GooglePhotosService* photosService() const { return m_photos.get(); }
    [[nodiscard]] PhotoKeeper* photoKeeper() const { return m_keeper.get(); }
    [[nodiscard]] EarlyLocalListings* earlyListings() const { return m_earlyListings.get(); }
    [[nodiscard]] WindowController* windowController() const { return m_windowController; }
    void setWindowController(WindowController* controller);
    [[nodiscard]] static QString title() { return QStringLiteral("Glimmora"); }

Q_SIGNALS:
    void windowControllerChanged();

private:
    std::unique_ptr<SettingsService> m_settings;
    std::unique_ptr<GoogleAuthService> m_auth;
    std::unique_ptr<DriveService> m_drive;
    std::unique_ptr<GooglePhotosService> m_photos;
    std::unique_ptr<PhotoKeeper> m_keeper;
    std::unique_ptr<EarlyLocalListings> m_earlyListings;
    WindowController* m_windowController = nullptr;
};

// Name and version, which the command line's --version and the stored paths use.
void setApplicationIdentity();

// Toolkit set-up that must happen before any QML is loaded: names, version, style, fonts.
void initialiseApplication(QGuiApplication& app);

// The fonts every text uses; colour emoji come from the second family.
[[nodiscard]] QStringList applicationFontFamilies();

// The window's font, which every control and dialog in it inherits (an ApplicationWindow's; other windows
// have none): the application's families, texts as written.
void applyWindowFont(QQuickWindow& window);

// Runs the start-up steps in order and then shows the root in the window. Nothing is shown before every
// step has finished. Returns the root item (null if the QML could not be created).
QCoro::Task<QQuickItem*> runApplication(QQmlEngine& engine, QQuickWindow& window, CommandLine options = {});

} // namespace glimmora
