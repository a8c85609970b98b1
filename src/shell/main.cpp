#include "GlimmoraApp.h"
#include "platform/CommandLine.h"
#include "platform/JsonPreferencesStore.h"
#include "platform/MemoryTuning.h"
#include "platform/Platform.h"
#ifdef GLIMMORA_TEST_PROBE
#include "platform/TestProbe.h"
#endif
#include "platform/UrlLauncher.h"
#include "platform/WindowController.h"

#include <cstdio>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

namespace {

int printExit(const glimmora::CommandLineExit& exit)
{
    std::fputs(exit.text.toLocal8Bit().constData(), exit.status == 0 ? stdout : stderr);
    return exit.status;
}

} // namespace

int main(int argc, char* argv[])
{
    glimmora::tuneMemoryUse();
    {
        // Help, version and every usage error need no display: answered before the window system is
        // reached, as the GUI application aborts where there is none.
        QCoreApplication core(argc, argv);
        glimmora::setApplicationIdentity();
        const auto parsed
            = glimmora::parseCommandLine(glimmora::withoutWindowSystemOptions(QCoreApplication::arguments()));
        if (const auto* exit = std::get_if<glimmora::CommandLineExit>(&parsed))
            return printExit(*exit);
    }

    QGuiApplication app(argc, argv);
    glimmora::initialiseApplication(app);
    // The installed icon of the application id; run from the build tree, the copy built in.
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("io.github.glimmora.Glimmora"),
        QIcon(QStringLiteral(":/qt/qml/GlimmoraShell/data/io.github.glimmora.Glimmora.svg"))));

    const auto parsed = glimmora::parseCommandLine(QCoreApplication::arguments());
    if (const auto* exit = std::get_if<glimmora::CommandLineExit>(&parsed))
        return printExit(*exit);

    // The platform services the application code reaches, registered before its main runs.
    auto& platform = glimmora::Platform::instance();
    platform.setPreferencesStore(
        std::make_shared<glimmora::JsonPreferencesStore>(glimmora::JsonPreferencesStore::defaultPath()));
    platform.setUrlLauncher(std::make_shared<glimmora::DesktopUrlLauncher>());

    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/GlimmoraShell/MainWindow.qml")));
    auto* window = engine.rootObjects().isEmpty() ? nullptr
                                                  : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        return 1;
    // Placed before it is first shown: it opens where it was left, or fitted to the screen.
    glimmora::WindowController::placeWindow(*window, platform.preferences());
    window->show();

    // Closing the one window ends the process (the application quits on its last window).
    auto startup = glimmora::runApplication(engine, *window, std::get<glimmora::CommandLine>(parsed));
#ifdef GLIMMORA_TEST_PROBE
    const auto probe = glimmora::TestProbe::fromEnvironment(*window);
#endif
    return QGuiApplication::exec();
}
