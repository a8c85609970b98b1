#pragma once

#include "PictureSource.h"
#include "services/GooglePhotosService.h"

#include <QPointer>

namespace glimmora {

class CloudFileCache;
class GoogleAuthService;
class GooglePhotosService;
class PhotoKeeper;
class SettingsService;
struct GooglePhotosGroup;

// The enabled Photos groups, one Picker listing each. A group whose session has expired plays its kept
// picks; a failing group is logged and passed over.
class PhotosSource : public PictureSource
{
public:
    PhotosSource(SettingsService* settings, GoogleAuthService* auth, GooglePhotosService* photos,
        std::shared_ptr<CloudFileCache> cloudFiles, PhotoKeeper* keeper);

    [[nodiscard]] bool isActive() const override;
    QCoro::Task<SourceResult> gather(GatherRun run) override;

private:
    // The group's picks, or the error text of a listing that failed with nothing kept.
    struct GroupPicks
    {
        QList<PhotoMediaItem> items;
        std::optional<QString> error;
    };
    QCoro::Task<GroupPicks> _listGroup(QString name, QString sessionId, CancelCheck cancelled);

    QPointer<SettingsService> m_settings;
    QPointer<GoogleAuthService> m_auth;
    QPointer<GooglePhotosService> m_photos;
    std::shared_ptr<CloudFileCache> m_cloudFiles;
    // Keeps the picks of each complete listing; without it nothing new is kept.
    QPointer<PhotoKeeper> m_keeper;
};

} // namespace glimmora
