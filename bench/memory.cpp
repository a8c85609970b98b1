// Peak memory of the real application with 100,000 pictures gathered (hard links to three 2560x1707 JPEGs),
// at 1920x1080 through several slide changes, against the 200 MB that a slideshow of this kind should need.
// Also the memory that the gathered list alone takes, per picture. The application runs in a child process
// (this program in its child mode), so the tree building does not count. Run under Xvfb with OpenGL:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/bench_memory [seconds of slideshow, default
//   30]
#include "BenchPictures.h"
#include "GlimmoraApp.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/StandardDirectories.h"
#include "screens/slideshow/SlideShowScreenState.h"
#include "services/SettingsService.h"

#include <cstdio>
#include <cstring>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <unistd.h>

using namespace glimmora;

namespace {

constexpr int kFolders = 10000;
constexpr int kPicturesPerFolder = 10;
constexpr double kBaselineMb = 200.0;

// Folders of ten under groups of fifty, names like a camera's.
bool makeTree(const QString& root, const QStringList& sources)
{
    for (int f = 0; f < kFolders; ++f) {
        const QString dir
            = QStringLiteral("%1/2024-%2/event_%3").arg(root).arg(f / 50, 3, 10, QLatin1Char('0')).arg(f);
        if (!QDir().mkpath(dir))
            return false;
        for (int p = 0; p < kPicturesPerFolder; ++p) {
            const QString name
                = QStringLiteral("%1/IMG_2024%2_%3.jpg").arg(dir).arg(f, 5, 10, QLatin1Char('0')).arg(p);
            if (::link(QFile::encodeName(sources[p % sources.size()]).constData(),
                    QFile::encodeName(name).constData())
                != 0)
                return false;
        }
    }
    return true;
}

double statusMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The memory that the gathered list and its playlist take once a reload has built them, per picture: the
// growth of the resident set, read when the playlist is built and before the first picture is decoded.
double listBytesPerPicture(const QString& tree)
{
    SettingsService settings;
    settings.setSafeModeOnly(false);
    settings.setLocalFolders({LocalFolderInfo {tree, false}});
    SlideShowScreenState state;
    state.setSettingsService(&settings);
    const double before = statusMb("VmRSS:");
    double after = before;
    size_t pictures = 0;
    QEventLoop loop;
    QObject::connect(&state, &SlideShowScreenState::playlistBuilt, &loop, [&] {
        after = statusMb("VmRSS:");
        pictures = state.allImages().size();
        loop.quit();
    });
    state.reload();
    loop.exec();
    while (state.runningReloads() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return pictures ? (after - before) * 1024.0 * 1024.0 / double(pictures) : 0;
}

int runGlimmora(const QString& tree, const QString& home, int seconds)
{
    auto store = std::make_shared<MemoryPreferencesStore>();
    store->setValue(QStringLiteral("slide_duration"), qint64(4));
    store->setValue(QStringLiteral("fade_duration"), qint64(1000));
    store->setValue(QStringLiteral("local_folders_list"),
        QStringList {QStringLiteral(R"({"path":"%1","isNsfw":false})").arg(tree)});
    Platform::instance().setPreferencesStore(store);
    Platform::instance().setDirectories(std::make_shared<FixedDirectories>(home));

    QQmlEngine engine;
    QQuickWindow window;
    window.resize(1920, 1080);
    window.setColor(Qt::black);
    window.show();
    QQuickItem* root = QCoro::waitFor(runApplication(engine, window));
    auto* state = root ? root->findChild<SlideShowScreenState*>(QStringLiteral("slideShowState")) : nullptr;
    if (!state) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    int changes = 0;
    QObject::connect(state, &SlideShowScreenState::currentSlideChanged, state,
        [&] { changes += state->currentSlide() ? 1 : 0; });
    QEventLoop started;
    QObject::connect(state, &SlideShowScreenState::currentSlideChanged, &started, [&] {
        if (state->currentSlide())
            started.quit();
    });
    QTimer::singleShot(60000, &started, &QEventLoop::quit);
    started.exec();
    std::printf("pictures: %zu\n", state->allImages().size());
    std::printf("rss_at_first_picture_mb: %.1f\n", statusMb("VmRSS:"));
    runFor(seconds * 1000);
    std::printf("slides_shown: %d\n", changes);
    std::printf("rss_at_end_mb: %.1f\n", statusMb("VmRSS:"));
    std::printf("peak_rss_mb: %.1f\n", statusMb("VmHWM:"));
    std::fflush(stdout);
    ::_exit(0); // the figures are out; tearing down 100,000 pictures measures nothing
}

} // namespace

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "glimmora.debug=false;glimmora.info=false");
    QGuiApplication app(argc, argv);
    initialiseApplication(app);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--glimmora"))
        return runGlimmora(args[2], args[3], args[4].toInt());
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 30;

    QTemporaryDir dir;
    const QString originals = dir.filePath(QStringLiteral("originals"));
    QDir().mkpath(originals);
    const QString tree = dir.filePath(QStringLiteral("tree"));
    if (!makeTree(tree, makeGradientPictures(originals))) {
        std::fprintf(stderr, "could not build the tree\n");
        return 1;
    }
    Platform::instance().setPreferencesStore(std::make_shared<MemoryPreferencesStore>());
    std::printf("list_bytes_per_picture: %.0f\n", listBytesPerPicture(tree));
    std::fflush(stdout);

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--glimmora"), tree, dir.filePath(QStringLiteral("home")), QString::number(seconds)});
    child.waitForFinished(-1);
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "the application run failed\n");
        return 1;
    }
    double peak = -1;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        std::printf("%s\n", line.constData());
        if (line.startsWith("peak_rss_mb:"))
            peak = line.mid(12).trimmed().toDouble();
    }
    std::printf("ratio: %.2f\n", peak / kBaselineMb);
    return peak > 0 ? 0 : 1;
}
