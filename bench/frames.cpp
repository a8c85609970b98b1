// Frame cost of the real slideshow screen against bare Qt Quick scenes, each in a process of its own started
// the same way, alternating over rounds at 1920x1080: a plain Image zooming as a Ken Burns slide does, and
// two such Images cross-fading every 8 s (Glimmora's slides here last 8 s with 1 s fades too). The load-proof
// figure is the process's CPU time per frame swapped; `ratio:` is Glimmora's median of it over the zoom's.
// Two more Glimmora scenes play portrait pictures: shown whole over their blurred backdrops, and covering the
// window as they do with that setting off; `portraits_whole_over_cover:` compares the two.
// Run under Xvfb with OpenGL:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/bench_frames [seconds per scene and round,
//   default 20] [rounds, default 3]
#include "BenchPictures.h"
#include "BenchScenes.h"
#include "GlimmoraApp.h"
#include "platform/MemoryTuning.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/StandardDirectories.h"

#include <cstdio>
#include <map>
#include <qcoro/qcorotask.h>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMutex>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

using namespace glimmora;

namespace {

constexpr const char* kScenes[] = {"bare", "crossfade", "glimmora", "portraits_whole", "portraits_cover"};
constexpr int kSceneCount = int(std::size(kScenes));

// Per frame swapped (recorded on the render thread): the interval since the previous one, the process's CPU
// time spent in it, and whether a fade was running.
class Recorder : public QObject
{
    Q_OBJECT

public:
    Recorder() { m_clock.start(); }

    void attach(QQuickWindow* window)
    {
        connect(window, &QQuickWindow::frameSwapped, this, &Recorder::frame, Qt::DirectConnection);
    }

    void frame()
    {
        const qint64 now = m_clock.nsecsElapsed() / 1000;
        const double cpu = bench::processCpuMs();
        QMutexLocker lock(&m_mutex);
        if (m_last >= 0)
            frames.append({double(now - m_last) / 1000.0, cpu - m_lastCpu, m_fading, now});
        m_last = now;
        m_lastCpu = cpu;
    }

    void setFading(bool fading)
    {
        QMutexLocker lock(&m_mutex);
        m_fading = fading;
        changes.append({m_clock.nsecsElapsed() / 1000, fading ? "a fade's start" : "a fade's end"});
    }

public Q_SLOTS:
    // Glimmora: the incoming slide is present while its fade runs.
    void nextSlideChanged() { setFading(state && state->property("nextSlide").value<QObject*>()); }
    // The bare cross-fade.
    void fadingChanged() { setFading(state && state->property("fading").toBool()); }

public:
    struct Frame
    {
        double ms;
        double cpuMs;
        bool fade;
        qint64 endUs;
    };
    QList<Frame> frames;
    struct Change
    {
        qint64 us;
        const char* what;
    };
    QList<Change> changes;
    QObject* state = nullptr;
    QMutex m_mutex;

private:
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    double m_lastCpu = 0;
    bool m_fading = false;
};

// Frames over 50 ms, each with the change it follows, to stderr: where to look.
void listSlowFrames(const char* scene, const Recorder& r)
{
    for (const auto& f : r.frames) {
        if (f.ms <= 50)
            continue;
        auto after = std::find_if(
            r.changes.rbegin(), r.changes.rend(), [&f](const auto& c) { return c.us <= f.endUs; });
        if (after == r.changes.rend())
            std::fprintf(stderr, "%s: slow frame: %.1f ms at %.3f s\n", scene, f.ms, double(f.endUs) / 1e6);
        else
            std::fprintf(stderr, "%s: slow frame: %.1f ms at %.3f s, %.1f ms after %s\n", scene, f.ms,
                double(f.endUs) / 1e6, double(f.endUs - after->us) / 1e3, after->what);
    }
}

// One scene for `seconds` in this process; prints a `frame:` line per frame swapped.
int runScene(const QString& scene, const QString& dir, int seconds)
{
    const bool portraits = scene.startsWith(u"portraits");
    const QString pictures = dir + (portraits ? QStringLiteral("/portraits") : QStringLiteral("/pictures"));
    Recorder recorder;
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(1920, 1080);
    window.setColor(Qt::black);
    std::unique_ptr<QQuickItem> bareRoot;
    if (scene == u"glimmora" || portraits) {
        auto store = std::make_shared<MemoryPreferencesStore>();
        store->setValue(QStringLiteral("slide_duration"), qint64(8));
        store->setValue(QStringLiteral("fade_duration"), qint64(1000));
        if (scene == u"portraits_whole")
            store->setValue(QStringLiteral("whole_portraits"), true);
        store->setValue(QStringLiteral("local_folders_list"),
            QStringList {QStringLiteral(R"({"path":"%1","isNsfw":false})").arg(pictures)});
        Platform::instance().setPreferencesStore(store);
        Platform::instance().setDirectories(
            std::make_shared<FixedDirectories>(dir + QStringLiteral("/home")));
        window.show();
        QQuickItem* root = QCoro::waitFor(runApplication(engine, window));
        QObject* state = root ? root->findChild<QObject*>(QStringLiteral("slideShowPlayback")) : nullptr;
        if (!state) {
            std::fprintf(stderr, "the application did not start\n");
            return 1;
        }
        recorder.state = state;
        QObject::connect(state, SIGNAL(nextSlideChanged()), &recorder, SLOT(nextSlideChanged()));
    } else {
        const bool crossFade = scene == u"crossfade";
        bareRoot.reset(
            bench::makeBareScene(engine, window, crossFade ? bench::kCrossFadeScene : bench::kZoomScene));
        if (!bareRoot) {
            std::fprintf(stderr, "the bare scene did not load\n");
            return 1;
        }
        bareRoot->setProperty("source", QUrl::fromLocalFile(pictures + QStringLiteral("/photo_0.jpg")));
        if (crossFade) {
            bareRoot->setProperty(
                "otherSource", QUrl::fromLocalFile(pictures + QStringLiteral("/photo_1.jpg")));
            recorder.state = bareRoot.get();
            QObject::connect(bareRoot.get(), SIGNAL(fadingChanged()), &recorder, SLOT(fadingChanged()));
        }
        window.show();
    }
    bench::runFor(2000); // the first picture and the shaders settle
    recorder.attach(&window);
    const double cpuBefore = bench::processCpuMs();
    bench::runFor(seconds * 1000);
    QMutexLocker lock(&recorder.m_mutex);
    const double cpu = bench::processCpuMs() - cpuBefore;
    for (const auto& f : recorder.frames)
        std::printf("frame: %.3f %.3f %d\n", f.ms, f.cpuMs, f.fade ? 1 : 0);
    std::printf(
        "cpu_ms_per_frame: %.3f\n", recorder.frames.isEmpty() ? 0 : cpu / double(recorder.frames.size()));
    std::printf("peak_rss_mb: %.1f\n", bench::statusMb("VmHWM:"));
    std::fflush(stdout);
    listSlowFrames(qPrintable(scene), recorder);
    ::_exit(0); // the figures are out
}

struct SceneFigures
{
    std::vector<double> ms, cpuMs, fadeMs, fadeCpuMs, cpuPerFrameByRound, peakRssMb;
};

} // namespace

int main(int argc, char* argv[])
{
    const QStringList args = [&] {
        QStringList list;
        for (int i = 0; i < argc; ++i)
            list.append(QString::fromLocal8Bit(argv[i]));
        return list;
    }();
    const bool child = args.size() == 5 && args[1] == QLatin1String("--scene");
    if (child && (args[2] == u"glimmora" || args[2].startsWith(u"portraits")))
        tuneMemoryUse(); // as the application does, first thing
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "glimmora.debug=false;glimmora.info=false");
    QGuiApplication app(argc, argv);
    initialiseApplication(app);
    if (child)
        return runScene(args[2], args[3], args[4].toInt());
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 20;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;

    QTemporaryDir dir;
    const QString pictures = dir.filePath(QStringLiteral("pictures"));
    QDir().mkpath(pictures);
    makeBusyPictures(pictures, 6);
    const QString portraits = dir.filePath(QStringLiteral("portraits"));
    QDir().mkpath(portraits);
    makeBusyPortraits(portraits, 6);

    std::map<QString, SceneFigures> figures;
    for (int round = 0; round < rounds; ++round) {
        // Each round starts with the next scene, so none is always first.
        for (int k = 0; k < kSceneCount; ++k) {
            const QString scene = QString::fromLatin1(kScenes[(round + k) % kSceneCount]);
            const QList<QByteArray> lines
                = bench::runChild({QStringLiteral("--scene"), scene, dir.path(), QString::number(seconds)},
                    (seconds + 60) * 1000);
            if (lines.isEmpty()) {
                std::fprintf(stderr, "the %s scene failed\n", qPrintable(scene));
                return 1;
            }
            SceneFigures& f = figures[scene];
            for (const QByteArray& line : lines) {
                if (!line.startsWith("frame: "))
                    continue;
                const QList<QByteArray> parts = line.mid(7).split(' ');
                f.ms.push_back(parts.value(0).toDouble());
                f.cpuMs.push_back(parts.value(1).toDouble());
                if (parts.value(2) == "1") {
                    f.fadeMs.push_back(f.ms.back());
                    f.fadeCpuMs.push_back(f.cpuMs.back());
                }
            }
            f.cpuPerFrameByRound.push_back(bench::valueOf(lines, "cpu_ms_per_frame"));
            f.peakRssMb.push_back(bench::valueOf(lines, "peak_rss_mb"));
            std::fprintf(stderr, "round %d: %s %.2f CPU ms per frame\n", round + 1, qPrintable(scene),
                f.cpuPerFrameByRound.back());
        }
    }

    std::printf("rounds: %d\nseconds_per_scene_and_round: %d\n", rounds, seconds);
    for (const char* name : kScenes) {
        const SceneFigures& f = figures[QString::fromLatin1(name)];
        std::printf("%s_frames: %zu\n", name, f.ms.size());
        std::printf("%s_cpu_ms_per_frame_median: %.2f\n", name, bench::median(f.cpuMs));
        std::printf("%s_cpu_ms_per_frame_mean_by_round:", name);
        for (double v : f.cpuPerFrameByRound)
            std::printf(" %.2f", v);
        std::printf("\n%s_frame_median_ms: %.2f\n%s_frame_p99_ms: %.2f\n", name, bench::median(f.ms), name,
            bench::quantile(f.ms, 0.99));
        std::printf("%s_longest_frame_ms: %.2f\n", name,
            f.ms.empty() ? 0 : *std::max_element(f.ms.begin(), f.ms.end()));
        std::printf("%s_frames_over_50ms: %lld\n", name,
            static_cast<long long>(
                std::count_if(f.ms.begin(), f.ms.end(), [](double ms) { return ms > 50; })));
        if (!f.fadeMs.empty())
            std::printf(
                "%s_fade_frames: %zu\n%s_fade_frame_median_ms: %.2f\n%s_fade_cpu_ms_per_frame_median: %.2f\n",
                name, f.fadeMs.size(), name, bench::median(f.fadeMs), name, bench::median(f.fadeCpuMs));
        std::printf("%s_peak_rss_mb: %.1f\n", name, bench::median(f.peakRssMb));
    }
    const SceneFigures& bare = figures[QStringLiteral("bare")];
    const SceneFigures& crossFade = figures[QStringLiteral("crossfade")];
    const SceneFigures& glimmora = figures[QStringLiteral("glimmora")];
    // Target 1.1: Glimmora's fade frames against the bare cross-fade's.
    if (!crossFade.fadeCpuMs.empty() && !glimmora.fadeCpuMs.empty()) {
        std::printf("glimmora_fade_cpu_over_crossfade: %.2f\n",
            bench::median(glimmora.fadeCpuMs) / bench::median(crossFade.fadeCpuMs));
        std::printf("glimmora_fade_frame_median_over_crossfade: %.2f\n",
            bench::median(glimmora.fadeMs) / bench::median(crossFade.fadeMs));
    }
    const SceneFigures& whole = figures[QStringLiteral("portraits_whole")];
    const SceneFigures& cover = figures[QStringLiteral("portraits_cover")];
    const double coverCpu = bench::median(cover.cpuMs);
    std::printf(
        "portraits_whole_over_cover: %.2f\n", coverCpu > 0 ? bench::median(whole.cpuMs) / coverCpu : 0.0);
    if (!cover.fadeCpuMs.empty() && !whole.fadeCpuMs.empty())
        std::printf("portraits_whole_fade_over_cover: %.2f\n",
            bench::median(whole.fadeCpuMs) / bench::median(cover.fadeCpuMs));
    const double bareCpu = bench::median(bare.cpuMs);
    std::printf("ratio: %.2f\n", bareCpu > 0 ? bench::median(glimmora.cpuMs) / bareCpu : 0.0);
    return 0;
}

#include "frames.moc"
