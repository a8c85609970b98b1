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

// Begins listing the configured local folders on worker threads at start-up, before the scene is built, so
// the first reload finds its listings done or under way. A reload takes over a listing only when it would
// list the very same (folder, name, flag, nested folders, overrides); otherwise it lists afresh.
void startEarlyLocalListing(const SettingsService& settings);
// Cancels and forgets the listings no reload has taken; each reload calls it once its gathering has ended.
void dropEarlyLocalListings();

} // namespace glimmora
