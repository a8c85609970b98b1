/*
 * Wires the slideshow's parts together, hands them the services through one shared context and
 * routes key presses. Replacing a service swaps it in the context and then rebuilds what was
 * constructed from the old one, so a setter may be called before or after the start.
 * componentComplete() starts playback and the first gathering, once. Pausing, loading, an open
 * settings page, quiet hours and an empty playlist all feed one decision, whether the screen is
 * kept awake, which is recomputed whenever one of them changes.
 */
#include "SlideShowScreenState.h"

#include "catalogue/CloudFileCache.h"
#include "SlidePreparer.h"

namespace glimmora {

namespace {

// A failed source over a running slideshow.
constexpr int kSourceErrorBarMs = 4000;

const QString kCloudUnavailableText = QStringLiteral(
    "A felhős képek most nem tölthetők be – a helyi képek futnak tovább, később újra próbálkozunk.");

} // namespace

// The parts keep references to m_context and to one another, so each is built after the ones it is
// given. Moving a member in the class changes this order, whatever the list here says.
SlideShowScreenState::SlideShowScreenState(QObject* parent)
    : QObject(parent)
    , m_messageBar(this)
    , m_viewer(this)
    , m_playback(m_context, m_viewer, this)
    , m_reload(m_context, m_playback, m_messageBar, this)
    , m_curation(m_context, m_playback, m_reload, m_messageBar, this)
    , m_quiet(this)
{
    // The probe and the tests find the parts by these names.
    m_messageBar.setObjectName(QStringLiteral("slideShowMessageBar"));
    m_viewer.setObjectName(QStringLiteral("slideShowViewer"));
    m_playback.setObjectName(QStringLiteral("slideShowPlayback"));
    m_reload.setObjectName(QStringLiteral("slideShowReload"));
    m_curation.setObjectName(QStringLiteral("slideShowCuration"));
    m_quiet.setObjectName(QStringLiteral("slideShowQuiet"));

    connect(&m_viewer, &ViewerState::pauseRequested, &m_playback, &PlaybackState::_pauseSlideshow);
    connect(&m_viewer, &ViewerState::resumeRequested, &m_playback, &PlaybackState::_resumeSlideshow);
    // A tap takes the same route as the H key, but asks for keyboard focus first.
    connect(&m_viewer, &ViewerState::tapped, this, [this] {
        Q_EMIT focusRequested();
        toggleControls();
    });
    connect(&m_playback, &PlaybackState::focusRequested, this, &SlideShowScreenState::focusRequested);
    // Goes through _openSettings() rather than straight to the signal, so that m_settingsOpen is
    // already set when the view hears of it.
    connect(&m_reload, &ReloadState::settingsRequested, this, &SlideShowScreenState::_openSettings);
    // These two and isLoadingChanged cover three of the five inputs of updateKeepsScreenAwake().
    // The settings page and the quiet hours call it from their own handlers.
    for (auto changed : {&PlaybackState::isPausedChanged, &PlaybackState::playlistLengthChanged})
        connect(&m_playback, changed, this, &SlideShowScreenState::updateKeepsScreenAwake);
    connect(&m_reload, &ReloadState::isLoadingChanged, this, &SlideShowScreenState::updateKeepsScreenAwake);
    connect(&m_quiet, &QuietHoursState::isQuietChanged, this, &SlideShowScreenState::_onQuietChanged);
    // With no service set yet, this still leaves a cache and a preparer in the context. Later
    // setters replace them.
    makePreparer();
}

SlideShowScreenState::~SlideShowScreenState()
{
    // The body runs before the members are destroyed, so no frame timing can reach m_playback
    // while it is being taken down.
    QObject::disconnect(m_frameTimingConnection);
}

void SlideShowScreenState::componentComplete()
{
    // A second call would start playback again and connect the frame timings twice.
    if (m_started)
        return;
    m_started = true;
    m_playback.start();
    if (m_frameTimingSource)
        m_frameTimingConnection = connect(m_frameTimingSource, &FrameTimingSource::framesTimed, &m_playback,
            &PlaybackState::_onFrameTimings);
    m_reload.run();
}

void SlideShowScreenState::setSettingsService(SettingsService* service)
{
    if (m_context.settings == service)
        return;
    if (m_context.settings) {
        // These are the receivers connected below. m_quiet is not among them because its hours
        // arrive through a lambda that has this object as its context.
        for (QObject* listener : std::initializer_list<QObject*> {this, &m_playback, &m_reload, &m_curation})
            disconnect(m_context.settings, nullptr, listener, nullptr);
    }
    m_context.settings = service;
    if (service) {
        for (auto changed :
            {&SettingsService::quietHoursStartChanged, &SettingsService::quietHoursEndChanged})
            connect(service, changed, this, [this] { m_quiet.setHours(m_context.settings->quietHours()); });
        for (auto changed : {&SettingsService::showClockChanged, &SettingsService::showFileNameChanged,
                 &SettingsService::showDateTakenChanged})
            connect(service, changed, this, &SlideShowScreenState::shownSettingsChanged);
        // Slots run in the order they were connected: the view learns of the new mode first, then
        // the playlist is refreshed.
        for (auto changed : {&SettingsService::safeModeOnlyChanged, &SettingsService::favoritesOnlyChanged}) {
            connect(service, changed, &m_curation, &CurationState::modesChanged);
            connect(service, changed, &m_curation, &CurationState::refresh);
        }
        connect(service, &SettingsService::adaptivePerformanceChanged, &m_playback,
            &PlaybackState::adaptivePerformanceChanged);
        // A stored edit of the settings page may change any source: gather again.
        connect(service, &SettingsService::editsStored, &m_reload, &ReloadState::run);
        connect(
            service, &SettingsService::sharedPartsSynced, &m_curation, &CurationState::_onSharedPartsSynced);
    }
    // The preparer was constructed with the old settings. The cloud file cache does not take them,
    // so it is kept.
    makePreparer();
    // Without a service the default QuietHours replace those of the old one.
    m_quiet.setHours(service ? service->quietHours() : QuietHours());
    // Swapping the service can change all these values without any of its own change signals
    // firing, so they are announced by hand.
    Q_EMIT servicesChanged();
    Q_EMIT shownSettingsChanged();
    Q_EMIT m_curation.modesChanged();
    Q_EMIT m_playback.adaptivePerformanceChanged();
    m_curation.refresh();
}

void SlideShowScreenState::setAuthService(GoogleAuthService* service)
{
    if (m_context.auth == service)
        return;
    if (m_context.auth)
        disconnect(m_context.auth, nullptr, this, nullptr);
    m_context.auth = service;
    if (service)
        connect(service, &GoogleAuthService::signInLost, this, &SlideShowScreenState::_onSignInLost);
    cloudServiceReplaced();
}

template<class T> void SlideShowScreenState::replaceCloudService(QPointer<T>& held, T* service)
{
    if (held == service)
        return;
    held = service;
    cloudServiceReplaced();
}

// The cloud cache and the preparer hold the cloud services: both are made again around the new one.
void SlideShowScreenState::cloudServiceReplaced()
{
    // makePreparer() builds a cache only when there is none, so without this reset the new
    // preparer would go on using the old service. A preparer still held by a waiting preparation
    // keeps its own share of the old cache.
    m_context.cloudFiles.reset();
    makePreparer();
    Q_EMIT servicesChanged();
}

void SlideShowScreenState::setDriveService(DriveService* service)
{
    replaceCloudService(m_context.drive, service);
}

void SlideShowScreenState::setPhotosService(GooglePhotosService* service)
{
    replaceCloudService(m_context.photos, service);
}

void SlideShowScreenState::setPhotoKeeper(PhotoKeeper* keeper)
{
    replaceCloudService(m_context.keeper, keeper);
}

void SlideShowScreenState::setEarlyListings(EarlyLocalListings* listings)
{
    if (m_context.earlyListings == listings)
        return;
    m_context.earlyListings = listings;
    // Neither the cache nor the preparer is built from the listings, so nothing is made again
    // here.
    Q_EMIT servicesChanged();
}

void SlideShowScreenState::setFrameTimingSource(FrameTimingSource* source)
{
    if (m_frameTimingSource == source)
        return;
    m_frameTimingSource = source;
    // Before the start the source is only stored, and componentComplete() connects it. Afterwards
    // the old connection has to go first, or m_playback would receive timings from both sources.
    if (m_started) {
        QObject::disconnect(m_frameTimingConnection);
        if (source)
            m_frameTimingConnection = connect(
                source, &FrameTimingSource::framesTimed, &m_playback, &PlaybackState::_onFrameTimings);
    }
    Q_EMIT servicesChanged();
}

void SlideShowScreenState::makePreparer()
{
    if (!m_context.cloudFiles)
        m_context.cloudFiles
            = std::make_shared<CloudFileCache>(m_context.drive, m_context.photos, m_context.keeper);
    // A preparer handed in through setSlidePreparer() is never replaced by a service change, while
    // the cache in the context still is.
    if (!m_preparerGiven) {
        m_context.preparer
            = std::make_shared<SlidePreparer>(m_context.settings, m_context.cloudFiles, m_context.random);
        connectPreparer();
    }
}

void SlideShowScreenState::setSlidePreparer(std::shared_ptr<SlidePreparer> preparer)
{
    m_context.preparer = std::move(preparer);
    m_preparerGiven = true;
    connectPreparer();
}

void SlideShowScreenState::setCloudPolicy(const CloudOutage::Policy& policy)
{
    // Kept as well as applied, because each preparer made later needs it again from
    // connectPreparer().
    m_cloudPolicy = policy;
    if (m_context.preparer)
        m_context.preparer->cloudOutage().setPolicy(policy);
}

QDateTime SlideShowScreenState::cloudPausedUntil() const
{
    return m_context.preparer ? m_context.preparer->cloudOutage().pausedUntil() : QDateTime();
}

void SlideShowScreenState::connectPreparer()
{
    if (!m_context.preparer)
        return;
    // A new preparer comes with its own CloudOutage, so a pause counted by the previous one does
    // not carry over.
    m_context.preparer->cloudOutage().setPolicy(m_cloudPolicy);
    // The preparer may outlive the screen by one preparation.
    QPointer<MessageBarState> bar(&m_messageBar);
    // The callback captures the guarded bar and not this object: it may be called after the screen
    // is gone, and then it does nothing.
    m_context.preparer->setNotify([bar](PreparerNotice notice, const QString& text) {
        if (!bar)
            return;
        // Any notice other than CloudUnavailable is shown as a missing Drive folder, so a new
        // PreparerNotice value needs its own branch here.
        if (notice == PreparerNotice::CloudUnavailable)
            bar->show(
                QStringLiteral("⚠️"), kCloudUnavailableText, MessageTone::Failure, kSourceErrorBarMs);
        else
            bar->show(QStringLiteral("⚠️"), QStringLiteral("A Drive mappa nem érhető el: %1").arg(text),
                MessageTone::Failure, kSourceErrorBarMs);
    });
}

void SlideShowScreenState::_onSignInLost()
{
    // Under the settings page the bar would go unseen; it waits until the page closes.
    if (m_settingsOpen) {
        // A flag, not a count: several losses under the settings page give one message when it
        // closes.
        m_signInLostPending = true;
        return;
    }
    m_signInLostPending = false;
    m_messageBar.show(QStringLiteral("⚠️"),
        QStringLiteral("A Google-fiók kapcsolata megszakadt, jelentkezz be újra a beállításokban."),
        MessageTone::Failure, kSourceErrorBarMs);
}

// ---- what the view reads -------------------------------------------------------------------------------

bool SlideShowScreenState::showClock() const
{
    // Without a settings service the overlay is off; the two getters below follow the same rule.
    return m_context.settings && m_context.settings->showClock();
}

bool SlideShowScreenState::showFileName() const
{
    return m_context.settings && m_context.settings->showFileName();
}

bool SlideShowScreenState::showDateTaken() const
{
    return m_context.settings && m_context.settings->showDateTaken();
}

void SlideShowScreenState::setShowControls(bool show)
{
    if (m_showControls == show)
        return;
    m_showControls = show;
    Q_EMIT showControlsChanged();
}

void SlideShowScreenState::setSettingsOpen(bool open)
{
    if (m_settingsOpen == open)
        return;
    m_settingsOpen = open;
    Q_EMIT settingsOpenChanged();
    updateKeepsScreenAwake();
}

void SlideShowScreenState::updateKeepsScreenAwake()
{
    // All five must hold. With 120 pictures playing, nothing loading, the page closed and no quiet
    // hours this is true; opening the settings page alone makes it false, and closing it makes it
    // true again.
    const bool awake = !m_playback.isPaused() && !m_reload.isLoading() && !m_settingsOpen
        && m_playback.playlistLength() > 0 && !m_quiet.isQuiet();
    if (m_keepsScreenAwake == awake)
        return;
    m_keepsScreenAwake = awake;
    Q_EMIT keepsScreenAwakeChanged();
}

void SlideShowScreenState::_onQuietChanged()
{
    if (m_quiet.isQuiet()) {
        // Remembers whether playback ran, so a slideshow the user had paused before the quiet
        // hours stays paused after them.
        m_playingBeforeQuiet = !m_playback.isPaused();
        if (m_playingBeforeQuiet)
            m_playback._pauseSlideshow();
    } else if (m_playingBeforeQuiet) {
        m_playingBeforeQuiet = false;
        // Whoever looks again sees a new picture, not the one left standing hours ago.
        m_playback.resumeWithNextPicture();
    }
    // Needed even when playback was already paused, since no pause signal need arrive then.
    updateKeepsScreenAwake();
}

void SlideShowScreenState::toggleControls()
{
    setShowControls(!m_showControls);
}

void SlideShowScreenState::_openSettings()
{
    setSettingsOpen(true);
    Q_EMIT settingsRequested();
}

void SlideShowScreenState::settingsClosed()
{
    // Must come before the pending message: _onSignInLost() would see the page as open and put the
    // message off again.
    setSettingsOpen(false);
    Q_EMIT focusRequested();
    if (m_signInLostPending)
        _onSignInLost();
}

// ---- keys ----------------------------------------------------------------------------------------------

bool SlideShowScreenState::handleKey(int key, int modifiers, bool isAutoRepeat, bool isKeypad)
{
    Q_UNUSED(modifiers) // Shift, Control, Alt and Meta are not looked at
    if (m_settingsOpen)
        return false;
    // Any key wakes a quiet screen, and does nothing else.
    if (m_quiet.wake())
        return true;
    // Tested after the wake, so a held key can wake the screen, but its repeats then do nothing.
    // Holding Right moves one picture, not many. Returning false tells the caller that the key was
    // not used.
    if (isAutoRepeat)
        return false;
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_MediaNext:
        m_playback.manualNext();
        return true;
    case Qt::Key_Enter:
        // Enter from the keypad is left to the caller; without the keypad flag it acts as Return.
        if (isKeypad)
            return false;
        m_playback.manualNext();
        return true;
    case Qt::Key_Left:
    case Qt::Key_PageUp:
    case Qt::Key_MediaPrevious:
        m_playback.manualPrevious();
        return true;
    // Keyboards send play and pause as one key or as two; either way it acts as Space.
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_Space:
        m_playback.togglePlayPause();
        return true;
    case Qt::Key_L:
        m_curation.rateCurrentSlide(1);
        return true;
    case Qt::Key_K:
        m_curation.rateCurrentSlide(2);
        return true;
    case Qt::Key_B:
        m_curation.banCurrentSlide();
        return true;
    case Qt::Key_N:
        m_curation.toggleCurrentSlideNsfw();
        return true;
    case Qt::Key_F:
        m_curation.toggleFavoritesOnly();
        return true;
    case Qt::Key_P:
        m_curation.toggleSafeMode();
        return true;
    case Qt::Key_S:
        _openSettings();
        return true;
    case Qt::Key_H:
        toggleControls();
        return true;
    default:
        return false;
    }
}

} // namespace glimmora
