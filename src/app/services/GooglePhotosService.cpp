#include "GooglePhotosService.h"

#include "GoogleAuthService.h"

namespace glimmora {

GooglePhotosService::GooglePhotosService(GoogleAuthService* authService, QObject* parent)
    : QObject(parent)
    , m_authService(authService)
{
}

} // namespace glimmora
