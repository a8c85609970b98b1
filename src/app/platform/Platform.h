#pragma once

#include "PreferencesStore.h"
#include "StandardDirectories.h"
#include "UrlLauncher.h"

#include <memory>

namespace glimmora {

// The platform services the application code reaches. The shell registers the preferences store and
// the URL launcher before the application's main runs; tests register their own.
class Platform
{
public:
    static Platform& instance();

    void setPreferencesStore(std::shared_ptr<PreferencesStore> store) { m_preferences = std::move(store); }
    void setUrlLauncher(std::shared_ptr<UrlLauncher> launcher) { m_urlLauncher = std::move(launcher); }
    void setDirectories(std::shared_ptr<StandardDirectories> dirs) { m_directories = std::move(dirs); }

    [[nodiscard]] PreferencesStore& preferences();
    [[nodiscard]] UrlLauncher& urlLauncher();
    [[nodiscard]] const StandardDirectories& directories();

private:
    std::shared_ptr<PreferencesStore> m_preferences;
    std::shared_ptr<UrlLauncher> m_urlLauncher;
    std::shared_ptr<StandardDirectories> m_directories;
};

} // namespace glimmora
