// Decoding the way slide preparation does (at most 2560 wide, EXIF applied) against `djpeg -scale 1/2`, at
// both urgencies: the first picture at full priority, and the background ones as the application runs them,
// on a worker thread that lowered its priority for good. Each djpeg run starts from the same thread as the
// decode it is compared with, so it runs at the same priority. The two alternate, round by round. Wall time
// is what a viewer waits for; CPU time (this process's, Qt's helper threads included, and djpeg's own) is the
// figure a busy machine does not skew.
//   build/release/bench/bench_decode [rounds, default 7]
#include "platform/MemoryTuning.h"
#include "screens/slideshow/SlideDecoder.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QtConcurrent>
#include <QTemporaryDir>
#include <QThreadPool>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace glimmora;

extern char** environ;

namespace {

// Photograph-like content: smooth gradients with fine noise, so the JPEG is neither trivial nor all noise.
bool writePhoto(const QString& file, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    std::mt19937 random(42);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = noise(random);
            line[x] = qRgb(std::clamp(x * 255 / size.width() + n, 0, 255),
                std::clamp(y * 255 / size.height() + n, 0, 255),
                std::clamp(128 + ((x / 40 + y / 40) % 2) * 60 + n, 0, 255));
        }
    }
    QImageWriter writer(file, "jpeg");
    writer.setQuality(90); // libjpeg's default sampling for colour is 4:2:0
    return writer.write(image);
}

double processCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Timing
{
    double wallMs = 0;
    double cpuMs = 0;
};

// From the calling thread, so the child takes that thread's priority.
Timing runDjpeg(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    const char* argv[] = {"djpeg", "-scale", "1/2", "-outfile", "/dev/null", path.constData(), nullptr};
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return {-1, -1};
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {-1, -1};
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return {double(timer.nsecsElapsed()) / 1e6, cpu};
}

Timing runDecode(const QString& file, DecodeUrgency urgency, QSize* decoded)
{
    QElapsedTimer timer;
    timer.start();
    const double cpu = processCpuMs();
    const DecodedPicture picture = decodePicture(file, kMaxDecodeWidth, urgency);
    const Timing timing {double(timer.nsecsElapsed()) / 1e6, processCpuMs() - cpu};
    *decoded = picture.image.size();
    return timing;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Series
{
    std::vector<double> wall, cpu;
    void add(Timing t)
    {
        wall.push_back(t.wallMs);
        cpu.push_back(t.cpuMs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    tuneMemoryUse(); // the C library's settings the application runs with, first thing
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    QTemporaryDir dir;
    const QList<std::pair<QString, QSize>> files {
        {dir.filePath(QStringLiteral("24mp.jpg")), QSize(6000, 4000)},
        {dir.filePath(QStringLiteral("12mp.jpg")), QSize(4000, 3000)}};
    for (const auto& [file, size] : files)
        if (!writePhoto(file, size)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            return 1;
        }

    // One long-lived worker per urgency, as the application's pools have: the background one lowers its
    // priority at its first decode and keeps it.
    struct Urgency
    {
        const char* name;
        DecodeUrgency urgency;
        QThreadPool pool;
    };
    Urgency urgencies[]
        = {{"first_picture", DecodeUrgency::NothingShown, {}}, {"background", DecodeUrgency::Background, {}}};
    for (Urgency& u : urgencies) {
        u.pool.setMaxThreadCount(1);
        u.pool.setExpiryTimeout(-1);
    }

    std::map<std::pair<int, int>, std::pair<Series, Series>> results; // (file, urgency) -> ours, djpeg
    std::map<int, QSize> decodedSizes;
    for (int round = 0; round < rounds; ++round) {
        for (int f = 0; f < int(files.size()); ++f) {
            for (int u = 0; u < 2; ++u) {
                const QString file = files[f].first;
                const DecodeUrgency urgency = urgencies[u].urgency;
                QSize decoded;
                // Which of the two goes first changes every round.
                const auto [ours, djpeg] = QtConcurrent::run(&urgencies[u].pool, [&] {
                    if (round % 2 == 0) {
                        const Timing o = runDecode(file, urgency, &decoded);
                        return std::pair(o, runDjpeg(file));
                    }
                    const Timing d = runDjpeg(file);
                    return std::pair(runDecode(file, urgency, &decoded), d);
                }).result();
                if (djpeg.wallMs < 0) {
                    std::fprintf(stderr, "djpeg did not run\n");
                    return 1;
                }
                results[{f, u}].first.add(ours);
                results[{f, u}].second.add(djpeg);
                decodedSizes[f] = decoded;
            }
        }
    }

    for (int u = 0; u < 2; ++u) {
        double ours = 0, djpeg = 0, oursCpu = 0, djpegCpu = 0;
        const char* name = urgencies[u].name;
        for (int f = 0; f < int(files.size()); ++f) {
            const QSize size = files[f].second;
            const auto& [o, d] = results[{f, u}];
            std::printf("%s_%dx%d_ms: %.1f (cpu %.1f, to %dx%d)\n", name, size.width(), size.height(),
                median(o.wall), median(o.cpu), decodedSizes[f].width(), decodedSizes[f].height());
            std::printf("%s_djpeg_half_%dx%d_ms: %.1f (cpu %.1f)\n", name, size.width(), size.height(),
                median(d.wall), median(d.cpu));
            ours += median(o.wall);
            djpeg += median(d.wall);
            oursCpu += median(o.cpu);
            djpegCpu += median(d.cpu);
        }
        std::printf("%s_ratio: %.2f\n%s_cpu_ratio: %.2f\n", name, ours / djpeg, name, oursCpu / djpegCpu);
    }
    double ours = 0, djpeg = 0;
    for (int f = 0; f < int(files.size()); ++f) {
        ours += median(results[{f, 1}].first.wall);
        djpeg += median(results[{f, 1}].second.wall);
    }
    std::printf("ratio: %.2f\n", ours / djpeg);
    return 0;
}
