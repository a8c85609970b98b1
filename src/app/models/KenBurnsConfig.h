#pragma once

#include <QPointF>
#include <random>

namespace glimmora {

// A slide's pan-and-zoom motion. An alignment is a point of the picture's box, each coordinate from -1
// (left/top) to 1 (right/bottom); the picture scales about it.
struct KenBurnsConfig
{
    QPointF beginAlignment;
    QPointF endAlignment;
    double startScale = 1.0;
    double endScale = 1.0;

    // Draws, in this order: begin alignment, end alignment, (when equal) a free end point, zoom direction.
    [[nodiscard]] static KenBurnsConfig random(std::mt19937_64& random, double maxZoom);

    bool operator==(const KenBurnsConfig&) const = default;
};

} // namespace glimmora
