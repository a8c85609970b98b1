#pragma once

#include "PictureSource.h"

#include <QPointer>

namespace glimmora {

class DriveService;
class SettingsService;

// The selected Drive folders, each searched recursively without entering the other selected folders.
class DriveSource : public PictureSource
{
public:
    DriveSource(SettingsService* settings, DriveService* drive);

    [[nodiscard]] bool isActive() const override;
    // A failing search ends this source only; the pictures of earlier folders stay.
    QCoro::Task<SourceResult> gather(GatherRun run) override;

private:
    QPointer<SettingsService> m_settings;
    QPointer<DriveService> m_drive;
};

} // namespace glimmora
