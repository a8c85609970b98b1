#pragma once

#include "catalogue/KeptPhotos.h"
#include "catalogue/LocalFolderSource.h"
#include "services/DriveService.h"
#include "services/GoogleAuthService.h"
#include "services/GooglePhotosService.h"
#include "services/SettingsService.h"

#include <memory>
#include <QPointer>
#include <random>

namespace glimmora {

class CloudFileCache;
class SlidePreparer;

// What the slideshow's parts share, owned by the screen's state and read afresh at every use: the
// services, the Photos keeper and the start-up's local listings, the cloud downloads, the slide preparation
// and the one source of randomness.
struct SlideShowContext
{
    QPointer<SettingsService> settings;
    QPointer<GoogleAuthService> auth;
    QPointer<DriveService> drive;
    QPointer<GooglePhotosService> photos;
    QPointer<PhotoKeeper> keeper;
    QPointer<EarlyLocalListings> earlyListings;
    std::shared_ptr<CloudFileCache> cloudFiles;
    // Shared with the preparer, which may outlive the screen by one preparation.
    std::shared_ptr<SlidePreparer> preparer;
    std::shared_ptr<std::mt19937_64> random = std::make_shared<std::mt19937_64>(std::random_device {}());
};

} // namespace glimmora
