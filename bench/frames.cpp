// Frame times of the real slideshow screen against a bare Qt Quick scene that moves one picture the same way,
// both at 1920x1080 in the same run. Run under Xvfb with OpenGL:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/bench_frames [seconds per scene, default 60]
#include "GlimmoraApp.h"
#include "platform/MemoryTuning.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <algorithm>
#include <cstdio>
#include <qcoro/qcorotask.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

using namespace glimmora;

namespace {

// Frame time = the interval between two presented frames, recorded on the render thread.
class Recorder : public QObject
{
    Q_OBJECT

public:
    // One clock from the start: slide changes come in before the frames are recorded.
    Recorder() { m_clock.start(); }

    void attach(QQuickWindow* window)
    {
        connect(window, &QQuickWindow::frameSwapped, this, &Recorder::frame, Qt::DirectConnection);
    }

    void frame()
    {
        const qint64 now = m_clock.nsecsElapsed() / 1000;
        QMutexLocker lock(&m_mutex);
        if (m_last >= 0) {
            intervalsMs.append((now - m_last) / 1000.0);
            endsUs.append(now);
        }
        m_last = now;
    }

    // The incoming slide appears (its fade starts) or leaves (its fade is over): both are slide changes.
    void incomingChanged(bool present)
    {
        const qint64 now = m_clock.nsecsElapsed() / 1000;
        changes.append({now, present ? "a fade's start" : "a fade's end"});
        if (present)
            fadesUs.append({now, -1});
        else if (!fadesUs.isEmpty() && fadesUs.last().second < 0)
            fadesUs.last().second = now;
    }

public Q_SLOTS:
    void nextSlideChanged()
    {
        const bool present = state && state->property("nextSlide").value<QObject*>();
        if (present != m_incoming)
            incomingChanged(present);
        m_incoming = present;
    }
    void slideChanged() { changes.append({m_clock.nsecsElapsed() / 1000, "a slide change"}); }

public:
    QList<double> intervalsMs;
    QList<qint64> endsUs;
    struct Change
    {
        qint64 us;
        const char* what;
    };
    QList<Change> changes;
    QList<std::pair<qint64, qint64>> fadesUs; // start, end (-1 while running)
    QObject* state = nullptr;

private:
    QElapsedTimer m_clock;
    QMutex m_mutex;
    qint64 m_last = -1;
    bool m_incoming = false;
};

struct Stats
{
    double mean = 0, median = 0, p99 = 0, over16 = 0, over30 = 0, worstAtChange = 0, longest = 0;
    int over50 = 0, over50AtChange = 0;
    double fadeMedian = 0, outsideFadeMedian = 0;
};

double medianOf(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Frames over 50 ms, each with the change it follows, to stderr: where to look.
void listSlowFrames(const Recorder& r)
{
    for (qsizetype i = 0; i < r.endsUs.size(); ++i) {
        if (r.intervalsMs[i] <= 50)
            continue;
        const qint64 end = r.endsUs[i];
        auto after = std::find_if(
            r.changes.rbegin(), r.changes.rend(), [end](const auto& c) { return c.us <= end; });
        if (after == r.changes.rend())
            std::fprintf(stderr, "slow frame: %.1f ms at %.3f s\n", r.intervalsMs[i], double(end) / 1e6);
        else
            std::fprintf(stderr, "slow frame: %.1f ms at %.3f s, %.1f ms after %s\n", r.intervalsMs[i],
                double(end) / 1e6, double(end - after->us) / 1e3, after->what);
    }
}

Stats summarise(const Recorder& r)
{
    Stats s;
    QList<double> sorted = r.intervalsMs;
    if (sorted.isEmpty())
        return s;
    std::sort(sorted.begin(), sorted.end());
    const auto n = sorted.size();
    for (double d : sorted) {
        s.mean += d / double(n);
        s.over16 += d > 16.7 ? 1.0 / double(n) : 0;
        s.over30 += d > 30 ? 1.0 / double(n) : 0;
    }
    s.median = sorted[n / 2];
    s.p99 = sorted[std::min(n - 1, qsizetype(double(n) * 0.99))];
    s.longest = sorted.last();
    QList<double> inFades;
    QList<double> outsideFades;
    for (qsizetype i = 0; i < r.endsUs.size(); ++i) {
        const qint64 end = r.endsUs[i];
        const double ms = r.intervalsMs[i];
        bool atChange = false;
        for (const auto& [change, what] : r.changes) {
            if (end >= change && end - change <= 100000)
                s.worstAtChange = std::max(s.worstAtChange, ms);
            atChange = atChange || (end >= change && end - change <= 200000);
        }
        s.over50 += ms > 50 ? 1 : 0;
        s.over50AtChange += ms > 50 && atChange ? 1 : 0;
        // A frame belongs to a fade when it ends inside one (a running fade has no end yet).
        const bool inFade = std::any_of(r.fadesUs.begin(), r.fadesUs.end(),
            [end](const auto& fade) { return end >= fade.first && (fade.second < 0 || end <= fade.second); });
        (inFade ? inFades : outsideFades).append(ms);
    }
    s.fadeMedian = medianOf(inFades);
    s.outsideFadeMedian = medianOf(outsideFades);
    return s;
}

void print(const char* name, const Stats& s, qsizetype frames)
{
    std::printf("%s_frames: %lld\n", name, static_cast<long long>(frames));
    std::printf(
        "%s_mean_ms: %.2f\n%s_median_ms: %.2f\n%s_p99_ms: %.2f\n", name, s.mean, name, s.median, name, s.p99);
    std::printf("%s_share_over_16.7ms: %.3f\n%s_share_over_30ms: %.3f\n", name, s.over16, name, s.over30);
}

// Peak resident set of the process since the last resetPeakRss().
long peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// So the bare scene, run first, does not count in Glimmora's peak.
void resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void makePictures(const QString& dir)
{
    auto* rng = QRandomGenerator::global();
    for (int i = 0; i < 6; ++i) {
        QImage image(2560, 1706, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 2560, 1706);
        g.setColorAt(0, QColor::fromHsv(int(rng->bounded(360)), 200, 220));
        g.setColorAt(1, QColor::fromHsv(int(rng->bounded(360)), 180, 90));
        p.fillRect(image.rect(), g);
        for (int k = 0; k < 400; ++k) {
            p.setBrush(QColor::fromHsv(int(rng->bounded(360)), 150, 200, 90));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(rng->bounded(2560), rng->bounded(1706)), rng->bounded(120) + 10,
                rng->bounded(120) + 10);
        }
        p.end();
        image.save(QStringLiteral("%1/photo_%2.jpg").arg(dir).arg(i), "JPG", 90);
    }
}

void runFor(int seconds)
{
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

const char* kBareScene = R"(
import QtQuick
Rectangle {
    color: "black"
    Image {
        id: picture
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        asynchronous: false
        mipmap: true
        property real s: 1.05
        transform: Scale { origin.x: picture.width * 0.3; origin.y: picture.height * 0.6; xScale: picture.s; yScale: picture.s }
        NumberAnimation on s { from: 1.05; to: 1.35; duration: 5000; loops: Animation.Infinite }
    }
}
)";

} // namespace

int main(int argc, char* argv[])
{
    tuneMemoryUse(); // as the application does
    QGuiApplication app(argc, argv);
    initialiseApplication(app);
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 60;

    QTemporaryDir dir;
    const QString pictures = dir.filePath(QStringLiteral("pictures"));
    QDir().mkpath(pictures);
    makePictures(pictures);

    // Bare scene: one picture moving the same way.
    Recorder bare;
    long barePeakKb = -1;
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(kBareScene, QUrl());
        QQuickWindow window;
        window.resize(1920, 1080);
        auto* root = qobject_cast<QQuickItem*>(component.create());
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(1920, 1080));
        root->childItems().first()->setProperty(
            "source", QUrl::fromLocalFile(pictures + QStringLiteral("/photo_0.jpg")));
        window.show();
        bare.attach(&window);
        runFor(seconds);
        barePeakKb = peakRssKb();
        window.hide();
        delete root;
    }

    // The real screen: slides of 4 s with 1 s fades.
    auto store = std::make_shared<MemoryPreferencesStore>();
    store->setValue(QStringLiteral("slide_duration"), qint64(4));
    store->setValue(QStringLiteral("fade_duration"), qint64(1000));
    store->setValue(QStringLiteral("local_folders_list"),
        QStringList {QStringLiteral(R"({"path":"%1","isNsfw":false})").arg(pictures)});
    Platform::instance().setPreferencesStore(store);
    Platform::instance().setDirectories(
        std::make_shared<FixedDirectories>(dir.filePath(QStringLiteral("home"))));

    Recorder glimmora;
    long peakKb = -1;
    resetPeakRss();
    {
        QQmlEngine engine;
        QQuickWindow window;
        window.resize(1920, 1080);
        window.setColor(Qt::black);
        window.show();
        QQuickItem* root = QCoro::waitFor(runApplication(engine, window));
        if (!root) {
            std::fprintf(stderr, "the application did not start\n");
            return 1;
        }
        if (QObject* state = root->findChild<QObject*>(QStringLiteral("slideShowState"))) {
            QObject::connect(state, SIGNAL(currentSlideChanged()), &glimmora, SLOT(slideChanged()));
            QObject::connect(state, SIGNAL(nextSlideChanged()), &glimmora, SLOT(nextSlideChanged()));
            glimmora.state = state;
        }
        runFor(2); // let the first reload and decode settle
        glimmora.attach(&window);
        runFor(seconds);
        peakKb = peakRssKb();
        window.hide();
    }

    const Stats b = summarise(bare);
    const Stats g = summarise(glimmora);
    print("bare", b, bare.intervalsMs.size());
    print("glimmora", g, glimmora.intervalsMs.size());
    listSlowFrames(glimmora);
    std::printf("glimmora_slide_changes: %lld\n", static_cast<long long>(glimmora.changes.size()));
    std::printf("glimmora_longest_frame_at_slide_change_ms: %.2f\n", g.worstAtChange);
    std::printf("glimmora_longest_frame_ms: %.2f\n", g.longest);
    std::printf("glimmora_frames_over_50ms: %d\n", g.over50);
    // Target 0: a fade's first frame (its picture's upload) and its last (the hand-over) stay smooth.
    std::printf("glimmora_frames_over_50ms_within_200ms_of_slide_change: %d\n", g.over50AtChange);
    std::printf("glimmora_fade_median_ms: %.2f\nglimmora_outside_fade_median_ms: %.2f\n", g.fadeMedian,
        g.outsideFadeMedian);
    // Target 200 MB.
    std::printf("glimmora_peak_rss_mb: %.1f\n", double(peakKb) / 1024.0);
    std::printf("bare_peak_rss_mb: %.1f\n", double(barePeakKb) / 1024.0);
    std::printf("ratio: %.3f\n", b.mean > 0 ? g.mean / b.mean : 0.0);
    return 0;
}

#include "frames.moc"
