#include "KenBurnsConfig.h"

#include <array>

namespace glimmora {

namespace {
// The nine named alignments, in the order the draws index them.
constexpr std::array<QPointF, 9> kNamedAlignments {{
    {-1, -1},
    {0, -1},
    {1, -1},
    {-1, 0},
    {0, 0},
    {1, 0},
    {-1, 1},
    {0, 1},
    {1, 1},
}};
constexpr double kBaseScale = 1.05;
} // namespace

KenBurnsConfig KenBurnsConfig::random(std::mt19937_64& random, double maxZoom)
{
    std::uniform_int_distribution<int> named(0, 8);
    const int begin = named(random);
    const int end = named(random);

    KenBurnsConfig config;
    config.beginAlignment = kNamedAlignments[begin];
    if (begin == end) {
        // The same point twice would give no movement: end at a free point near the middle instead.
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const double u = unit(random);
        const double v = unit(random);
        config.endAlignment = QPointF(u * 1.6 - 0.8, v * 1.6 - 0.8);
    } else {
        config.endAlignment = kNamedAlignments[end];
    }

    const bool zoomIn = std::uniform_int_distribution<int>(0, 1)(random) == 1;
    config.startScale = zoomIn ? kBaseScale : maxZoom;
    config.endScale = zoomIn ? maxZoom : kBaseScale;
    return config;
}

} // namespace glimmora
