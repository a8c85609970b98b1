/*
 * Keeps a sliding window of frame times with a running count of slow ones, and eases the speed
 * factor toward a target set by their share.
 */
#include "FrameRateGuard.h"

#include <algorithm>

namespace glimmora {

bool FrameRateGuard::addFrames(const QList<double>& frameMs)
{
    for (double ms : frameMs) {
        m_frames.push_back(ms);
        if (ms > kSlowFrameMs)
            ++m_slowFrames;
        if (m_frames.size() > kWindow) {
            if (m_frames.front() > kSlowFrameMs && m_slowFrames > 0)
                --m_slowFrames;
            m_frames.pop_front();
        }
    }
    if (m_frames.size() < kMinFramesToDecide)
        return false;
    const double ratio = double(m_slowFrames) / double(m_frames.size());
    m_stuttering = ratio > kStutterRatio;
    // With 9 slow frames of 45 the target is 0.7, and a factor of 1.0 becomes 0.976.
    const double target = m_stuttering ? std::clamp(1.0 - 1.5 * ratio, kMinFactor, kMaxStutterFactor) : 1.0;
    m_speedFactor = m_speedFactor * kSmoothing + target * (1.0 - kSmoothing);
    return true;
}

} // namespace glimmora
