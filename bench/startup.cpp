// Start to first picture drawn: the real application on a 20,000-picture tree against a bare Qt Quick window
// that shows one of the same pictures from a known path. Each start is a fresh process (this program run
// again in a child mode), timed from its launch to the first swapped frame whose pixels, read back, show the
// picture; the two kinds alternate and the median of each counts. Run under Xvfb with OpenGL:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/bench_startup [runs of each, default 5]
#include "BenchPictures.h"
#include "GlimmoraApp.h"
#include "platform/MemoryTuning.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/StandardDirectories.h"
#include "screens/slideshow/SlideShowScreenState.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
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

// Says "drawn" and ends the process at the first frame whose pixels show the picture: points across the
// middle of the window, read back from the frame before it is swapped, all lit. The pictures are gradients no
// darker than 90 of 255 anywhere; the window is black and the loading panel covers only the centre.
class FirstPicture : public QObject
{
public:
    explicit FirstPicture(QQuickWindow& window)
        : m_window(window)
    {
        connect(&window, &QQuickWindow::afterRendering, this, &FirstPicture::readBack, Qt::DirectConnection);
        connect(
            &window, &QQuickWindow::frameSwapped, this,
            [this] {
                if (!m_drawn)
                    return;
                std::puts("drawn");
                std::fflush(stdout);
                ::_exit(0);
            },
            Qt::DirectConnection);
    }

private:
    void readBack()
    {
        QOpenGLContext* context = QOpenGLContext::currentContext();
        if (!context) {
            std::fprintf(stderr, "the window does not draw with OpenGL\n");
            ::_exit(1);
        }
        m_window.beginExternalCommands(); // what the scene recorded reaches the frame first
        QOpenGLFunctions* gl = context->functions();
        const QSize size = m_window.size() * m_window.devicePixelRatio();
        bool lit = true;
        for (double x : {0.1, 0.3, 0.5, 0.7, 0.9}) {
            for (double y : {0.3, 0.5, 0.7}) {
                std::array<uchar, 4> pixel {};
                gl->glReadPixels(int(x * size.width()), int((1 - y) * size.height()), 1, 1, GL_RGBA,
                    GL_UNSIGNED_BYTE, pixel.data());
                lit = lit && std::max({pixel[0], pixel[1], pixel[2]}) >= 60;
            }
        }
        m_window.endExternalCommands();
        m_drawn = m_drawn || lit;
    }

    QQuickWindow& m_window;
    bool m_drawn = false; // render thread only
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
    auto startup = runApplication(engine, window).then([](QQuickItem* root) {
        if (!root || !root->findChild<SlideShowScreenState*>(QStringLiteral("slideShowState"))) {
            std::fprintf(stderr, "the application did not start\n");
            ::_exit(1);
        }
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
    if (argc == 4 && std::strcmp(argv[1], "--glimmora") == 0)
        tuneMemoryUse(); // as the application does, first thing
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
