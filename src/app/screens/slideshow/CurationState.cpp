/*
 * Carries out the viewer's rating, ban, NSFW and mode changes and caches what the screen shows of
 * the two pictures on it. A key action alters the record or setting in memory, then awaits one
 * shared step that saves and filters the playlist again; only then come its message and any move
 * to another picture. That step suspends, so the screen may be gone on return, and an action then
 * ends without touching a member. Slide changes and synced records lead to the same refresh as the
 * actions.
 */
#include "CurationState.h"

#include "PlaybackState.h"
#include "ReloadState.h"

#include <algorithm>
#include <QPointer>

namespace glimmora {

namespace {

// A failed save stays as long as a failed source.
constexpr int kFailedSaveBarMs = 4000;

// For a list still empty after a mode was switched off, when that mode can no longer be the
// reason.
const QString kNoPicturesText = QStringLiteral("Nincsenek képek a beállított forrásban.");

} // namespace

CurationState::CurationState(const SlideShowContext& context, PlaybackState& playback, ReloadState& reload,
    MessageBarState& messageBar, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_playback(playback)
    , m_reload(reload)
    , m_messageBar(messageBar)
{
    // One loop can connect the three because their signatures are the same; the cached values then
    // follow both slides and each new filtering.
    for (auto changed : {&PlaybackState::currentSlideChanged, &PlaybackState::nextSlideChanged,
             &PlaybackState::filterApplied})
        connect(&playback, changed, this, &CurationState::refresh);
}

bool CurationState::safeModeOnly() const
{
    return m_context.settings && m_context.settings->safeModeOnly();
}

bool CurationState::favoritesOnly() const
{
    return m_context.settings && m_context.settings->favoritesOnly();
}

// Asks the curation records, with the source's own mark passed along, and not the item's isNsfw
// flag. Without a slide, an item or settings nothing counts as hidden.
bool CurationState::hiddenBySafeMode(const SlideItem* slide) const
{
    const SettingsService* settings = m_context.settings;
    if (!slide || !slide->item || !settings || !settings->safeModeOnly())
        return false;
    return settings->curation().isItemNsfw(slide->item->uniqueKey(), slide->item->sourceIsNsfw);
}

// Recomputes the cached values and signals only real changes, so calling it repeatedly is cheap
// for the bindings. With no current slide the picture counts as not NSFW and its rating as 0.
void CurationState::refresh()
{
    const SlideItem* current = m_playback.currentSlide();
    const bool isNsfw = current && current->item->isNsfw;
    const int rating = current && m_context.settings
        ? int(m_context.settings->curation().getRating(current->item->uniqueKey()))
        : 0;
    if (isNsfw != m_currentIsNsfw || rating != m_currentRating) {
        // Both values are stored before the signal, so a slot that reads them sees a matching
        // pair.
        m_currentIsNsfw = isNsfw;
        m_currentRating = rating;
        Q_EMIT currentInfoChanged();
    }
    const bool currentHidden = hiddenBySafeMode(current);
    const bool incomingHidden = hiddenBySafeMode(m_playback.nextSlide());
    if (currentHidden != m_currentHidden || incomingHidden != m_incomingHidden) {
        m_currentHidden = currentHidden;
        m_incomingHidden = incomingHidden;
        Q_EMIT hiddenChanged();
    }
}

void CurationState::_onSharedPartsSynced(bool sourcesChanged)
{
    // Another machine's records are treated as this one's: the playlist follows them, and a picture on
    // screen that is banned now goes as after a ban here (NSFW now, as at the panic switch).
    m_playback._applyFilter();
    if (m_playback.playlistLength() == 0)
        m_reload.setStatusMessage(QString());
    refresh();
    const SlideItem* current = m_playback.currentSlide();
    if (current && m_context.settings) {
        // A ban is tested first, so a picture that is both banned and NSFW is replaced once, not
        // twice.
        if (m_context.settings->curation().isBanned(current->item->uniqueKey()))
            m_playback.manualNext();
        else if (m_context.settings->safeModeOnly() && hiddenBySafeMode(current))
            (void)_instantPanicSwitch();
    }
    // The filter above covers changed records; only changed sources need the pictures gathered
    // again.
    if (sourcesChanged)
        m_reload.run();
}

QCoro::Task<CurationState::SaveOutcome> CurationState::_saveAndRebuildPlaylist(SettingsService* settings)
{
    // The save suspends this coroutine and the object may be destroyed meanwhile, so the pointer
    // is tested before any member is used again.
    QPointer<CurationState> self(this);
    const bool saved = co_await settings->save();
    if (!self)
        co_return SaveOutcome::ScreenGone;
    // The change holds for this run whatever the save did: the action goes on as with a working save.
    m_playback._applyFilter();
    // A filter that lets pictures back onto an empty screen starts the show, as a reload would.
    if (!m_playback.currentSlide() && m_playback.playlistLength() > 0 && !m_reload.isLoading())
        (void)m_playback._startSlideshow();
    co_return saved ? SaveOutcome::Saved : SaveOutcome::Failed;
}

// Callers have already returned on ScreenGone, so only Saved and Failed arrive here. A failed save
// lengthens a 2000 ms message to 4000 ms, while one that asked for longer would keep its own time.
void CurationState::_confirm(
    const QString& emoji, const QString& text, MessageTone tone, int durationMs, SaveOutcome outcome)
{
    if (outcome != SaveOutcome::Failed) {
        m_messageBar.show(emoji, text, tone, durationMs);
        return;
    }
    // The user must not believe the change was kept; the log has the reason. One bar carries both, since a
    // new bar replaces the one shown.
    m_messageBar.show(QStringLiteral("⚠️"), text + QStringLiteral("\n⚠️ A mentés nem sikerült!"),
        MessageTone::SaveFailed, std::max(durationMs, kFailedSaveBarMs));
}

// Giving a picture the rating it already has clears it: 2 on a picture rated 2 stores 0, while 1
// on the same picture stores 1.
QCoro::Task<> CurationState::_rateCurrentSlide(int rating)
{
    if (!m_playback.currentSlide() || !m_context.settings)
        co_return;
    SettingsService* settings = m_context.settings;
    const ImageItemPtr item = m_playback.currentSlide()->item;
    const QString key = item->uniqueKey();
    const qint64 newRating = settings->curation().getRating(key) == rating ? 0 : rating;
    settings->curation().setRating(key, newRating);
    // Shows the new rating at once instead of after the save; the second refresh below is for a
    // slide that changed during the wait.
    refresh();

    const SaveOutcome saved = co_await _saveAndRebuildPlaylist(settings);
    if (saved == SaveOutcome::ScreenGone)
        co_return;
    refresh();
    if (newRating == 2)
        _confirm(QStringLiteral("❤️"),
            QStringLiteral("❤️ Szuper tetszik! (6x gyakrabban fog megjelenni)"), MessageTone::StrongLike,
            2000, saved);
    else if (newRating == 1)
        _confirm(QStringLiteral("👍"), QStringLiteral("👍 Tetszik! (3x gyakrabban fog megjelenni)"),
            MessageTone::Like, 2000, saved);
    else
        _confirm(
            QStringLiteral("⚪"), QStringLiteral("Semlegesre állítva"), MessageTone::Neutral, 2000, saved);
}

QCoro::Task<> CurationState::_banCurrentSlide()
{
    if (!m_playback.currentSlide() || !m_context.settings)
        co_return;
    SettingsService* settings = m_context.settings;
    // Kept in the coroutine across the save, so the message names the banned picture even if
    // another one is current by then.
    const ImageItemPtr item = m_playback.currentSlide()->item;
    settings->curation().banImage(item->uniqueKey(), item->title());
    refresh();

    const SaveOutcome saved = co_await _saveAndRebuildPlaylist(settings);
    if (saved == SaveOutcome::ScreenGone)
        co_return;
    // The empty panel would otherwise show whatever progress text the last reload left behind.
    if (m_playback.playlistLength() == 0)
        m_reload.setStatusMessage(QString());
    refresh();
    _confirm(QStringLiteral("🚫"),
        QStringLiteral("\"%1\" kitiltva a diavetítésből! (A Beállításokban feloldható)").arg(item->title()),
        MessageTone::Nsfw, 3000, saved);
    m_playback.manualNext();
}

QCoro::Task<> CurationState::_toggleCurrentSlideNsfw()
{
    if (!m_playback.currentSlide() || !m_context.settings)
        co_return;
    SettingsService* settings = m_context.settings;
    const ImageItemPtr item = m_playback.currentSlide()->item;
    const QString key = item->uniqueKey();
    // The state is read once, before the flip, since both the record's toggle and the item's flag
    // are derived from it.
    const bool wasNsfw = settings->curation().isItemNsfw(key, item->sourceIsNsfw);
    const bool nsfw = !wasNsfw;
    settings->curation().toggleItemNsfw(key, wasNsfw);
    // refresh() takes currentIsNsfw from this flag but the hiding from the records, so both must
    // change before it runs.
    item->isNsfw = nsfw;
    refresh(); // in safe mode the picture disappears here

    const SaveOutcome saved = co_await _saveAndRebuildPlaylist(settings);
    if (saved == SaveOutcome::ScreenGone)
        co_return;
    refresh();
    if (nsfw)
        _confirm(QStringLiteral("🔞"),
            QStringLiteral("\"%1\" NSFW-ként megjelölve! (Safe módban többé nem jelenik meg)")
                .arg(item->title()),
            MessageTone::Nsfw, 3000, saved);
    else
        _confirm(QStringLiteral("🛡️"),
            QStringLiteral("\"%1\" Safe tartalomként megjelölve!").arg(item->title()), MessageTone::Safe,
            3000, saved);
    // The mode is read after the save because it may have been switched during the wait. Hiding
    // only blanks the picture; this replaces it.
    if (settings->safeModeOnly() && nsfw)
        co_await _instantPanicSwitch();
}

QCoro::Task<> CurationState::_toggleSafeMode()
{
    if (!m_context.settings)
        co_return;
    SettingsService* settings = m_context.settings;
    const bool on = !settings->safeModeOnly();
    settings->setSafeModeOnly(on);
    // Hides an NSFW picture before the save begins, so it isn't left visible while the file is
    // written.
    refresh();

    const SaveOutcome saved = co_await _saveAndRebuildPlaylist(settings);
    if (saved == SaveOutcome::ScreenGone)
        co_return;
    m_playback.stopTransitions();
    if (on)
        m_playback.dropRunningFade(); // an incoming picture could be NSFW
    refresh();
    if (on)
        _confirm(QStringLiteral("🛡️"), QStringLiteral("Safe Mode AKTÍV: Csak biztonságos tartalom!"),
            MessageTone::Safe, 2000, saved);
    else
        _confirm(QStringLiteral("🔞"), QStringLiteral("NSFW MÓD AKTÍV: Minden forrás engedélyezve!"),
            MessageTone::Nsfw, 2000, saved);
    // Fetched only now, since the slide may have changed while the save ran.
    const SlideItem* current = m_playback.currentSlide();
    if (on && current
        && settings->curation().isItemNsfw(current->item->uniqueKey(), current->item->sourceIsNsfw)) {
        co_await _instantPanicSwitch();
        // Leaving here keeps the text the switch may have set for a list without safe pictures
        // from being overwritten below.
        co_return;
    }
    if (m_playback.playlistLength() == 0)
        m_reload.setStatusMessage(on ? ReloadState::kSafeEmptyText : kNoPicturesText);
    // Transitions were stopped above, so a running show needs its next one scheduled again; a
    // paused show stays still.
    if (current && !m_playback.isPaused())
        m_playback._scheduleNextTransition();
}

// Replaces the picture on screen and explains an empty result. The pointer is tested before
// m_reload is used, as the replacement may outlive this object.
QCoro::Task<> CurationState::_instantPanicSwitch()
{
    QPointer<CurationState> self(this);
    const bool anyLeft = co_await m_playback.replaceCurrentSlide();
    if (self && !anyLeft)
        m_reload.setStatusMessage(QStringLiteral("Csak NSFW képek voltak ebben a listában. Nincs Safe kép!"));
}

QCoro::Task<> CurationState::_toggleFavoritesOnly()
{
    if (!m_context.settings)
        co_return;
    SettingsService* settings = m_context.settings;
    const bool on = !settings->favoritesOnly();
    // No refresh is needed before the save: none of the cached values depends on this mode.
    settings->setFavoritesOnly(on);

    const SaveOutcome saved = co_await _saveAndRebuildPlaylist(settings);
    if (saved == SaveOutcome::ScreenGone)
        co_return;
    refresh();
    if (on)
        _confirm(QStringLiteral("⭐"),
            QStringLiteral("CSAK KEDVENCEK MÓD AKTÍV (Csak a 👍 vagy ❤️ képek futnak)"),
            MessageTone::FavouritesOn, 2000, saved);
    else
        _confirm(QStringLiteral("🖼️"), QStringLiteral("Vegyes vetítés (Minden engedélyezett kép fut)"),
            MessageTone::FavouritesOff, 2000, saved);
    const SlideItem* current = m_playback.currentSlide();
    // An empty list is handled first, as there is no picture to move on to. Otherwise a current
    // picture rated 0 gives way at once, while one rated 1 or 2 stays.
    if (m_playback.playlistLength() == 0) {
        m_reload.setStatusMessage(
            on ? QStringLiteral("Még nincsenek lájkolt képek a kedvencek listájában!") : kNoPicturesText);
    } else if (on && current && settings->curation().getRating(current->item->uniqueKey()) == 0) {
        m_playback.manualNext();
    }
}

} // namespace glimmora
