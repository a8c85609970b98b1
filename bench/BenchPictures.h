// Camera-sized JPEGs for the benchmarks: plain gradients for those that gather a large tree of hard links to
// a few originals, and busier ones (gradients under many soft discs) for those that watch the frames.
#pragma once

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QStringList>

// `count` camera-sized JPEGs in dir, each a random two-colour gradient, with `discs` soft discs over it;
// landscape unless `portrait`.
inline QStringList makePictures(const QString& dir, int count, int discs, bool portrait = false)
{
    QStringList files;
    auto* rng = QRandomGenerator::global();
    for (int i = 0; i < count; ++i) {
        QImage image(portrait ? 1707 : 2560, portrait ? 2560 : 1707, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, image.width(), image.height());
        g.setColorAt(0, QColor::fromHsv(int(rng->bounded(360)), 200, 220));
        g.setColorAt(1, QColor::fromHsv(int(rng->bounded(360)), 180, 90));
        p.fillRect(image.rect(), g);
        p.setPen(Qt::NoPen);
        for (int k = 0; k < discs; ++k) {
            p.setBrush(QColor::fromHsv(int(rng->bounded(360)), 150, 200, 90));
            p.drawEllipse(QPointF(rng->bounded(image.width()), rng->bounded(image.height())),
                rng->bounded(120) + 10, rng->bounded(120) + 10);
        }
        p.end();
        files.append(QStringLiteral("%1/photo_%2.jpg").arg(dir).arg(i));
        image.save(files.last(), "JPG", 90);
    }
    return files;
}

inline QStringList makeGradientPictures(const QString& dir, int count = 3)
{
    return makePictures(dir, count, 0);
}

inline QStringList makeBusyPictures(const QString& dir, int count)
{
    return makePictures(dir, count, 400);
}

inline QStringList makeBusyPortraits(const QString& dir, int count)
{
    return makePictures(dir, count, 400, true);
}
