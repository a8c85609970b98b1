#pragma once

#include "PictureSource.h"

#include <QPointer>

namespace glimmora {

class SettingsService;

// The configured local folders, each listed recursively on a worker thread.
class LocalFolderSource : public PictureSource
{
public:
    explicit LocalFolderSource(SettingsService* settings);

    [[nodiscard]] bool isActive() const override;
    QCoro::Task<SourceResult> gather(GatherRun run) override;

private:
    QPointer<SettingsService> m_settings;
};

} // namespace glimmora
