#include "ReloadState.h"

#include "catalogue/CloudFileCache.h"
#include "catalogue/DriveSource.h"
#include "catalogue/LocalFolderSource.h"
#include "catalogue/PhotosSource.h"
#include "catalogue/PlaylistBuilder.h"
#include "catalogue/SourceGatherer.h"
#include "components/MessageBarState.h"
#include "platform/DebugLog.h"
#include "PlaybackState.h"
#include "SlidePreparer.h"

#include <QPointer>

namespace glimmora {

namespace {

// A failed source over a running slideshow.
constexpr int kSourceErrorBarMs = 4000;

const QString kNothingFoundText = QStringLiteral("Nem található kép a megadott forrásban.");

// Keeps its gatherer, and the sources in it, alive while the gathering runs, also once nobody waits for it.
QCoro::Task<GatherResult> gatherWith(std::shared_ptr<SourceGatherer> gatherer, GatherRun run)
{
    co_return co_await gatherer->gather(std::move(run));
}

} // namespace

ReloadState::ReloadState(
    const SlideShowContext& context, PlaybackState& playback, MessageBarState& messageBar, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_playback(playback)
    , m_messageBar(messageBar)
{
    m_spinnerTimer.setInterval(125);
    connect(&m_spinnerTimer, &QTimer::timeout, this, [this] {
        m_spinnerTurn = (m_spinnerTurn + 1) % 8;
        Q_EMIT spinnerTurnChanged();
    });
    m_spinnerTimer.start();
}

ReloadState::~ReloadState()
{
    m_cancelLoading->cancel();
}

void ReloadState::setStatusMessage(const QString& text)
{
    if (m_statusMessage == text)
        return;
    m_statusMessage = text;
    Q_EMIT statusMessageChanged();
}

void ReloadState::setLoading(bool loading)
{
    if (loading != m_spinnerTimer.isActive()) {
        if (loading)
            m_spinnerTimer.start();
        else
            m_spinnerTimer.stop();
    }
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

QString ReloadState::elideMiddle(const QString& text, int maxChars)
{
    if (text.size() <= maxChars || maxChars < 3)
        return text;
    const QString ellipsis = QStringLiteral("…");
    qsizetype head = (maxChars - 1) / 2;
    qsizetype tail = maxChars - 1 - head;
    // Never half a surrogate pair on either side of the cut.
    if (text.at(head - 1).isHighSurrogate())
        --head;
    if (text.at(text.size() - tail).isLowSurrogate())
        --tail;
    return text.left(head) + ellipsis + text.right(tail);
}

void ReloadState::cancelLoading()
{
    m_cancelLoading->cancel();
    setLoading(false);
    setStatusMessage(QStringLiteral("A keresés megszakítva."));
}

void ReloadState::openSettingsFromLoading()
{
    m_cancelLoading->cancel();
    setLoading(false);
    Q_EMIT settingsRequested();
}

QCoro::Task<> ReloadState::_reloadSource()
{
    const SettingsService* settings = m_context.settings;
    if (!settings)
        co_return;
    // A newer run ends this one: it stops at its next check and writes nothing.
    const quint64 run = ++m_reloadRun;
    m_cancelLoading->cancel();
    m_cancelLoading = std::make_shared<CancelToken>();
    ++m_runningReloads;
    QPointer<ReloadState> self(this);
    struct Finished
    {
        QPointer<ReloadState> state;
        ~Finished()
        {
            if (state)
                --state->m_runningReloads;
            SlidePreparer::dropAhead(); // one that no slide took would only hold its picture
        }
    } finished {self};

    // Reset.
    m_playback.clear();
    setLoading(true);
    setStatusMessage(QStringLiteral("Képek betöltése..."));

    // Gather. The sources never see the screen: progress comes back through this guarded callback.
    GatherRun gatherRun;
    gatherRun.generation = run;
    gatherRun.cancel = m_cancelLoading;
    gatherRun.progress = [self, run](const QString& text) {
        if (self && self->isCurrentRun(run))
            self->setStatusMessage(elideMiddle(text));
    };
    m_firstPicturesRun = run;
    gatherRun.firstPictures = [self, run](std::vector<ImageItemPtr> pictures) {
        if (self)
            self->_playFirstPictures(run, std::move(pictures));
    };
    const auto cloudGatherer = std::make_shared<SourceGatherer>();
    cloudGatherer->addSource(_gatherPhotos());
    cloudGatherer->addSource(_gatherDrive());
    const auto localGatherer = std::make_shared<SourceGatherer>();
    localGatherer->addSource(_gatherLocal());
    // The cloud listings run while the local folders are listed: a slow Google must not keep the local
    // pictures off the screen. The cloud pictures join when their listings end.
    QCoro::Task<GatherResult> cloudGathering = gatherWith(cloudGatherer, gatherRun);
    GatherResult local = co_await gatherWith(localGatherer, gatherRun);
    // What this gathering did not take over would only ever go stale.
    if (m_context.earlyListings)
        m_context.earlyListings->drop();
    if (!self || !isCurrentRun(run) || !m_context.settings)
        co_return;
    // Playing already when a first folder's pictures came in time.
    bool playing = m_firstPicturesRun != run;
    m_firstPicturesRun = 0;
    if (!playing && !cloudGathering.isReady() && !local.items.empty()) {
        m_playback.setAllImages(PlaylistBuilder::mergeByKey(std::vector<ImageItemPtr>(local.items)));
        m_playback._applyFilter();
        if (m_playback.playlistLength() > 0) {
            playing = true;
            setLoading(false);
            m_playback.setCurrentIndex(0);
            co_await m_playback._startSlideshow();
            if (!self || !isCurrentRun(run) || !m_context.settings)
                co_return;
        }
    }
    GatherResult gathered = co_await cloudGathering;
    if (!self || !isCurrentRun(run) || !m_context.settings)
        co_return;
    gathered.items.insert(gathered.items.end(), std::make_move_iterator(local.items.begin()),
        std::make_move_iterator(local.items.end()));
    gathered.errors += local.errors;
    for (const QString& error : std::as_const(gathered.errors))
        debugLog(QStringLiteral("Error loading images: %1").arg(error));
    const std::optional<QString> errorText = gathered.errors.isEmpty()
        ? std::nullopt
        : std::optional<QString>(QStringLiteral("Hiba történt a képek betöltésekor: %1")
                                     .arg(elideMiddle(gathered.errors.front())));
    if (errorText && !playing)
        setStatusMessage(*errorText);

    // Merge and filter: the whole list is shuffled again, and the picture on screen stays while playback
    // goes on with the new playlist.
    m_playback.setAllImages(PlaylistBuilder::mergeByKey(std::move(gathered.items)));
    m_playback._applyFilter();
    setLoading(false);
    if (!playing)
        m_playback.setCurrentIndex(0);
    Q_EMIT playlistBuilt();

    // Start.
    if (m_playback.playlistLength() > 0) {
        // A source that failed (Drive unreachable) must not hide what the others gave; it is told over the
        // running slideshow.
        if (errorText)
            m_messageBar.show(QStringLiteral("⚠️"), *errorText, MessageTone::Failure, kSourceErrorBarMs);
        if (!playing)
            co_await m_playback._startSlideshow();
    } else if (!errorText || !m_playback.allImages().empty()) {
        setStatusMessage(m_context.settings->safeModeOnly() ? kSafeEmptyText : kNothingFoundText);
    }
    if (m_firstStart && m_firstStartRun == run) {
        QCoro::Task<> start = std::move(*m_firstStart);
        m_firstStart.reset();
        co_await std::move(start);
    }
}

std::unique_ptr<PictureSource> ReloadState::_gatherPhotos() const
{
    return std::make_unique<PhotosSource>(
        m_context.settings, m_context.auth, m_context.photos, m_context.cloudFiles, m_context.keeper);
}

std::unique_ptr<PictureSource> ReloadState::_gatherDrive() const
{
    return std::make_unique<DriveSource>(m_context.settings, m_context.drive);
}

std::unique_ptr<PictureSource> ReloadState::_gatherLocal() const
{
    return std::make_unique<LocalFolderSource>(m_context.settings, m_context.earlyListings);
}

void ReloadState::_playFirstPictures(quint64 reloadRun, std::vector<ImageItemPtr> pictures)
{
    if (m_firstPicturesRun != reloadRun || !isCurrentRun(reloadRun) || !m_context.settings
        || pictures.empty())
        return;
    Playlist first = PlaylistBuilder::mergeByKey(std::move(pictures));
    if (PlaylistBuilder::filter(first, *m_context.settings).empty())
        return; // none may be shown (safe mode, favourites): the whole gathering decides
    m_firstPicturesRun = 0;
    m_playback.setAllImages(std::move(first));
    m_playback._applyFilter();
    m_playback.bringToFront(SlidePreparer::aheadItem().get());
    // The first picture is decoded at once: no loading panel, no spinner frames meanwhile.
    setLoading(false);
    m_playback.setCurrentIndex(0);
    m_firstStart.emplace(m_playback._startSlideshow());
    m_firstStartRun = reloadRun;
}

} // namespace glimmora
