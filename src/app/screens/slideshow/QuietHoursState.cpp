/*
 * Works out from the clock, the hours and a possible wake whether it is quiet. Every change of
 * these goes through _reevaluate(), which also sets the timer for its own next call.
 */
#include "QuietHoursState.h"

#include <limits>

namespace glimmora {

QuietHoursState::QuietHoursState(QObject* parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    m_timer.setSingleShot(true);
    // A coarse timer may fire minutes early over a night's interval.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &QuietHoursState::_reevaluate);
}

void QuietHoursState::setClock(Clock clock)
{
    m_clock = std::move(clock);
    _reevaluate();
}

void QuietHoursState::setHours(QuietHours hours)
{
    m_hours = hours;
    _reevaluate();
}

bool QuietHoursState::wake()
{
    if (!m_isQuiet)
        return false;
    m_awakeUntil = m_clock().addSecs(std::chrono::seconds(kWakeTime).count());
    _reevaluate();
    return true;
}

void QuietHoursState::_reevaluate()
{
    const QDateTime now = m_clock();
    const bool inSpan = m_hours.contains(now);
    // A wake ends after its time, or with the span it interrupted.
    if (m_awakeUntil.isValid() && (now >= m_awakeUntil || !inSpan))
        m_awakeUntil = QDateTime();
    const bool quiet = inSpan && !m_awakeUntil.isValid();

    m_nextCheck = m_hours.nextChange(now);
    // The earlier moment wins: woken at 06:58 in a span that ends at 07:00, the wake would last
    // until 07:03, but the check stays at 07:00.
    if (m_awakeUntil.isValid() && (!m_nextCheck.isValid() || m_awakeUntil < m_nextCheck))
        m_nextCheck = m_awakeUntil;
    // A moment already past gives 0; one beyond int's range is cut short, and that early check
    // just sets the timer again.
    if (m_nextCheck.isValid())
        m_timer.start(int(std::clamp<qint64>(now.msecsTo(m_nextCheck), 0, std::numeric_limits<int>::max())));
    else
        m_timer.stop();

    if (quiet != m_isQuiet) {
        m_isQuiet = quiet;
        Q_EMIT isQuietChanged();
    }
}

} // namespace glimmora
