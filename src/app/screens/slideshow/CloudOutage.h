#pragma once

#include "services/ServiceResult.h"

#include <chrono>
#include <optional>
#include <QDateTime>

namespace glimmora {

// Keeps the slideshow away from a cloud that keeps failing: after a run of failed downloads (or at once on
// a 429) cloud pictures are not downloaded for a while, longer after every failed try, honouring Google's
// Retry-After; local and cached pictures play meanwhile. One success ends the outage.
class CloudOutage
{
public:
    struct Policy
    {
        int failuresInRow = 3;
        std::chrono::milliseconds firstPause = std::chrono::seconds(30);
        std::chrono::milliseconds longestPause = std::chrono::minutes(5);
        // How long one download may keep a slide waiting.
        std::chrono::milliseconds downloadLimit = std::chrono::seconds(20);
    };

    void setPolicy(const Policy& policy) { m_policy = policy; }
    [[nodiscard]] const Policy& policy() const { return m_policy; }

    // A download failed. True when this begins the first pause since the cloud last worked, which the user
    // is told of once.
    bool noteFailure(FetchFailure failure, std::optional<int> retryAfterSecs, const QDateTime& now);
    void noteSuccess();
    // Cloud downloads are left alone at `now`.
    [[nodiscard]] bool isPaused(const QDateTime& now) const
    {
        return m_pausedUntil.isValid() && now < m_pausedUntil;
    }
    [[nodiscard]] QDateTime pausedUntil() const { return m_pausedUntil; }

private:
    Policy m_policy;
    int m_failuresInRow = 0;
    int m_pauses = 0; // since the cloud last worked
    QDateTime m_pausedUntil;
};

} // namespace glimmora
