#pragma once

#include <optional>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QDBusPendingCallWatcher;

namespace glimmora {

// Keeps the desktop from blanking or locking the screen while `active` holds, through the freedesktop
// screen-saver service on the session bus. Where no such service runs it does nothing (logged once).
class ScreenSaverInhibitor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool inhibited READ isInhibited NOTIFY inhibitedChanged)

public:
    explicit ScreenSaverInhibitor(QObject* parent = nullptr);
    // Released at exit as on any other stop.
    ~ScreenSaverInhibitor() override;

    [[nodiscard]] bool isActive() const { return m_active; }
    void setActive(bool active);
    // True once the service has granted the request.
    [[nodiscard]] bool isInhibited() const { return m_cookie.has_value(); }

    static const QString serviceName;
    static const QString objectPath;

Q_SIGNALS:
    void activeChanged();
    void inhibitedChanged();

private:
    void inhibit();
    void release();
    void onInhibitReply(QDBusPendingCallWatcher* watcher);

    bool m_active = false;
    bool m_requestPending = false;
    bool m_unavailable = false;
    std::optional<uint> m_cookie;
};

} // namespace glimmora
