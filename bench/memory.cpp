// Peak memory of the real application at 1920x1080 through several slide changes, against a bare Qt Quick
// scene showing one picture zooming in the same window for as long, in the same run: like with like (three
// 2560x1707 JPEGs of the same kind, `ratio:`), and with 100,000 pictures gathered (hard links to those three,
// reported over the bare scene). Also the memory that the gathered list alone takes, per picture. Each runs
// in a process of its own (this program in a child mode), so the tree building does not count; Glimmora's
// calls the memory tuning the application does at start. The three alternate over the rounds. Run under Xvfb
// with OpenGL:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/bench_memory [seconds of slideshow, default
//   30] [rounds, default 1]
#include "BenchPictures.h"
#include "BenchScenes.h"
#include "GlimmoraApp.h"
#include "platform/MemoryTuning.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/StandardDirectories.h"
#include "screens/slideshow/SlideShowScreenState.h"
#include "services/SettingsService.h"

#include <atomic>
#include <chrono>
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
#include <thread>
#include <unistd.h>

using namespace glimmora;

namespace {

constexpr int kFolders = 10000;
constexpr int kPicturesPerFolder = 10;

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

// The memory that the gathered list and its playlist take once a reload has built them, per picture: the
// growth of the resident set, read when the playlist is built and before the first picture is decoded.
double listBytesPerPicture(const QString& tree)
{
    SettingsService settings;
    settings.setSafeModeOnly(false);
    settings.setLocalFolders({LocalFolderInfo {tree, false}});
    SlideShowScreenState state;
    state.setSettingsService(&settings);
    const double before = bench::statusMb("VmRSS:");
    double after = before;
    size_t pictures = 0;
    QEventLoop loop;
    QObject::connect(state.reload(), &ReloadState::playlistBuilt, &loop, [&] {
        after = bench::statusMb("VmRSS:");
        pictures = state.playback()->allImages().size();
        loop.quit();
    });
    state.reload()->run();
    loop.exec();
    while (state.reload()->runningReloads() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return pictures ? (after - before) * 1024.0 * 1024.0 / double(pictures) : 0;
}

// The resident set sampled on a thread of its own, so a busy window thread hides no peak: the highest by
// phase (what had happened by then), printed as where to look.
class PhaseSampler
{
public:
    PhaseSampler()
        : m_thread([this] {
            while (!m_stop.load()) {
                const double mb = bench::statusMb("VmRSS:");
                const int phase = m_phase.load();
                if (phase >= 0 && phase < kPhases)
                    m_peak[phase] = std::max(m_peak[phase], mb);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        })
    { }
    ~PhaseSampler() { stop(); }
    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    // Phases only advance.
    void setPhase(int phase) { m_phase.store(std::max(m_phase.load(), std::min(phase, kPhases - 1))); }
    void print()
    {
        stop();
        static const char* const names[] = {"start", "first_picture", "playlist_built", "second_slide"};
        for (int i = 0; i < kPhases; ++i)
            std::printf("rss_peak_from_%s_mb: %.1f\n", names[i], m_peak[i]);
    }

private:
    static constexpr int kPhases = 4;
    std::atomic<int> m_phase {0};
    std::atomic<bool> m_stop {false};
    double m_peak[kPhases] {};
    std::thread m_thread;
};

int runGlimmora(const QString& tree, const QString& home, int seconds)
{
    PhaseSampler sampler;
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
    QObject::connect(state->playback(), &PlaybackState::currentSlideChanged, state, [&] {
        changes += state->playback()->currentSlide() ? 1 : 0;
        if (changes == 1)
            sampler.setPhase(1);
        if (changes == 2)
            sampler.setPhase(3);
    });
    QEventLoop started;
    QObject::connect(state->playback(), &PlaybackState::currentSlideChanged, &started, [&] {
        if (state->playback()->currentSlide())
            started.quit();
    });
    bool built = false;
    QObject::connect(state->reload(), &ReloadState::playlistBuilt, state, [&] {
        built = true;
        sampler.setPhase(2);
    });
    QTimer::singleShot(60000, &started, &QEventLoop::quit);
    started.exec();
    std::printf("rss_at_first_picture_mb: %.1f\n", bench::statusMb("VmRSS:"));
    // The first picture may play before the gathering ends.
    QEventLoop gathered;
    QObject::connect(state->reload(), &ReloadState::playlistBuilt, &gathered, &QEventLoop::quit);
    QTimer::singleShot(60000, &gathered, &QEventLoop::quit);
    if (!built)
        gathered.exec();
    std::printf("pictures: %zu\n", state->playback()->allImages().size());
    bench::runFor(seconds * 1000);
    std::printf("slides_shown: %d\n", changes);
    std::printf("rss_at_end_mb: %.1f\n", bench::statusMb("VmRSS:"));
    std::printf("peak_rss_mb: %.1f\n", bench::statusMb("VmHWM:"));
    sampler.print();
    std::fflush(stdout);
    ::_exit(0); // the figures are out; tearing down 100,000 pictures measures nothing
}

int runBare(const QString& picture, int seconds)
{
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(1920, 1080);
    window.setColor(Qt::black);
    std::unique_ptr<QQuickItem> root(bench::makeBareScene(engine, window, bench::kZoomScene));
    if (!root) {
        std::fprintf(stderr, "the bare scene did not load\n");
        return 1;
    }
    root->setProperty("source", QUrl::fromLocalFile(picture));
    window.show();
    bench::runFor(seconds * 1000);
    std::printf("peak_rss_mb: %.1f\n", bench::statusMb("VmHWM:"));
    std::fflush(stdout);
    ::_exit(0);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 5 && std::strcmp(argv[1], "--glimmora") == 0)
        tuneMemoryUse(); // as the application does, first thing
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "glimmora.debug=false;glimmora.info=false");
    QGuiApplication app(argc, argv);
    initialiseApplication(app);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--glimmora"))
        return runGlimmora(args[2], args[3], args[4].toInt());
    if (args.size() == 4 && args[1] == QLatin1String("--bare"))
        return runBare(args[2], args[3].toInt());
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 30;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 1;

    QTemporaryDir dir;
    const QString originals = dir.filePath(QStringLiteral("originals"));
    QDir().mkpath(originals);
    const QString tree = dir.filePath(QStringLiteral("tree"));
    const QStringList pictures = makeGradientPictures(originals);
    if (!makeTree(tree, pictures)) {
        std::fprintf(stderr, "could not build the tree\n");
        return 1;
    }
    Platform::instance().setPreferencesStore(std::make_shared<MemoryPreferencesStore>());
    std::printf("list_bytes_per_picture: %.0f\n", listBytesPerPicture(tree));
    std::fflush(stdout);

    const int timeoutMs = (seconds + 180) * 1000;
    // Like with like: the three pictures the bare scene's one is of. Then the same with 100,000 gathered.
    std::vector<double> bare;
    std::vector<double> same;
    std::vector<double> large;
    auto glimmora = [&](const QString& folder) {
        return bench::runChild({QStringLiteral("--glimmora"), folder, dir.filePath(QStringLiteral("home")),
                                   QString::number(seconds)},
            timeoutMs);
    };
    for (int round = 0; round < rounds; ++round) {
        const QList<QByteArray> bareLines = bench::runChild(
            {QStringLiteral("--bare"), pictures.front(), QString::number(seconds)}, timeoutMs);
        const QList<QByteArray> sameLines = glimmora(originals);
        const QList<QByteArray> largeLines = glimmora(tree);
        if (bareLines.isEmpty() || sameLines.isEmpty() || largeLines.isEmpty()) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        for (const QByteArray& line : largeLines)
            std::printf("%s\n", line.constData());
        bare.push_back(bench::valueOf(bareLines, "peak_rss_mb"));
        same.push_back(bench::valueOf(sameLines, "peak_rss_mb"));
        large.push_back(bench::valueOf(largeLines, "peak_rss_mb"));
        std::fprintf(stderr, "round %d: bare %.1f MB, glimmora %.1f MB, with 100,000 pictures %.1f MB\n",
            round + 1, bare.back(), same.back(), large.back());
    }
    const double b = bench::median(bare);
    const double g = bench::median(same);
    const double l = bench::median(large);
    std::printf(
        "bare_peak_rss_mb: %.1f\nglimmora_peak_rss_mb: %.1f\nglimmora_100k_peak_rss_mb: %.1f\n", b, g, l);
    std::printf("glimmora_100k_over_bare_mb: %.1f\n", l - b);
    std::printf("ratio: %.2f\n", b > 0 ? g / b : 0.0);
    return g > 0 && l > 0 && b > 0 ? 0 : 1;
}
