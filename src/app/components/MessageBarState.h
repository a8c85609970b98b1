#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace glimmora {

// What a message bar's colour tells.
enum class MessageTone {
    Safe,
    Nsfw,
    Like,
    StrongLike,
    Neutral,
    FavouritesOn,
    FavouritesOff,
    SaveFailed,
    Failure,
    Success,
    Ordinary
};

// The transient message bar at the bottom of a screen: an emoji, a text and a colour that carries the
// meaning, shown for a while. A new message replaces the one shown.
class MessageBarState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a screen's state")
    Q_PROPERTY(QString emoji READ emoji NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    // Work still runs: the bar shows a spinner.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit MessageBarState(QObject* parent = nullptr);

    [[nodiscard]] QString emoji() const { return m_emoji; }
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] MessageTone tone() const { return m_tone; }
    [[nodiscard]] QColor color() const { return colorOf(m_tone); }
    [[nodiscard]] bool visible() const { return m_visible; }
    [[nodiscard]] bool busy() const { return m_busy; }

    // Shows a message for durationMs; the time starts again also when the same message is shown again.
    void show(const QString& emoji, const QString& text, MessageTone tone, int durationMs, bool busy = false);
    void hide();

    [[nodiscard]] static QColor colorOf(MessageTone tone);

Q_SIGNALS:
    void changed();

private:
    QString m_emoji;
    QString m_text;
    MessageTone m_tone = MessageTone::Ordinary;
    bool m_visible = false;
    bool m_busy = false;
    QTimer m_timer;
};

} // namespace glimmora
