#pragma once

#include "models/QuietHours.h"

#include <chrono>
#include <functional>
#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace glimmora {

// Whether the slideshow keeps quiet now: inside the quiet hours, unless a key or click woke it for a while.
// One timer is set to the next moment this can change (the span's start or end, the wake's end) and set
// again whenever it fires or something changes; nothing polls.
class QuietHoursState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the slideshow's state")
    Q_PROPERTY(bool isQuiet READ isQuiet NOTIFY isQuietChanged)

public:
    using Clock = std::function<QDateTime()>;
    static constexpr std::chrono::minutes kWakeTime {5};

    explicit QuietHoursState(QObject* parent = nullptr);

    // Local time by default; tests give their own.
    void setClock(Clock clock);
    void setHours(QuietHours hours);
    [[nodiscard]] const QuietHours& hours() const { return m_hours; }

    [[nodiscard]] bool isQuiet() const { return m_isQuiet; }
    // A key or a click while quiet: awake for kWakeTime. False (nothing done) when not quiet.
    bool wake();
    // When the state is looked at next; invalid when nothing can change it.
    [[nodiscard]] QDateTime nextCheck() const { return m_nextCheck; }
    // Looks at the clock and sets the timer again. The timer's own call; tests call it after moving their
    // clock.
    void _reevaluate();

Q_SIGNALS:
    void isQuietChanged();

private:
    Clock m_clock;
    QuietHours m_hours;
    QDateTime m_awakeUntil;
    QDateTime m_nextCheck;
    bool m_isQuiet = false;
    QTimer m_timer;
};

} // namespace glimmora
