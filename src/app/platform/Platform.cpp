/*
 * Holds the process-wide services and creates a fallback on first use for any that was not
 * registered. Registering a service later replaces the fallback, and preferences set in a
 * memory-only fallback are not carried over to the new store.
 */
#include "Platform.h"

#include "DebugLog.h"

namespace glimmora {

Platform& Platform::instance()
{
    static Platform platform;
    return platform;
}

PreferencesStore& Platform::preferences()
{
    if (!m_preferences) {
        debugLog(QStringLiteral("No preferences store registered; settings are kept in memory only"));
        m_preferences = std::make_shared<MemoryPreferencesStore>();
    }
    return *m_preferences;
}

UrlLauncher& Platform::urlLauncher()
{
    if (!m_urlLauncher)
        m_urlLauncher = std::make_shared<DesktopUrlLauncher>();
    return *m_urlLauncher;
}

const StandardDirectories& Platform::directories()
{
    if (!m_directories)
        m_directories = std::make_shared<StandardDirectories>();
    return *m_directories;
}

} // namespace glimmora
