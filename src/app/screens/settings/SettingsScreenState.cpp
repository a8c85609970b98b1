/*
 * Holds the settings page's state between a private draft and the shared store. When the page
 * opens, the store's values are copied into the draft; edits of the draft surface through
 * draftChanged, while edits made directly in the store are followed by storeChanged, which
 * rebuilds the row lists. Saving, closing the page or closing its window copies the draft back.
 * The m_opened and m_closed flags frame that life: m_closed is never reset, so one object serves
 * one opening. The long-running actions are coroutines that hold guarded pointers, because the
 * page or a service can disappear while they wait.
 */
#include "SettingsScreenState.h"

#include "catalogue/KeptPhotos.h"
#include "platform/DebugLog.h"
#include "services/DriveService.h"
#include "services/GoogleAuthService.h"
#include "services/GooglePhotosService.h"
#include "services/SettingsService.h"

#include <cmath>
#include <QDir>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace glimmora {

namespace {

QString nsfwClass(bool isNsfw)
{
    return isNsfw ? QStringLiteral("NSFW") : QStringLiteral("Safe");
}

} // namespace

QString fadeSecondsText(int milliseconds)
{
    // Rounds in whole tenths before formatting, so a tie does not depend on how the formatter
    // treats it: 250 ms gives 300 / 100 = 3, shown as 0.3, while 249 ms gives 2.99, floored to 2
    // and shown as 0.2.
    const double tenths = std::floor((double(milliseconds) + 50.0) / 100.0);
    return QString::number(tenths / 10.0, 'f', 1) + QStringLiteral(" másodperc");
}

QString keyWithoutSourcePrefix(const QString& key)
{
    // At most one prefix is removed, and only at the very start: "drive:local:x" becomes
    // "local:x". A key with none of them comes back unchanged.
    for (const QLatin1String prefix :
        {QLatin1String("drive:"), QLatin1String("photos:"), QLatin1String("local:")}) {
        if (key.startsWith(prefix))
            return key.mid(prefix.size());
    }
    return key;
}

SettingsScreenState::SettingsScreenState(QObject* parent)
    : QObject(parent)
    , m_messageBar(this)
{
    // The lists are rebuilt from the draft and the store at every change; nothing is cached.
    connect(
        &m_draft, &SettingsService::localFoldersChanged, this, &SettingsScreenState::_syncLocalFolderRows);
    // Emitting storeChanged is what refreshes the four store lists, so a method that edits the
    // store has to emit it after the edit, not before.
    connect(this, &SettingsScreenState::storeChanged, this, &SettingsScreenState::_syncStoreRows);
    // Every change of the draft reaches the texts made from it, whichever setting it was.
    const QMetaObject* draftMeta = m_draft.metaObject();
    // The notify signals are known only at run time, so both ends are connected as QMetaMethod.
    // draftChanged takes no arguments and therefore fits a notify signal of any signature.
    const QMetaMethod draftChanged = QMetaMethod::fromSignal(&SettingsScreenState::draftChanged);
    // propertyOffset() skips the properties inherited from QObject, such as objectName.
    for (int i = draftMeta->propertyOffset(); i < draftMeta->propertyCount(); ++i) {
        // A property without a notify signal has nothing to connect to and is passed over.
        if (const QMetaProperty property = draftMeta->property(i); property.hasNotifySignal())
            connect(&m_draft, property.notifySignal(), this, draftChanged);
    }
    // Done in the constructor, before QML sets the services, so that the first servicesChanged
    // already reaches the import flow.
    _connectPhotosImport();
}

SettingsScreenState::~SettingsScreenState() = default;

void SettingsScreenState::componentComplete()
{
    // On this early return m_opened stays false, so neither pageClosed() nor the window's close
    // event writes the untouched default draft into the store. The Drive and Photos services are
    // not required here; the actions that use them check for themselves.
    if (!m_settings || !m_auth) {
        debugLog(QStringLiteral("Settings page opened without its services"));
        return;
    }
    m_photosImport.setSettingsService(m_settings);
    m_photosImport.setPhotosService(m_photos);
    // The draft starts from the defaults, so a setting equal to its default is announced by nobody.
    m_draft.copyDraftSettings(*m_settings);
    _syncLocalFolderRows();
    // Written without setFlag(), since flagsChanged is emitted below in any case.
    m_isSignedIn = m_auth->isSignedIn();
    // Google may drop the account while the page is open.
    connect(m_auth, &GoogleAuthService::signedInChanged, this, [this] {
        if (m_auth)
            setFlag(m_isSignedIn, m_auth->isSignedIn());
    });
    // Set before the signals go out, so their handlers already find the page open.
    m_opened = true;
    Q_EMIT draftChanged();
    Q_EMIT storeChanged();
    Q_EMIT flagsChanged();
}

void SettingsScreenState::setWindow(QQuickWindow* window)
{
    if (m_window == window)
        return;
    // The filter moves along with the window, so this object watches one window at a time. A null
    // window just ends the watching.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
    Q_EMIT windowChanged();
}

bool SettingsScreenState::eventFilter(QObject* watched, QEvent* event)
{
    // The application ends with its window: store what was changed, but start no reload any more.
    if (event->type() == QEvent::Close && watched == m_window && isOpen()) {
        // Set first: a pageClosed() arriving afterwards returns at once, and actions still waiting
        // find the page closed when they resume.
        m_closed = true;
        // Goes through save() instead of _saveSettingsInternal(), whose storeEdits() leads to the
        // announcement the slideshow reloads on.
        m_settings->copyDraftSettings(m_draft);
        (void)m_settings->save();
    }
    // The base class returns false, so the close event still reaches the window.
    return QObject::eventFilter(watched, event);
}

// ---- the draft ---------------------------------------------------------------------------------------

void SettingsScreenState::setFlag(bool& flag, bool value)
{
    // The page's flags share one notify signal, so an unchanged value must not make every binding
    // on it evaluate again.
    if (flag == value)
        return;
    flag = value;
    Q_EMIT flagsChanged();
}

QString SettingsScreenState::slideDurationText() const
{
    return QStringLiteral("%1 másodperc").arg(m_draft.slideDuration());
}

QString SettingsScreenState::fadeDurationText() const
{
    return fadeSecondsText(m_draft.fadeDuration());
}

QString SettingsScreenState::maxZoomText() const
{
    // Two decimals are kept even when they are zeros: 2.5 reads "2.50x".
    return QString::number(m_draft.maxZoom(), 'f', 2) + u'x';
}

void SettingsScreenState::setQuietHoursOn(bool on)
{
    if (on == quietHoursOn())
        return;
    if (on) {
        // Restores the remembered span, or the members' initial 1380 and 420 minutes (23:00 and
        // 07:00) if nothing was switched off on this page yet.
        m_draft.setQuietHoursStart(m_lastQuietStart);
        m_draft.setQuietHoursEnd(m_lastQuietEnd);
    } else {
        // The span has to be remembered before it is collapsed below, or its end would be lost.
        m_lastQuietStart = m_draft.quietHoursStart();
        m_lastQuietEnd = m_draft.quietHoursEnd();
        // An end equal to the start is the empty span that counts as off. With 22:00-06:00, that
        // is 1320 and 360, both ends of the draft become 1320, while the remembered pair keeps 360
        // for switching on again.
        m_draft.setQuietHoursEnd(m_lastQuietStart);
    }
}

int SettingsScreenState::minuteOfDay(const QString& text)
{
    // Static, so the pattern is built once. Spaces around the time are accepted, but the minutes
    // need two digits: "7:5" does not match.
    static const QRegularExpression time(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})\\s*$"));
    const QRegularExpressionMatch match = time.match(text);
    if (!match.hasMatch())
        return -1;
    const int hours = match.captured(1).toInt();
    const int minutes = match.captured(2).toInt();
    // The pattern checks digits, not ranges, so "24:00" and "12:75" get this far and are turned
    // away here.
    if (hours > 23 || minutes > 59)
        return -1;
    // "7:05" gives 7 * 60 + 5 = 425.
    return hours * 60 + minutes;
}

QString SettingsScreenState::timeText(int minuteOfDay)
{
    // The inverse of minuteOfDay() for 0 to 1439. Both parts are padded to two digits, so 425
    // reads "07:05" even if it was typed as "7:05".
    return QStringLiteral("%1:%2")
        .arg(minuteOfDay / 60, 2, 10, QLatin1Char('0'))
        .arg(minuteOfDay % 60, 2, 10, QLatin1Char('0'));
}

bool SettingsScreenState::setQuietHoursStartText(const QString& text)
{
    return setQuietTime(text, m_draft.quietHoursEnd(), &SettingsService::setQuietHoursStart);
}

bool SettingsScreenState::setQuietHoursEndText(const QString& text)
{
    return setQuietTime(text, m_draft.quietHoursStart(), &SettingsService::setQuietHoursEnd);
}

// Shared by both fields; `set` selects which end of the draft is written. With the end at 07:00
// (420), typing "7:00" as the start gives 420 again and is refused. A start later than the end is
// accepted, which is how a span over midnight is entered.
bool SettingsScreenState::setQuietTime(const QString& text, int otherEnd, void (SettingsService::*set)(int))
{
    const int minute = minuteOfDay(text);
    // Equal times would switch the quiet hours off, which is the switch's to do.
    if (minute < 0 || minute == otherEnd) {
        Q_EMIT draftChanged(); // the field shows the kept time again
        return false;
    }
    (m_draft.*set)(minute);
    return true;
}

void SettingsScreenState::moveSlideDuration(double value)
{
    // A plain cast would cut the fraction off, turning 7.9 into 7; lround takes the nearest whole
    // number, with halves going away from zero.
    m_draft.setSlideDuration(int(std::lround(value)));
}

void SettingsScreenState::moveFadeDuration(double value)
{
    m_draft.setFadeDuration(int(std::lround(value)));
}

void SettingsScreenState::moveMaxZoom(double value)
{
    // Zoom is a fraction, so it is passed on without rounding to a whole number.
    m_draft.setMaxZoom(value);
}

void SettingsScreenState::setLocalPath(const QString& text)
{
    // Stops the round trip when the text field writes back the value it has just been given.
    if (text == m_localPathController)
        return;
    m_localPathController = text;
    Q_EMIT localPathChanged();
}

void SettingsScreenState::addLocalFolder()
{
    // Text made only of spaces counts as empty and adds nothing.
    const QString path = m_localPathController.trimmed();
    if (path.isEmpty())
        return;
    // Taken as typed: neither checked on disk nor against the folders already listed.
    std::vector<LocalFolderInfo> folders = m_draft.localFolders();
    // The folder takes the class currently chosen for new folders. That choice is not reset
    // afterwards, so the next folder added gets it too.
    folders.push_back({path, m_newLocalIsNsfw});
    m_draft.setLocalFolders(std::move(folders));
    setLocalPath(QString());
}

void SettingsScreenState::removeLocalFolder(int index)
{
    // Edits a copy and hands the whole list back, because the draft's setter is what leads to
    // localFoldersChanged and so to new rows. The index is a row number, which matches since the
    // rows are built in the draft's order.
    std::vector<LocalFolderInfo> folders = m_draft.localFolders();
    if (index < 0 || std::size_t(index) >= folders.size())
        return;
    folders.erase(folders.begin() + index);
    m_draft.setLocalFolders(std::move(folders));
}

void SettingsScreenState::toggleLocalFolderNsfw(int index)
{
    std::vector<LocalFolderInfo> folders = m_draft.localFolders();
    // The negative test must come before the cast, which would turn -1 into a huge unsigned
    // number.
    if (index < 0 || std::size_t(index) >= folders.size())
        return;
    folders[std::size_t(index)].isNsfw = !folders[std::size_t(index)].isNsfw;
    m_draft.setLocalFolders(std::move(folders));
}

void SettingsScreenState::toggleNewLocalIsNsfw()
{
    m_newLocalIsNsfw = !m_newLocalIsNsfw;
    Q_EMIT newLocalIsNsfwChanged();
}

void SettingsScreenState::chooseLocalFolder(const QUrl& folder)
{
    if (!folder.isLocalFile()) {
        debugLog(
            QStringLiteral("Ignoring a chosen folder that is not local: %1").arg(folder.toDisplayString()));
        return;
    }
    QString path = folder.toLocalFile();
    if (!path.endsWith(u'/'))
        path += u'/';
    setLocalPath(path);
}

QUrl SettingsScreenState::folderChooserStart() const
{
    const std::vector<LocalFolderInfo>& folders = m_draft.localFolders();
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        QDir parent(it->path);
        // cdUp() fails when the parent directory does not exist, for instance on an unmounted
        // disk; the search then goes on to the folder added before it. The listed folder itself
        // need not exist.
        if (parent.cdUp())
            return QUrl::fromLocalFile(parent.absolutePath());
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Qt may name a standard location that was never created, so its existence is checked before
    // it is offered.
    if (!pictures.isEmpty() && QDir(pictures).exists())
        return QUrl::fromLocalFile(pictures);
    return QUrl::fromLocalFile(QDir::homePath());
}

// ---- the store -----------------------------------------------------------------------------------------

int SettingsScreenState::favoriteCount() const
{
    // Counts the rating records, whatever rating each one holds; 0 while there is no store.
    return m_settings ? int(m_settings->curation().imageRatings().size()) : 0;
}

void SettingsScreenState::_syncLocalFolderRows()
{
    std::vector<SettingsListModel::Row> folders;
    folders.reserve(m_draft.localFolders().size());
    for (const LocalFolderInfo& folder : m_draft.localFolders())
        folders.push_back({.key = folder.path, .label = folder.path, .isNsfw = folder.isNsfw});
    m_localFolderRows.setRows(std::move(folders));
}

void SettingsScreenState::_syncStoreRows()
{
    if (!m_settings)
        return;
    std::vector<SettingsListModel::Row> groups;
    for (const GooglePhotosGroup& group : m_settings->photosGroups()) {
        // A count below 1 gets the general text in place of a number, so no group reads "0 db
        // fotó".
        const QString count = group.itemCount >= 1 ? QStringLiteral("%1 db fotó").arg(group.itemCount)
                                                   : QStringLiteral("Képek tárolva");
        const QString date = group.createdAt.value.date().toString(QStringLiteral("yyyy.MM.dd"));
        // Rows keep the store's order. The group and Drive folder methods use the view's row
        // number directly as an index into the store's list, so sorting or filtering here would
        // make them edit the wrong entry.
        groups.push_back({.key = group.sessionId,
            .label = group.name,
            .detail = count + QStringLiteral(" • ") + date,
            .isNsfw = group.isNsfw,
            .isEnabled = group.isEnabled});
    }
    m_photosGroupRows.setRows(std::move(groups));

    std::vector<SettingsListModel::Row> folders;
    for (const DriveFolderInfo& folder : m_settings->selectedFolders()) {
        folders.push_back({.key = folder.id,
            .label = QStringLiteral("%1 [%2]").arg(folder.name, nsfwClass(folder.isNsfw)),
            .emoji = folder.isNsfw ? QStringLiteral("🔞") : QStringLiteral("🛡️"),
            .tooltip
            = QStringLiteral("Kattints a Safe / NSFW váltáshoz (Jelenleg: %1)").arg(nsfwClass(folder.isNsfw)),
            .isNsfw = folder.isNsfw});
    }
    m_driveFolderRows.setRows(std::move(folders));

    std::vector<SettingsListModel::Row> bans;
    bans.reserve(m_settings->curation().bannedImages().size());
    // Bans and overrides are handled by key and not by row number, so the key must stay exactly as
    // stored; only the label may be made readable.
    for (const auto& [key, name] : m_settings->curation().bannedImages())
        bans.push_back({.key = key, .label = name});
    m_banRows.setRows(std::move(bans));

    std::vector<SettingsListModel::Row> overrides;
    overrides.reserve(m_settings->curation().imageNsfwOverrides().size());
    for (const auto& [key, isNsfw] : m_settings->curation().imageNsfwOverrides())
        overrides.push_back({.key = key,
            .label = keyWithoutSourcePrefix(key),
            .emoji = isNsfw ? QStringLiteral("🔞") : QStringLiteral("🛡️"),
            .isNsfw = isNsfw});
    m_overrideRows.setRows(std::move(overrides));
}

void SettingsScreenState::setPhotosGroupEnabled(int index, bool enabled)
{
    if (!m_settings || index < 0 || std::size_t(index) >= m_settings->photosGroups().size())
        return;
    // The row's check box reports its own binding too: only a change is stored.
    if (m_settings->photosGroups()[std::size_t(index)].isEnabled == enabled)
        return;
    // The list is copied, changed and set back whole, as in the other group and folder edits.
    auto groups = m_settings->photosGroups();
    groups[std::size_t(index)].isEnabled = enabled;
    m_settings->setPhotosGroups(std::move(groups));
    // Rebuilding the rows can make the check box report once more; the comparison above ends that
    // round.
    Q_EMIT storeChanged();
}

void SettingsScreenState::togglePhotosGroupNsfw(int index)
{
    if (!m_settings || index < 0 || std::size_t(index) >= m_settings->photosGroups().size())
        return;
    auto groups = m_settings->photosGroups();
    auto& group = groups[std::size_t(index)];
    group.isNsfw = !group.isNsfw;
    m_settings->setPhotosGroups(std::move(groups));
    Q_EMIT storeChanged();
}

void SettingsScreenState::removePhotosGroup(int index)
{
    if (!m_settings || index < 0 || std::size_t(index) >= m_settings->photosGroups().size())
        return;
    // Copied before the group is erased, as the id is still needed to delete its kept photos
    // afterwards.
    const QString sessionId = m_settings->photosGroups()[std::size_t(index)].sessionId;
    auto groups = m_settings->photosGroups();
    groups.erase(groups.begin() + index);
    m_settings->setPhotosGroups(std::move(groups));
    _forgetPhotosGroup(sessionId);
    Q_EMIT storeChanged();
}

void SettingsScreenState::_forgetPhotosGroup(const QString& sessionId)
{
    removeKeptPhotos(sessionId);
}

void SettingsScreenState::toggleDriveFolderNsfw(int index)
{
    if (!m_settings || index < 0 || std::size_t(index) >= m_settings->selectedFolders().size())
        return;
    auto folders = m_settings->selectedFolders();
    auto& folder = folders[std::size_t(index)];
    folder.isNsfw = !folder.isNsfw;
    m_settings->setSelectedFolders(std::move(folders));
    Q_EMIT storeChanged();
}

void SettingsScreenState::unbanImage(const QString& key)
{
    if (!m_settings)
        return;
    m_settings->curation().unbanImage(key);
    Q_EMIT storeChanged();
}

void SettingsScreenState::clearAllBans()
{
    if (!m_settings)
        return;
    m_settings->curation().clearAllBans();
    Q_EMIT storeChanged();
    _showMessage(QStringLiteral("Minden kép feloldva a tiltólistáról!"), MessageTone::Ordinary);
}

void SettingsScreenState::clearItemNsfwOverride(const QString& key)
{
    if (!m_settings)
        return;
    m_settings->curation().clearItemNsfwOverride(key);
    Q_EMIT storeChanged();
}

void SettingsScreenState::clearAllNsfwOverrides()
{
    if (!m_settings)
        return;
    m_settings->curation().clearAllNsfwOverrides();
    Q_EMIT storeChanged();
    _showMessage(QStringLiteral("Minden egyedi Safe/NSFW felülbírálás törölve!"), MessageTone::Ordinary);
}

QCoro::Task<> SettingsScreenState::_pickDriveFolders()
{
    // The coroutine can outlive the page. After a co_await, `self` has to be tested before any
    // member is touched.
    QPointer<SettingsScreenState> self(this);
    if (!m_settings || !m_drive)
        co_return;
    // The present selection is passed in, so the dialog can start from it.
    auto picked = co_await m_folderPicker.pick(m_drive, m_settings->selectedFolders());
    // `self` comes first because m_settings is itself a member of the page. An empty result leaves
    // the stored selection as it was.
    if (!self || !m_settings || !picked)
        co_return;
    // The picker's list replaces the old one whole; it reaches the disk with the next store.
    m_settings->setSelectedFolders(std::move(*picked));
    Q_EMIT storeChanged();
}

void SettingsScreenState::_openGooglePhotosPicker()
{
    m_photosImport.openGooglePhotosPicker();
}

void SettingsScreenState::_renamePhotosGroup(int index)
{
    m_photosImport.renamePhotosGroup(index);
}

void SettingsScreenState::_connectPhotosImport()
{
    connect(this, &SettingsScreenState::servicesChanged, this, [this] {
        m_photosImport.setSettingsService(m_settings);
        m_photosImport.setPhotosService(m_photos);
    });
    // The busy state belongs to the import flow but is read through a property of this page, so
    // its change has to be passed on as flagsChanged.
    connect(&m_photosImport, &PhotosImportFlow::isPhotosPickerBusyChanged, this,
        &SettingsScreenState::flagsChanged);
    connect(&m_photosImport, &PhotosImportFlow::groupsChanged, this, &SettingsScreenState::storeChanged);
    connect(&m_photosImport, &PhotosImportFlow::messageRequested, this,
        [this](const QString& text, PhotosImportFlow::MessageKind kind, int durationMs) {
            // Progress has no tone of its own: it falls through to Ordinary and is told apart by
            // the busy argument below.
            const MessageTone tone = kind == PhotosImportFlow::MessageKind::Success ? MessageTone::Success
                : kind == PhotosImportFlow::MessageKind::Error                      ? MessageTone::Failure
                                                                                    : MessageTone::Ordinary;
            _showMessage(text, tone, durationMs, kind == PhotosImportFlow::MessageKind::Progress);
        });
    // A new group's picks are kept at once, so it still plays after Google forgets its session.
    connect(&m_photosImport, &PhotosImportFlow::groupAdded, this, [this](const QString& sessionId) {
        // The keeper is an optional property, so an import has to work without it.
        if (m_photos && m_keeper)
            m_keeper->keepGroup(sessionId);
    });
}

// ---- messages ------------------------------------------------------------------------------------------

void SettingsScreenState::_showMessage(const QString& text, MessageTone tone, int durationMs, bool busy)
{
    m_messageBar.show(QString(), text, tone, durationMs, busy);
}

// ---- storing and closing -------------------------------------------------------------------------------

QCoro::Task<bool> SettingsScreenState::_saveSettingsInternal()
{
    QPointer<SettingsScreenState> self(this);
    if (!m_settings)
        co_return false;
    // The draft is copied before the wait, so edits made while the store is being written are not
    // part of this save.
    m_settings->copyDraftSettings(m_draft);
    // The slideshow reloads on the store's own announcement of a stored edit.
    const bool saved = co_await m_settings->storeEdits();
    // Only the local result is used after the wait. pageClosed() starts this without waiting, and
    // the page may be gone when it resumes.
    co_return saved;
}

QCoro::Task<> SettingsScreenState::_saveAndClose()
{
    QPointer<SettingsScreenState> self(this);
    const bool stored = co_await _saveSettingsInternal();
    // A failed save keeps the page open.
    if (self && stored && isOpen())
        Q_EMIT closeRequested();
}

void SettingsScreenState::pageClosed()
{
    // Makes a repeated call harmless, also after the window's close event has already stored the
    // draft.
    if (!isOpen())
        return;
    // Set before the dialogs are ended, so whatever they trigger already finds the page closed.
    m_closed = true;
    m_photosImport.screenClosed();
    if (m_folderPicker.isOpen())
        m_folderPicker.cancel();
    (void)_saveSettingsInternal();
}

// ---- account, backup, restore --------------------------------------------------------------------------

QCoro::Task<> SettingsScreenState::_handleSignIn()
{
    QPointer<SettingsScreenState> self(this);
    // The service is guarded separately from the page, since either can be destroyed while the
    // browser is open.
    const QPointer<GoogleAuthService> auth = m_auth;
    if (!auth)
        co_return;
    if (!auth->hasOAuthClient()) {
        // The browser would only show Google's error about an empty client.
        _showMessage(QStringLiteral("Hiányzik a telepítési fájl, ezért nincs beállítva Google-kliens a "
                                    "bejelentkezéshez. Helye: /etc/xdg/glimmora/installation.ini vagy "
                                    "~/.config/glimmora/installation.ini"),
            MessageTone::Failure, kFailedSignInMessageMs);
        co_return;
    }
    // Clears a cancellation left over from an earlier attempt, which would otherwise hide a real
    // failure of this one.
    m_signInCancelled = false;
    setFlag(m_isSigningIn, true);
    const bool ok = co_await auth->signInWithBrowser();
    if (!self || !auth || !isOpen())
        co_return;
    // Both flags are written directly and announced together, so bindings do not see the sign-in
    // finished while the signed-in state is still the old one.
    m_isSigningIn = false;
    m_isSignedIn = auth->isSignedIn();
    Q_EMIT flagsChanged();
    // Giving up is no failure to report. If the sign-in succeeded despite the cancellation, the
    // success message is still shown.
    if (!ok && m_signInCancelled)
        co_return;
    if (ok)
        _showMessage(QStringLiteral("Sikeres bejelentkezés a Google fiókba!"), MessageTone::Ordinary);
    else
        _showMessage(
            QStringLiteral("Nem sikerült a bejelentkezés."), MessageTone::Failure, kFailedSignInMessageMs);
}

void SettingsScreenState::cancelSignIn()
{
    if (!m_auth || !m_isSigningIn)
        return;
    // Must be set before the service is told: cancelling may resume _handleSignIn() at once, and
    // it reads this flag to decide whether to report a failure.
    m_signInCancelled = true;
    m_auth->cancelSignIn();
}

QCoro::Task<> SettingsScreenState::_handleSignOut()
{
    QPointer<SettingsScreenState> self(this);
    const QPointer<GoogleAuthService> auth = m_auth;
    // Kept locally because the clean-up after the wait must not go through `this`, which may be
    // gone by then.
    const QPointer<SettingsService> settings = m_settings;
    if (!auth || !settings)
        co_return;
    const auto result = co_await auth->signOut();
    // A failed sign-out is only logged; the account's sources are removed and the page shows it as
    // signed out all the same.
    if (!result)
        debugLog(QStringLiteral("Sign-out left the credential file: %1").arg(result.error().text()));
    // The account's sources go even when the page was closed meanwhile.
    if (settings) {
        settings->setSelectedFolders({});
        settings->setPhotosSessionId(std::nullopt);
        settings->setPhotosGroups({});
    }
    removeKeptPhotosOfOtherGroups({}); // the account's kept picks go with its groups
    if (!self)
        co_return;
    // Changes nothing if the signedInChanged handler has already cleared the flag.
    setFlag(m_isSignedIn, false);
    if (isOpen())
        Q_EMIT storeChanged();
}

QCoro::Task<> SettingsScreenState::_handleDriveBackup()
{
    QPointer<SettingsScreenState> self(this);
    const QPointer<GoogleAuthService> auth = m_auth;
    const QPointer<SettingsService> settings = m_settings;
    // Backup and restore exclude each other as well as a second run of themselves, since both work
    // on the same settings and the same Drive file.
    if (!auth || !settings || m_isBackingUp || m_isRestoring)
        co_return;
    setFlag(m_isBackingUp, true);
    // Works on the store, and the draft is not copied into it first: switches changed since the
    // page opened are not included until they have been stored.
    const bool ok = co_await settings->backupToDrive(*auth);
    if (!self)
        co_return;
    // Cleared before the test for a closed page, so the flag does not stay set when the page was
    // closed during the backup.
    setFlag(m_isBackingUp, false);
    if (!isOpen())
        co_return;
    if (ok)
        _showMessage(
            QStringLiteral("Sikeres mentés a Google Drive-ra (glimmora_backup.json)!"), MessageTone::Success);
    else
        _showMessage(QStringLiteral("Nem sikerült a mentés a Drive-ra. Jelentkezz be újra a Google fiókba!"),
            MessageTone::Failure);
}

QCoro::Task<> SettingsScreenState::_handleDriveRestore()
{
    QPointer<SettingsScreenState> self(this);
    const QPointer<GoogleAuthService> auth = m_auth;
    const QPointer<SettingsService> settings = m_settings;
    if (!auth || !settings || m_isBackingUp || m_isRestoring)
        co_return;
    setFlag(m_isRestoring, true);
    const bool ok = co_await settings->restoreFromDrive(*auth);
    if (!self)
        co_return;
    setFlag(m_isRestoring, false);
    // The store is tested again after the wait because the draft is refilled from it below.
    if (!isOpen() || !settings)
        co_return;
    if (ok) {
        // Without this the draft would still hold the values from before the restore, and closing
        // the page would write them over the restored ones.
        m_draft.copyDraftSettings(*settings);
        Q_EMIT storeChanged();
        _showMessage(QStringLiteral("Sikeres visszatöltés a Google Drive-ról!"), MessageTone::Success);
    } else {
        _showMessage(QStringLiteral("Nem található \"glimmora_backup.json\" a Drive-on vagy hiba történt."),
            MessageTone::Failure);
    }
}

} // namespace glimmora
