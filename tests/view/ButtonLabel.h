#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QString>

namespace glimmora::fake {

// Why the label of an amber button in this grab of its window does not read dark on amber; empty when it
// does. The style's own label stays white on a highlighted button, which is what this catches.
inline QString darkLabelProblem(const QImage& window, const QQuickItem* button)
{
    if (!button)
        return QStringLiteral("no button");
    const QRectF rect = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    const QImage label = window.copy(rect.adjusted(8, 8, -8, -8).toRect());
    int dark = 0, white = 0;
    for (int y = 0; y < label.height(); ++y) {
        for (int x = 0; x < label.width(); ++x) {
            const QColor c = label.pixelColor(x, y);
            dark += c.lightness() < 60;
            white += c.red() > 230 && c.green() > 230 && c.blue() > 230;
        }
    }
    return dark > 20 && white == 0 ? QString()
                                   : QStringLiteral("dark pixels %1, white pixels %2").arg(dark).arg(white);
}

} // namespace glimmora::fake
