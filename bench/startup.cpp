// Start to first picture drawn: the real application on a 20,000-picture tree against a bare Qt Quick window
// that shows one of the same pictures from a known path. Each start is a fresh process (this program run
// again in a child mode), timed from its launch to the first swapped frame that holds the picture; the two
// kinds alternate and the median of each counts. Run under Xvfb with OpenGL:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/bench_startup [runs of each, default 5]
#include "BenchPictures.h"
#include "GlimmoraApp.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/StandardDirectories.h"
#include "screens/slideshow/SlideShowScreenState.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <unistd.h>
#include <vector>

using namespace glimmora;

namespace {

constexpr int kFolders = 2000;
constexpr int kPicturesPerFolder = 10;

bool makeTree(const QString& root, const QStringList& sources)
{
    for (int f = 0; f < kFolders; ++f) {
        const QString dir = QStringLiteral("%1/d%2/s%3").arg(root).arg(f / 50).arg(f);
        if (!QDir().mkpath(dir))
            return false;
        for (int p = 0; p < kPicturesPerFolder; ++p) {
            const QString name = QStringLiteral("%1/img_%2.jpg").arg(dir).arg(p);
            if (::link(QFile::encodeName(sources[p % sources.size()]).constData(),
                    QFile::encodeName(name).constData())
                != 0)
                return false;
        }
    }
    return true;
}

// Says "drawn" and ends the process at the first frame swapped after a scene sync that saw the picture.
class FirstPicture : public QObject
{
public:
    explicit FirstPicture(QQuickWindow& window)
    {
        connect(
            &window, &QQuickWindow::beforeSynchronizing, this,
            [this] {
                if (m_present.load())
                    m_synced.store(true);
            },
            Qt::DirectConnection);
        connect(
            &window, &QQuickWindow::frameSwapped, this,
            [this] {
                if (!m_synced.load())
                    return;
                std::puts("drawn");
                std::fflush(stdout);
                ::_exit(0);
            },
            Qt::DirectConnection);
    }
    void pictureIsInTheScene() { m_present.store(true); }

private:
    std::atomic_bool m_present {false};
    std::atomic_bool m_synced {false};
};

int runBare(const QString& picture)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nImage { fillMode: Image.PreserveAspectCrop; asynchronous: false }", QUrl());
    QQuickWindow window;
    window.resize(1920, 1080);
    window.setColor(Qt::black);
    FirstPicture first(window);
    auto* root = qobject_cast<QQuickItem*>(component.create());
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1920, 1080));
    root->setProperty("source", QUrl::fromLocalFile(picture));
    first.pictureIsInTheScene();
    window.show();
    return QGuiApplication::exec();
}

int runGlimmora(const QString& tree, const QString& home)
{
    auto store = std::make_shared<MemoryPreferencesStore>();
    store->setValue(QStringLiteral("local_folders_list"),
        QStringList {QStringLiteral(R"({"path":"%1","isNsfw":false})").arg(tree)});
    Platform::instance().setPreferencesStore(store);
    Platform::instance().setDirectories(std::make_shared<FixedDirectories>(home));

    QQmlEngine engine;
    QQuickWindow window;
    window.resize(1920, 1080);
    window.setColor(Qt::black);
    FirstPicture first(window);
    window.show();
    auto startup = runApplication(engine, window).then([&first](QQuickItem* root) {
        // The state is made with the scene; its first slide is the first picture.
        auto* state
            = root ? root->findChild<SlideShowScreenState*>(QStringLiteral("slideShowState")) : nullptr;
        if (!state) {
            std::fprintf(stderr, "the application did not start\n");
            ::_exit(1);
        }
        QObject::connect(state, &SlideShowScreenState::currentSlideChanged, &first, [state, &first] {
            if (state->currentSlide())
                first.pictureIsInTheScene();
        });
    });
    return QGuiApplication::exec();
}

double startMs(const QStringList& arguments)
{
    QElapsedTimer timer;
    timer.start();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    while (child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(20);
        if (child.canReadLine() && child.readLine().startsWith("drawn")) {
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            child.waitForFinished();
            return ms;
        }
        if (timer.elapsed() > 60000)
            break;
    }
    child.kill();
    child.waitForFinished();
    return -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "glimmora.debug=false;glimmora.info=false");
    QGuiApplication app(argc, argv);
    initialiseApplication(app);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--bare"))
        return runBare(args[2]);
    if (args.size() == 4 && args[1] == QLatin1String("--glimmora"))
        return runGlimmora(args[2], args[3]);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    QTemporaryDir dir;
    const QString originals = dir.filePath(QStringLiteral("originals"));
    QDir().mkpath(originals);
    const QStringList pictures = makeGradientPictures(originals);
    const QString tree = dir.filePath(QStringLiteral("tree"));
    if (!makeTree(tree, pictures)) {
        std::fprintf(stderr, "could not build the tree\n");
        return 1;
    }
    std::printf("pictures: %d\n", kFolders * kPicturesPerFolder);

    const QStringList bareArgs {QStringLiteral("--bare"), pictures.front()};
    const QStringList glimmoraArgs {QStringLiteral("--glimmora"), tree, dir.filePath(QStringLiteral("home"))};
    startMs(bareArgs); // warm the file cache and the shader cache for both
    startMs(glimmoraArgs);
    std::vector<double> bare;
    std::vector<double> glimmora;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(startMs(bareArgs));
        glimmora.push_back(startMs(glimmoraArgs));
        std::fprintf(stderr, "run %d: bare %.0f ms, glimmora %.0f ms\n", i + 1, bare.back(), glimmora.back());
    }
    if (std::count(bare.begin(), bare.end(), -1.0) + std::count(glimmora.begin(), glimmora.end(), -1.0) > 0) {
        std::fprintf(stderr, "a start did not draw its picture\n");
        return 1;
    }
    const double b = median(bare);
    const double g = median(glimmora);
    std::printf("bare_first_picture_ms: %.0f\n", b);
    std::printf("glimmora_first_picture_ms: %.0f\n", g);
    std::printf("ratio: %.2f\n", b > 0 ? g / b : 0.0);
    return 0;
}
