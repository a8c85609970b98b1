/*
 * Builds the world the cloud tests run in: fake server content, matching settings and a slideshow
 * state wired to the same services. A test calls startSignedIn first, then fills server and
 * settings through the folder and group helpers, then asks for a state and reloads it. The helpers
 * keep server and settings in step, deriving ids from the names given, so tests can predict them.
 * States hold plain pointers into the fixture and must be gone before it is.
 */
#pragma once

#include "catalogue/KeptPhotos.h"
#include "google/GoogleFixture.h"
#include "platform/Platform.h"
#include "screens/slideshow/SlideShowScreenState.h"
#include "services/GooglePhotosService.h"
#include "services/SettingsService.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

namespace glimmora::fake {

// The fake Google server with a signed-in account, a Photos client and its keeper, settings with quick slide
// timings and a local folder, and the slideshow state over all of them.
struct CloudFixture : GoogleFixture
{
    std::shared_ptr<MemoryPreferencesStore> store = std::make_shared<MemoryPreferencesStore>();
    std::unique_ptr<SettingsService> settings = std::make_unique<SettingsService>();
    std::unique_ptr<GooglePhotosService> photos;
    std::unique_ptr<PhotoKeeper> keeper; // goes before the client it uses

    // Hides the base's method of the same name and calls it. Until it has returned true, `photos`
    // and `keeper` are null, so makeState has no use before that.
    bool startSignedIn()
    {
        Platform::instance().setPreferencesStore(store);
        if (!GoogleFixture::startSignedIn())
            return false;
        photos = std::make_unique<GooglePhotosService>(auth.get());
        keeper = std::make_unique<PhotoKeeper>(photos.get());
        settings->setSafeModeOnly(false);
        settings->setEnableLocal(false);
        settings->setSlideDuration(60);
        settings->setFadeDuration(200);
        return true;
    }

    [[nodiscard]] std::unique_ptr<SlideShowScreenState> makeState() const
    {
        auto state = std::make_unique<SlideShowScreenState>();
        state->setSettingsService(settings.get());
        state->setAuthService(auth.get());
        state->setDriveService(drive.get());
        state->setPhotosService(photos.get());
        state->setPhotoKeeper(keeper.get());
        return state;
    }

    // The colour tells sources apart by their bytes: picks of photosGroup are dark magenta, local
    // files dark cyan.
    static QByteArray png(Qt::GlobalColor color = Qt::darkCyan)
    {
        QImage image(QSize(8, 6), QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // A local folder with pictures, configured and switched on.
    bool localFolder(const QString& name, const QStringList& files)
    {
        const QString path = dir->filePath(QStringLiteral("local/") + name);
        QDir().mkpath(path);
        for (const QString& file : files) {
            if (!writeFile(QDir(path).filePath(file), png()))
                return false;
        }
        // Reached only when the files are written, so a false return leaves the settings as they
        // were.
        settings->setEnableLocal(true);
        settings->edit([&](SettingsValues& v) { v.localFolders.push_back(LocalFolderInfo {path, false}); });
        return true;
    }

    // A Drive folder below `parent`, selected in the settings.
    QString driveFolder(const QString& parent, const QString& name, bool isNsfw = false, bool select = true)
    {
        const QString id = server->addFolder(parent, name);
        if (select)
            settings->edit([&](SettingsValues& v) {
                v.selectedFolders.push_back(DriveFolderInfo {id, name, isNsfw});
            });
        return id;
    }

    // A finished Picker session with picks named `names`, as a group of the settings.
    QString photosGroup(
        const QString& name, const QStringList& names, bool enabled = true, bool isNsfw = false)
    {
        // Ids follow from the names: group "Nyár" with "a1.jpg" gives the session "session-Nyár"
        // and the pick "session-Nyár-a1.jpg". Tests build override keys and cache file names from
        // this pattern, so it can't change alone.
        const QString sessionId = QStringLiteral("session-") + name;
        QList<FakeMediaItem> items;
        for (const QString& file : names) {
            FakeMediaItem item {sessionId + u'-' + file, file};
            item.bytes = png(Qt::darkMagenta);
            items.append(item);
        }
        server->finishPicking(sessionId, items);
        settings->edit([&](SettingsValues& v) {
            v.photosGroups.emplace_back(QStringLiteral("group-") + name, isNsfw, name, sessionId, 0, enabled);
        });
        return sessionId;
    }

    // Sorted, so a comparison doesn't depend on the playing order. Capitals sort before small
    // letters: "Kép" comes before "a1.jpg".
    [[nodiscard]] static QStringList titles(const SlideShowScreenState& state)
    {
        QStringList list;
        for (const ImageItemPtr& item : state.playback()->allImages())
            list.append(item->title());
        list.sort();
        return list;
    }

    // Every text the loading line showed, in order.
    static std::shared_ptr<QStringList> recordStatus(SlideShowScreenState& state)
    {
        // Shared with the connected lambda, so the list outlives whichever of state and caller
        // goes first.
        auto texts = std::make_shared<QStringList>();
        QObject::connect(state.reload(), &ReloadState::statusMessageChanged, &state,
            [&state, texts] { texts->append(state.reload()->statusMessage()); });
        return texts;
    }
};

inline bool reloadAndWait(SlideShowScreenState& state)
{
    // run() returns while the listing goes on; the wait turns the event loop until the count of
    // running reloads is back at 0, and gives false after 20 seconds.
    state.reload()->run();
    return QTest::qWaitFor([&] { return state.reload()->runningReloads() == 0; }, 20000);
}

} // namespace glimmora::fake
