#pragma once

#include "PictureSource.h"

#include <QPointer>

namespace glimmora {

class GoogleAuthService;
class SettingsService;

// The selected Drive folders, each searched recursively without entering the other selected folders.
class DriveSource : public PictureSource
{
public:
    DriveSource(SettingsService* settings, GoogleAuthService* auth);

    [[nodiscard]] bool isActive() const override;
    // A failing search ends this source only; the pictures of earlier folders stay.
    QCoro::Task<SourceResult> gather(GatherRun run) override;

private:
    QPointer<SettingsService> m_settings;
    QPointer<GoogleAuthService> m_auth;
};

} // namespace glimmora
