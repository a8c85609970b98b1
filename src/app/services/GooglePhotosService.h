#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace glimmora {

class GoogleAuthService;

// The Photos Picker client. Reads the authorised client from the account at every request, so a later
// sign-in or sign-out is seen without re-creating it.
class GooglePhotosService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created once at start-up")

public:
    explicit GooglePhotosService(GoogleAuthService* authService, QObject* parent = nullptr);

    [[nodiscard]] GoogleAuthService* authService() const { return m_authService; }

private:
    GoogleAuthService* m_authService;
};

} // namespace glimmora
