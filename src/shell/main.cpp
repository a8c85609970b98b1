#include "GlimmoraApp.h"
#include "platform/JsonPreferencesStore.h"
#include "platform/Platform.h"
#include "platform/UrlLauncher.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    glimmora::initialiseApplication(app);

    // The platform services the application code reaches, registered before its main runs.
    auto& platform = glimmora::Platform::instance();
    platform.setPreferencesStore(
        std::make_shared<glimmora::JsonPreferencesStore>(glimmora::JsonPreferencesStore::defaultPath()));
    platform.setUrlLauncher(std::make_shared<glimmora::DesktopUrlLauncher>());

    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/GlimmoraShell/MainWindow.qml")));
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        return 1;

    // Closing the one window ends the process (the application quits on its last window).
    auto startup = glimmora::runApplication(engine, *window);
    return QGuiApplication::exec();
}
