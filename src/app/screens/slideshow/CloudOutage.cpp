#include "CloudOutage.h"

#include <algorithm>

namespace glimmora {

bool CloudOutage::noteFailure(FetchFailure failure, std::optional<int> retryAfterSecs, const QDateTime& now)
{
    // A missing file says nothing about the cloud as a whole.
    if (failure == FetchFailure::None || failure == FetchFailure::NotFound)
        return false;
    ++m_failuresInRow;
    // After a pause one failed try is enough to pause again; Google's "slow down" is heeded at once.
    const bool pause = failure == FetchFailure::RateLimited || m_pauses > 0
        || m_failuresInRow >= std::max(1, m_policy.failuresInRow);
    if (!pause)
        return false;
    using std::chrono::milliseconds;
    milliseconds length = m_policy.firstPause;
    for (int i = 0; i < m_pauses && length < m_policy.longestPause; ++i)
        length *= 2;
    length = std::min(length, m_policy.longestPause);
    if (retryAfterSecs)
        length = std::max(length, milliseconds(qint64(*retryAfterSecs) * 1000));
    m_pausedUntil = now.addMSecs(length.count());
    m_failuresInRow = 0;
    return ++m_pauses == 1;
}

void CloudOutage::noteSuccess()
{
    m_failuresInRow = 0;
    m_pauses = 0;
    m_pausedUntil = QDateTime();
}

} // namespace glimmora
