#pragma once

#include <cstddef>
#include <deque>
#include <QList>

namespace glimmora {

// Frame-rate protection: watches the most recent frame times and answers how much of the pan-and-zoom
// motion to play. A value type; the slideshow feeds it the batches the render thread reports.
class FrameRateGuard
{
public:
    // Two 60 Hz refreshes missed: the viewer sees a hitch.
    static constexpr double kSlowFrameMs = 30.0;
    // About three quarters of a second at 60 Hz: long enough to ignore one hiccup, short enough to react.
    static constexpr std::size_t kWindow = 45;
    // Fewer frames say nothing yet (just after start, or after a pause of the render loop).
    static constexpr std::size_t kMinFramesToDecide = 20;
    // More than this share of slow frames is stutter; a little under one in five is still smooth.
    static constexpr double kStutterRatio = 0.18;
    // The factor moves 8 % of the way to its target per batch, so the motion never jumps.
    static constexpr double kSmoothing = 0.92;
    // Never slower than a quarter of the motion, and under stutter never faster than 70 %.
    static constexpr double kMinFactor = 0.25;
    static constexpr double kMaxStutterFactor = 0.7;

    // Adds one batch of frame durations (milliseconds). False when too few frames are known to decide.
    bool addFrames(const QList<double>& frameMs);

    [[nodiscard]] double speedFactor() const { return m_speedFactor; }
    [[nodiscard]] bool isStuttering() const { return m_stuttering; }
    [[nodiscard]] int slowFrameCount() const { return m_slowFrames; }
    [[nodiscard]] std::size_t frameCount() const { return m_frames.size(); }

private:
    std::deque<double> m_frames;
    int m_slowFrames = 0;
    double m_speedFactor = 1.0;
    bool m_stuttering = false;
};

} // namespace glimmora
