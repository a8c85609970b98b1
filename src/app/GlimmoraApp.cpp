#include "GlimmoraApp.h"

#include "catalogue/KeptPhotos.h"
#include "catalogue/LocalFolderSource.h"
#include "catalogue/PlaylistBuilder.h"
#include "platform/DebugLog.h"
#include "platform/InstallationConfig.h"
#include "platform/Platform.h"
#include "platform/WindowController.h"
#include "screens/slideshow/SlidePreparer.h"
#include "services/DriveService.h"
#include "services/DriveSyncService.h"
#include "services/GoogleAuthService.h"
#include "services/GooglePhotosService.h"
#include "services/SettingsService.h"

#include <chrono>
#include <QCoreApplication>
#include <qcoro/qcorosignal.h>
#include <QFont>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTranslator>

namespace glimmora {

GlimmoraApp::GlimmoraApp(std::unique_ptr<SettingsService> settings, std::unique_ptr<GoogleAuthService> auth,
    std::unique_ptr<GooglePhotosService> photos, std::unique_ptr<PhotoKeeper> keeper,
    std::unique_ptr<EarlyLocalListings> earlyListings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_auth(std::move(auth))
    , m_drive(std::make_unique<DriveService>(m_auth.get()))
    , m_photos(std::move(photos))
    , m_keeper(std::move(keeper))
    , m_earlyListings(std::move(earlyListings))
{ }

void GlimmoraApp::setWindowController(WindowController* controller)
{
    m_windowController = controller;
    Q_EMIT windowControllerChanged();
}

// The keeper uses the Photos client; both clients refer to the account. So they go in that order.
GlimmoraApp::~GlimmoraApp()
{
    m_keeper.reset();
    m_photos.reset();
    m_drive.reset();
    m_auth.reset();
    m_settings.reset();
}

QStringList applicationFontFamilies()
{
    return {QStringLiteral("Roboto"), QStringLiteral("Noto Color Emoji")};
}

void setApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("glimmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(GLIMMORA_VERSION));
}

void initialiseApplication(QGuiApplication& app)
{
    setApplicationIdentity();
    QGuiApplication::setApplicationDisplayName(GlimmoraApp::title());
    // Lets the desktop match the window to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.glimmora.Glimmora"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // Qt's own texts (standard buttons, text field menus) in Hungarian too, like every text of the
    // application.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Hungarian, QLocale::Hungary), QStringLiteral("qt"),
            QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        debugLog(
            QStringLiteral("Qt's Hungarian translations are not installed; its standard texts stay English"));
    // Qt 6.4 ignores U+FE0F, so emoji must come from the colour font by family order, not by presentation.
    QFont font = app.font();
    font.setFamilies(applicationFontFamilies());
    QGuiApplication::setFont(font);
}

void applyWindowFont(QQuickWindow& window)
{
    QFont font = window.property("font").value<QFont>();
    font.setFamilies(applicationFontFamilies());
    // Material writes button labels in capitals; the texts are shown as written.
    font.setCapitalization(QFont::MixedCase);
    window.setProperty("font", font);
}

namespace {

constexpr std::chrono::milliseconds kStartSyncLimit {5000};

QCoro::Task<> firstSync(DriveSyncService& sync)
{
    if (!sync.isEnabled())
        co_return;
    auto finished = qCoro(&sync, &DriveSyncService::syncFinished, kStartSyncLimit);
    (void)sync.syncNow();
    co_await std::move(finished);
}

// The first folder's first pictures usually come within a few milliseconds; their decode then runs beside
// the scene's building, which takes longer than this wait.
constexpr std::chrono::milliseconds kFirstPicturesWait {20};

// Picks the first picture as the shuffled playlist would (each as often as its weight) and begins its decode.
void prepareFirstPictureAhead(const GlimmoraApp& app)
{
    const SettingsService& settings = *app.settingsService();
    const Playlist candidates = PlaylistBuilder::filter(
        PlaylistBuilder::mergeByKey(app.earlyListings()->firstPictures(kFirstPicturesWait)), settings);
    if (candidates.empty())
        return;
    const ImageItemPtr& first = candidates[QRandomGenerator::global()->bounded(quint32(candidates.size()))];
    if (const std::optional<QString> file = first->localFile())
        SlidePreparer::prepareAhead(first, *file, settings.wholePortraits());
}

} // namespace

QCoro::Task<QQuickItem*> runApplication(QQmlEngine& engine, QQuickWindow& window, CommandLine options)
{
    // Locale data: Qt carries CLDR for every locale, so the Hungarian date needs no loading step.
    auto settings = SettingsService::load();
    if (!options.folders.isEmpty()) {
        std::vector<LocalFolderInfo> folders;
        for (const QString& path : std::as_const(options.folders))
            folders.push_back(LocalFolderInfo {path, false});
        settings->useFoldersForThisRun(std::move(folders));
    }
    // The folder scan runs while the account is restored and the scene is built; the first reload takes it
    // over.
    auto earlyListings = std::make_unique<EarlyLocalListings>();
    earlyListings->start(*settings);

    const InstallationConfig installation = InstallationConfig::load();
    OAuthClientConfig clientId {installation.clientId, installation.clientSecret};
    auto auth = std::make_unique<GoogleAuthService>(std::move(clientId), installation);
    co_await auth->trySilentSignIn(); // never fails; afterwards the service simply is signed in or not
    auto photos = std::make_unique<GooglePhotosService>(auth.get());
    auto keeper = std::make_unique<PhotoKeeper>(photos.get());
    startKeptPhotos(*keeper, settings.get(), Platform::instance().preferences());

    // Parented to the application object, so it outlives the window and every screen.
    auto* app = new GlimmoraApp(std::move(settings), std::move(auth), std::move(photos), std::move(keeper),
        std::move(earlyListings), QCoreApplication::instance());
    // The other machines' likes and bans arrive before the first reload gathers; a slow Drive holds the start
    // back only so long, and the sync then finishes underneath the slideshow.
    auto* sync = new DriveSyncService(
        *app->settingsService(), *app->authService(), Platform::instance().preferences(), app);
    co_await firstSync(*sync);
    sync->start();

    auto* windowController = new WindowController(window, Platform::instance().preferences(), app);
    app->setWindowController(windowController);
    windowController->applyStartState(options.fullscreen);

    applyWindowFont(window);

    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    prepareFirstPictureAhead(*app);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Glimmora/AppRoot.qml")));
    if (component.isError()) { // creating from a broken component crashes in Qt 6.4
        debugLog(QStringLiteral("Could not load the application root: %1").arg(component.errorString()));
        co_return nullptr;
    }
    // Parent first, so the root's bindings see the window from their first evaluation.
    QObject* object = component.beginCreate(engine.rootContext());
    auto* root = qobject_cast<QQuickItem*>(object);
    if (!root) {
        debugLog(QStringLiteral("Could not create the application root: %1").arg(component.errorString()));
        delete object;
        co_return nullptr;
    }
    root->setParentItem(window.contentItem());
    root->setParent(window.contentItem());
    component.setInitialProperties(root, {{QStringLiteral("app"), QVariant::fromValue(app)}});
    component.completeCreate();
    co_return root;
}

} // namespace glimmora
