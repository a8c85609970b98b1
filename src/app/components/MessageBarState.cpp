/*
 * Holds the message shown and the single-shot timer that ends it: showing starts the timer, and
 * its timeout or a direct call hides the bar.
 */
#include "MessageBarState.h"

namespace glimmora {

MessageBarState::MessageBarState(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MessageBarState::hide);
}

void MessageBarState::show(
    const QString& emoji, const QString& text, MessageTone tone, int durationMs, bool busy)
{
    // Restarted before the comparison, so repeating the shown message prolongs it without a change
    // signal.
    m_timer.start(durationMs);
    if (m_visible && m_emoji == emoji && m_text == text && m_tone == tone && m_busy == busy)
        return;
    m_emoji = emoji;
    m_text = text;
    m_tone = tone;
    m_busy = busy;
    m_visible = true;
    Q_EMIT changed();
}

void MessageBarState::hide()
{
    m_timer.stop();
    if (!m_visible)
        return;
    // The text, emoji and tone stay; the same message shown later still signals, because m_visible
    // is false by then.
    m_visible = false;
    Q_EMIT changed();
}

QColor MessageBarState::colorOf(MessageTone tone)
{
    switch (tone) {
    case MessageTone::Safe:
    case MessageTone::Success:
        return QColor(0x2E7D32);
    case MessageTone::Nsfw:
    case MessageTone::SaveFailed:
    case MessageTone::Failure:
        return QColor(0xC62828);
    case MessageTone::Like:
        return QColor(0x1E88E5);
    case MessageTone::StrongLike:
        return QColor(0xD81B60);
    case MessageTone::Neutral:
        return QColor(0x616161);
    case MessageTone::FavouritesOn:
        return QColor(0xFFA000);
    case MessageTone::FavouritesOff:
        return QColor(0x546E7A);
    // Leaves the switch for the dark grey below, which also covers a value outside the enum.
    case MessageTone::Ordinary:
        break;
    }
    return QColor(0x323232);
}

} // namespace glimmora
