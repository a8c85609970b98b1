#pragma once

#include "catalogue/LocalFolderSource.h"
#include "models/SlideItem.h"
#include "platform/Platform.h"
#include "screens/slideshow/SlideShowScreenState.h"
#include "services/SettingsService.h"

#include <memory>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace glimmora::test {

// A temporary folder for real picture files, a settings store in memory and quick slide timings.
class SlideshowFixture
{
public:
    SlideshowFixture()
        : store(std::make_shared<MemoryPreferencesStore>())
        , settings(std::make_unique<SettingsService>())
    {
        Platform::instance().setPreferencesStore(store);
        Platform::instance().setDirectories(std::make_shared<FixedDirectories>(dir.path()));
        settings->setSafeModeOnly(false);
        settings->setEnablePhotos(false);
        settings->setEnableDrive(false);
        settings->setSlideDuration(1);
        settings->setFadeDuration(200);
    }

    [[nodiscard]] QString path(const QString& relative) const { return dir.filePath(relative); }

    // A real, tiny picture; the extension of the name does not choose the format.
    bool picture(const QString& relative, QSize size = QSize(8, 6), const char* format = "PNG",
        Qt::GlobalColor color = Qt::darkCyan) const
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        return image.save(file, format);
    }

    bool textFile(const QString& relative, const QByteArray& content = "not a picture") const
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    }

    void addFolder(const QString& relative, bool isNsfw = false)
    {
        settings->edit([&](SettingsValues& v) {
            v.localFolders.push_back(LocalFolderInfo {path(relative), isNsfw});
        });
    }

    [[nodiscard]] std::unique_ptr<SlideShowScreenState> makeState() const
    {
        auto state = std::make_unique<SlideShowScreenState>();
        state->setSettingsService(settings.get());
        state->setEarlyListings(earlyListings.get());
        return state;
    }

    QTemporaryDir dir;
    std::shared_ptr<MemoryPreferencesStore> store;
    std::unique_ptr<SettingsService> settings;
    // The listings the program begins at start-up, before the screen.
    std::unique_ptr<EarlyLocalListings> earlyListings = std::make_unique<EarlyLocalListings>();
};

inline ImageItemPtr titledItem(const QString& title, bool sourceIsNsfw = false)
{
    auto item = std::make_shared<ImageItem>(title);
    item->sourceIsNsfw = sourceIsNsfw;
    return item;
}

// A local picture in a folder row of its own, named `sourceName`.
inline ImageItemPtr localItem(const QString& file, bool sourceIsNsfw = false, const QString& sourceName = {})
{
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/')) + 1;
    auto folder = std::make_shared<const PictureFolder>(PictureFolder {file.left(slash), sourceName});
    auto item = std::make_shared<ImageItem>(std::move(folder), file.mid(slash));
    item->sourceIsNsfw = sourceIsNsfw;
    return item;
}

// Runs a whole reload, up to the first slide, and waits for it.
inline bool reloadAndWait(SlideShowScreenState& state)
{
    state.reload()->run();
    return QTest::qWaitFor([&] { return state.reload()->runningReloads() == 0; }, 20000);
}

} // namespace glimmora::test
