// A long run of the real slideshow screen, full screen: 1-second slides with 200 ms fades over 200 pictures
// of mixed sizes. The baseline is the process itself early in the run: the ratio is the resident memory at
// the end over the resident memory at the checkpoint (5 minutes in, or a twelfth of a shorter run), so
// anything that piles up per slide shows as growth. Run under Xvfb with OpenGL:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/bench_soak [seconds, default 3600]
#include "GlimmoraApp.h"
#include "models/SlideItem.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/StandardDirectories.h"
#include "screens/slideshow/SlideShowScreenState.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <qcoro/qcorotask.h>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <random>

using namespace glimmora;

namespace {

constexpr int kPictures = 200;
constexpr qint64 kCheckpointSeconds = 300;

// Resident and peak resident set of this process, in MiB, from the kernel's own accounting.
struct Memory
{
    double rssMb = 0, peakMb = 0;
};

Memory memoryNow()
{
    Memory m;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return m;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1)
            m.rssMb = double(kb) / 1024.0;
        else if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            m.peakMb = double(kb) / 1024.0;
    }
    std::fclose(status);
    return m;
}

// Camera-like and odd sizes, landscape and portrait, small to 24 megapixels: each decodes its own way.
bool makePictures(const QString& dir)
{
    const QSize sizes[] = {{640, 480}, {1024, 1024}, {1280, 853}, {1080, 1350}, {1920, 1080}, {2560, 1706},
        {3000, 4000}, {4000, 3000}, {6000, 4000}, {1600, 2400}};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> hue(0, 359);
    for (int i = 0; i < kPictures; ++i) {
        const QSize size = sizes[i % std::size(sizes)];
        QImage image(size, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, size.width(), size.height());
        g.setColorAt(0, QColor::fromHsv(hue(random), 200, 220));
        g.setColorAt(1, QColor::fromHsv(hue(random), 180, 90));
        p.fillRect(image.rect(), g);
        p.setPen(Qt::NoPen);
        std::uniform_int_distribution<int> x(0, size.width()), y(0, size.height()),
            r(size.width() / 40, size.width() / 8);
        for (int k = 0; k < 24; ++k) {
            p.setBrush(QColor::fromHsv(hue(random), 150, 200, 110));
            p.drawEllipse(QPoint(x(random), y(random)), r(random), r(random));
        }
        p.end();
        if (!image.save(
                QStringLiteral("%1/picture_%2.jpg").arg(dir).arg(i, 3, 10, QLatin1Char('0')), "JPG", 88))
            return false;
    }
    return true;
}

// Counts presented frames and those that took over 50 ms, on the render thread, without keeping any
// per-frame record (a list of an hour of frames would itself grow the memory being measured).
class FrameCounter
{
public:
    void attach(QQuickWindow& window)
    {
        m_clock.start();
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window, [this] { frame(); }, Qt::DirectConnection);
    }
    // The counts start over, for instance once start-up is done.
    void restart() { m_restart = true; }

    std::atomic<qint64> frames {0};
    std::atomic<qint64> slow {0};
    std::atomic<qint64> longestUs {0};

private:
    void frame()
    {
        const qint64 now = m_clock.nsecsElapsed() / 1000;
        if (m_restart.exchange(false)) {
            frames = 0;
            slow = 0;
            longestUs = 0;
        } else if (m_last >= 0) {
            const qint64 interval = now - m_last;
            ++frames;
            if (interval > 50000)
                ++slow;
            if (interval > longestUs)
                longestUs = interval;
        }
        m_last = now;
    }

    QElapsedTimer m_clock;
    qint64 m_last = -1;
    std::atomic<bool> m_restart {false};
};

void runFor(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    initialiseApplication(app);
    const qint64 seconds = argc > 1 ? std::max<qint64>(24, std::atoll(argv[1])) : 3600;
    const qint64 checkpoint = std::min(kCheckpointSeconds, seconds / 12);

    QTemporaryDir dir;
    const QString pictures = dir.filePath(QStringLiteral("pictures"));
    QDir().mkpath(pictures);
    QElapsedTimer making;
    making.start();
    if (!makePictures(pictures)) {
        std::fprintf(stderr, "could not write the pictures into %s\n", qPrintable(pictures));
        return 1;
    }
    std::fprintf(stderr, "soak: %d pictures made in %.1f s, running %lld s\n", kPictures,
        double(making.elapsed()) / 1000.0, static_cast<long long>(seconds));

    auto store = std::make_shared<MemoryPreferencesStore>();
    store->setValue(QStringLiteral("slide_duration"), qint64(1));
    store->setValue(QStringLiteral("fade_duration"), qint64(200));
    store->setValue(QStringLiteral("local_folders_list"),
        QStringList {QStringLiteral(R"({"path":"%1","isNsfw":false})").arg(pictures)});
    Platform::instance().setPreferencesStore(store);
    Platform::instance().setDirectories(
        std::make_shared<FixedDirectories>(dir.filePath(QStringLiteral("home"))));

    Memory atCheckpoint, atEnd;
    qint64 slideChanges = 0;
    FrameCounter counter;
    {
        QQmlEngine engine;
        QQuickWindow window;
        window.resize(1280, 720);
        window.setColor(Qt::black);
        window.show();
        counter.attach(window);
        QQuickItem* root = QCoro::waitFor(runApplication(engine, window, CommandLine {.fullscreen = true}));
        if (!root) {
            std::fprintf(stderr, "the application did not start\n");
            return 1;
        }
        auto* state = root->findChild<SlideShowScreenState*>(QStringLiteral("slideShowState"));
        if (!state) {
            std::fprintf(stderr, "no slideshow state in the application root\n");
            return 1;
        }
        QObject::connect(state->playback(), &PlaybackState::currentSlideChanged, &window,
            [&slideChanges] { ++slideChanges; });
        runFor(2000); // the first scan and decode
        counter.restart();
        slideChanges = 0;

        QElapsedTimer clock;
        clock.start();
        runFor(checkpoint * 1000);
        atCheckpoint = memoryNow();
        std::fprintf(stderr, "soak: checkpoint at %lld s, rss %.1f MB, %lld slides\n",
            static_cast<long long>(checkpoint), atCheckpoint.rssMb, static_cast<long long>(slideChanges));
        // The rest in steps, with a line now and then so a long run shows it is alive.
        while (clock.elapsed() < seconds * 1000) {
            runFor(std::min<qint64>(300000, seconds * 1000 - clock.elapsed()));
            std::fprintf(stderr, "soak: %lld s, rss %.1f MB, %lld slides, %lld frames over 50 ms\n",
                static_cast<long long>(clock.elapsed() / 1000), memoryNow().rssMb,
                static_cast<long long>(slideChanges), static_cast<long long>(counter.slow.load()));
        }
        atEnd = memoryNow();
        if (!window.isVisible() || window.visibility() != QWindow::FullScreen)
            std::fprintf(stderr, "soak: the window was not full screen at the end\n");
        window.hide();
    }
    // Slides the closing screen let go of through deferred deletes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    std::printf("pictures: %d\n", kPictures);
    std::printf("seconds: %lld\n", static_cast<long long>(seconds));
    std::printf("checkpoint_s: %lld\n", static_cast<long long>(checkpoint));
    std::printf("rss_at_checkpoint_mb: %.1f\n", atCheckpoint.rssMb);
    std::printf("rss_end_mb: %.1f\n", atEnd.rssMb);
    std::printf("rss_peak_mb: %.1f\n", atEnd.peakMb);
    std::printf("slide_changes: %lld\n", static_cast<long long>(slideChanges));
    std::printf("slides_created: %d\n", SlideItem::createdCount());
    std::printf("slides_disposed: %d\n", SlideItem::disposeCount());
    std::printf("slides_alive_after_close: %d\n", SlideItem::liveCount());
    std::printf("frames: %lld\n", static_cast<long long>(counter.frames.load()));
    std::printf("frames_over_50ms: %lld\n", static_cast<long long>(counter.slow.load()));
    std::printf("longest_frame_ms: %.1f\n", double(counter.longestUs.load()) / 1000.0);
    std::printf("ratio: %.3f\n", atCheckpoint.rssMb > 0 ? atEnd.rssMb / atCheckpoint.rssMb : 0.0);
    return 0;
}
