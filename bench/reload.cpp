// Local reload against `find DIR -type f` on the same tree, plus the longest UI-thread stall while it runs
// and the peak memory for 100,000 gathered pictures.
#include "platform/Platform.h"
#include "screens/slideshow/SlideShowScreenState.h"
#include "services/SettingsService.h"

#include <algorithm>
#include <cstdio>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <unistd.h>

using namespace glimmora;

// Builds folder trees out of hard links to three small JPEGs, then times reading them back. The
// main function alternates nothing: after one unmeasured pass of each kind it takes the median of
// five find runs, then of five reloads, on 20,000 pictures, and finally does a single reload on
// 100,000. One settings object serves every reload and is pointed at the larger tree for the last,
// while each reload gets a screen state of its own. Peak memory is read last because it is a
// high-water mark of the whole process.
static bool makeTree(const QString& root, int folders, int picturesPerFolder, const QStringList& sources)
{
    for (int f = 0; f < folders; ++f) {
        // Fifty folders share a parent: folder 120 becomes d2/s120.
        const QString dir = QStringLiteral("%1/d%2/s%3").arg(root).arg(f / 50).arg(f);
        if (!QDir().mkpath(dir))
            return false;
        for (int p = 0; p < picturesPerFolder; ++p) {
            const QString& src = sources[p % sources.size()];
            const QString name = QStringLiteral("%1/img_%2.jpg").arg(dir).arg(p);
            // A hard link needs source and tree on one file system, and fails if the name exists,
            // so root must be fresh. The first source takes 4 of every 10 names, 48,000 links over
            // both trees, which must stay under the file system's limit per file.
            if (::link(QFile::encodeName(src).constData(), QFile::encodeName(name).constData()) != 0)
                return false;
        }
        // One more file per folder, so find lists 11 where 10 are pictures.
        QFile notes(dir + QStringLiteral("/notes.txt"));
        if (!notes.open(QIODevice::WriteOnly))
            return false;
        notes.write("not a picture");
    }
    return true;
}

// The time includes starting the process; its output is discarded, so no pipe reading is measured.
static double findMs(const QString& root)
{
    QElapsedTimer timer;
    timer.start();
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    find.start(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f")});
    find.waitForFinished(-1);
    return double(timer.nsecsElapsed()) / 1e6;
}

struct ReloadFigures
{
    double ms = 0;
    double longestStallMs = 0;
    size_t pictures = 0;
};

// Runs one reload in an event loop while a timer on the same thread ticks; a blocked thread delays
// the tick, and the widest gap gives the stall.
static ReloadFigures reloadMs(SettingsService& settings)
{
    SlideShowScreenState state;
    state.setSettingsService(&settings);
    ReloadFigures figures;
    QElapsedTimer probeClock;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        figures.longestStallMs = std::max(figures.longestStallMs, double(probeClock.nsecsElapsed()) / 1e6);
        probeClock.restart();
    });
    QEventLoop loop;
    QObject::connect(state.reload(), &ReloadState::playlistBuilt, &loop, &QEventLoop::quit);
    // Started before run(), so work done inside that call widens the first gap too.
    probe.start();
    probeClock.start();
    QElapsedTimer timer;
    timer.start();
    state.reload()->run();
    loop.exec();
    figures.ms = double(timer.nsecsElapsed()) / 1e6;
    probe.stop();
    figures.pictures = state.playback()->playlist().size();
    // The time is already taken; this lets the remaining work finish before state is destroyed and
    // the next run starts.
    while (state.reload()->runningReloads() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The probe measures gaps between its own 5 ms ticks; what lies above 5 ms is the stall.
    figures.longestStallMs = std::max(0.0, figures.longestStallMs - 5.0);
    return figures;
}

// The kernel reports kB, so 204800 gives 200; -1 means the figure could not be read.
static double peakRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Needs at least one run; with five, index 2 is the third smallest.
template<class F> static double median(int runs, F&& f)
{
    std::vector<double> values;
    for (int i = 0; i < runs; ++i)
        values.push_back(f());
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int main(int argc, char** argv)
{
    // Must precede the application object, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "glimmora.debug=false;glimmora.info=false");
    QGuiApplication app(argc, argv);
    Platform::instance().setPreferencesStore(std::make_shared<MemoryPreferencesStore>());

    QTemporaryDir dir;
    QStringList sources;
    for (int i = 0; i < 3; ++i) {
        QImage image(64 + i * 16, 48 + i * 8, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 100, 200, 200));
        const QString file = dir.filePath(QStringLiteral("src%1.jpg").arg(i));
        image.save(file, "JPEG", 85);
        sources.append(file);
    }
    const QString tree = dir.filePath(QStringLiteral("tree"));
    if (!makeTree(tree, 2000, 10, sources)) {
        std::fprintf(stderr, "could not build the tree\n");
        return 1;
    }

    SettingsService settings;
    settings.setSafeModeOnly(false);
    settings.setLocalFolders({LocalFolderInfo {tree, false}});
    findMs(tree); // warm the directory cache for both
    reloadMs(settings);
    const double find = median(5, [&] { return findMs(tree); });
    double stall = 0;
    size_t pictures = 0;
    const double reload = median(5, [&] {
        const ReloadFigures f = reloadMs(settings);
        // The worst stall of the five runs is kept, not the median.
        stall = std::max(stall, f.longestStallMs);
        pictures = f.pictures;
        return f.ms;
    });
    std::printf("pictures: %zu\n", pictures);
    std::printf("find_ms: %.1f\n", find);
    std::printf("reload_ms: %.1f\n", reload);
    std::printf("longest_ui_stall_ms: %.1f\n", stall);

    const QString big = dir.filePath(QStringLiteral("big"));
    if (!makeTree(big, 10000, 10, sources)) {
        std::fprintf(stderr, "could not build the large tree\n");
        return 1;
    }
    settings.setLocalFolders({LocalFolderInfo {big, false}});
    const ReloadFigures large = reloadMs(settings);
    std::printf("pictures_large: %zu\n", large.pictures);
    std::printf("reload_large_ms: %.1f\n", large.ms);
    std::printf("longest_ui_stall_large_ms: %.1f\n", large.longestStallMs);
    std::printf("peak_rss_mb: %.1f\n", peakRssMb());
    // Above 1 the reload is slower than find: 60 ms against 40 ms prints 1.50.
    std::printf("ratio: %.2f\n", reload / find);
    return 0;
}
