// Decoding the way slide preparation does (at most 2560 wide, EXIF applied) against `djpeg -scale 1/2`.
#include "screens/slideshow/SlideDecoder.h"

#include <algorithm>
#include <cstdio>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <random>

using namespace glimmora;

// Photograph-like content: smooth gradients with fine noise, so the JPEG is neither trivial nor all noise.
static bool writePhoto(const QString& file, QSize size)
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

template<class F> static double medianMs(int runs, F&& f)
{
    std::vector<double> values;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        values.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QList<std::pair<QString, QSize>> files {
        {dir.filePath(QStringLiteral("24mp.jpg")), QSize(6000, 4000)},
        {dir.filePath(QStringLiteral("12mp.jpg")), QSize(4000, 3000)}};
    for (const auto& [file, size] : files)
        if (!writePhoto(file, size)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            return 1;
        }

    double glimmoraTotal = 0;
    double djpegTotal = 0;
    for (const auto& [file, size] : files) {
        const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        QSize decoded;
        const double ours = medianMs(7, [&] { decoded = decodePicture(file).image.size(); });
        const double djpeg = medianMs(7, [&] {
            QProcess p;
            p.start(QStringLiteral("djpeg"),
                {QStringLiteral("-scale"), QStringLiteral("1/2"), QStringLiteral("-outfile"),
                    QStringLiteral("/dev/null"), file});
            p.waitForFinished(-1);
        });
        std::printf(
            "glimmora_%s_ms: %.1f (to %dx%d)\n", qPrintable(name), ours, decoded.width(), decoded.height());
        std::printf("djpeg_half_%s_ms: %.1f\n", qPrintable(name), djpeg);
        glimmoraTotal += ours;
        djpegTotal += djpeg;
    }
    std::printf("ratio: %.2f\n", glimmoraTotal / djpegTotal);
    return 0;
}
