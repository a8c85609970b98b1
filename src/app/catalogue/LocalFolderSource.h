#pragma once

#include "PictureSource.h"

#include <chrono>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace glimmora {

class EarlyLocalListings;
class SettingsService;
struct LocalFolderJob;

// The configured local folders, each listed recursively on a worker thread.
class LocalFolderSource : public PictureSource
{
public:
    // A listing that `early` began for the very same folder is taken over rather than listed again.
    LocalFolderSource(SettingsService* settings, EarlyLocalListings* early = nullptr);

    [[nodiscard]] bool isActive() const override;
    QCoro::Task<SourceResult> gather(GatherRun run) override;

private:
    QPointer<SettingsService> m_settings;
    QPointer<EarlyLocalListings> m_early;
};

// The listings of the configured local folders begun on worker threads at start-up, before the scene is
// built, so the first reload finds them done or under way. A reload takes over a listing only when it would
// list the very same (folder, name, flag, nested folders, overrides); otherwise it lists afresh. The
// application makes one and lends it to the slideshow. UI thread only.
class EarlyLocalListings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created once at start-up")

public:
    struct Listing;

    explicit EarlyLocalListings(QObject* parent = nullptr);
    ~EarlyLocalListings() override;

    // Drops what was begun before, then begins a listing for each configured folder.
    void start(const SettingsService& settings);
    // Cancels and forgets the listings no reload has taken; each reload calls it once its gathering has
    // ended.
    void drop();
    // The first pictures that the first folder's listing found, waiting at most `wait` for them; a reload is
    // still offered them.
    [[nodiscard]] std::vector<ImageItemPtr> firstPictures(std::chrono::milliseconds wait) const;
    // The listing of this very job, which is no longer held here; none when there is none.
    [[nodiscard]] std::unique_ptr<Listing> take(const LocalFolderJob& job);

private:
    std::vector<std::unique_ptr<Listing>> m_listings;
    QMetaObject::Connection m_onQuit;
};

} // namespace glimmora
