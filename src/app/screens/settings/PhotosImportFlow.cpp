/*
 * Runs the import of picked Google Photos as a chain of coroutines: open a session and its browser
 * page, poll until the picks are ready, list them, wait for a name, then append a group to the
 * settings. Renaming a group is a separate coroutine of the same shape. Since each can be resumed
 * after the object, the screen or the dialog it served has gone, they note a generation or token
 * before waiting and compare it afterwards. Dialog answers travel through member flags, which are
 * set before the waiting coroutine is released.
 */
#include "PhotosImportFlow.h"

#include "platform/DebugLog.h"
#include "services/GooglePhotosService.h"
#include "services/IsoDateTime.h"
#include "services/SettingsService.h"

#include <algorithm>
#include <QDateTime>

namespace glimmora {

namespace {

// Google's own advice when a session gives none.
constexpr qint64 kDefaultPollMs = 5000;
// Keeps a session that asks for "0s" from flooding the Picker API.
constexpr qint64 kMinimumPollMs = 500;

// A missing member and one that is not a string both give an empty string, so callers need only
// isEmpty() to reject either.
QString textMember(const Json& object, const char* member)
{
    const auto value = object.find(member);
    return value != object.end() && value->is_string() ? toQ(value->get<std::string>()) : QString();
}

} // namespace

PhotosImportFlow::PhotosImportFlow(QObject* parent)
    : QObject(parent)
{
    // Single shot, because the next poll is scheduled only from the answer to the last one; a slow
    // answer therefore never overlaps with another poll.
    m_pollTimer.setSingleShot(true);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { (void)_pollPickerSession(); });
}

PhotosImportFlow::~PhotosImportFlow()
{
    // Releases the flows waiting for a dialog; they see the new generation and stop.
    ++m_screenGeneration;
    // The QPointer guards in the waiting flows are still set at this point, as QObject's own
    // destructor clears them later. Only the generation raised above stops a flow that resumes
    // from here.
    m_namingClosing.release();
    m_renameClosing.release();
}

void PhotosImportFlow::setSettingsService(SettingsService* service)
{
    if (m_settings == service)
        return;
    m_settings = service;
    Q_EMIT servicesChanged();
}

void PhotosImportFlow::setPhotosService(GooglePhotosService* service)
{
    if (m_photos == service)
        return;
    m_photos = service;
    Q_EMIT servicesChanged();
}

QString PhotosImportFlow::defaultGroupName(qint64 count)
{
    return QStringLiteral("Google Fotók (%1 db)").arg(count);
}

void PhotosImportFlow::setBusy(bool busy)
{
    if (m_isPhotosPickerBusy == busy)
        return;
    m_isPhotosPickerBusy = busy;
    Q_EMIT isPhotosPickerBusyChanged();
}

void PhotosImportFlow::setPickingDone(bool done)
{
    if (m_pickingDone == done)
        return;
    m_pickingDone = done;
    Q_EMIT pickingDoneChanged();
}

void PhotosImportFlow::setNamingText(const QString& text)
{
    if (m_namingText == text)
        return;
    m_namingText = text;
    Q_EMIT namingTextChanged();
}

void PhotosImportFlow::setNamingNsfw(bool nsfw)
{
    if (m_namingNsfw == nsfw)
        return;
    m_namingNsfw = nsfw;
    Q_EMIT namingNsfwChanged();
}

void PhotosImportFlow::setRenameText(const QString& text)
{
    if (m_renameText == text)
        return;
    m_renameText = text;
    Q_EMIT renameTextChanged();
}

// The busy flag covers just the request for the session and the launch of the browser. It is
// dropped on each path where the object still exists, before the generation is compared, so a
// screen closed meanwhile does not leave the button locked.
QCoro::Task<> PhotosImportFlow::_openGooglePhotosPicker()
{
    // A second press before the browser was asked to open the page starts nothing.
    if (m_isPhotosPickerBusy || !m_photos)
        co_return;
    const quint64 generation = m_screenGeneration;
    QPointer<PhotosImportFlow> self(this);
    QPointer<GooglePhotosService> photos = m_photos;
    setBusy(true);

    auto created = co_await photos->createPickerSession();
    if (!self)
        co_return;
    QString failure;
    if (!created) {
        failure = created.error().text();
    } else if (!created.value() || textMember(*created.value(), "pickerUri").isEmpty()) {
        setBusy(false); // refused: the reason is in the log
        co_return;
    } else if (textMember(*created.value(), "id").isEmpty()) {
        failure = QStringLiteral("The Picker session answer has no id");
    }
    if (!failure.isEmpty()) {
        setBusy(false);
        if (generation == m_screenGeneration)
            Q_EMIT messageRequested(QStringLiteral("Hiba: ") + failure, MessageKind::Error, kMessageMs);
        co_return;
    }

    // The page is opened even if the screen closed during the wait; the generation check below
    // holds back just the dialog and the polling.
    const Json session = *created.value();
    if (photos)
        (void)photos->launchPicker(textMember(session, "pickerUri"));
    setBusy(false);
    if (generation != m_screenGeneration)
        co_return;

    m_instructionsSession = textMember(session, "id");
    m_instructionsOpen = true;
    setPickingDone(false);
    Q_EMIT dialogsChanged();
    // The new token makes a late answer about an earlier session stale. The zero deadline tells
    // schedulePoll to work out a fresh one from this first answer.
    ++m_pollToken;
    m_pollDeadline = 0;
    schedulePoll(session);
}

void PhotosImportFlow::instructionsCancel()
{
    if (!m_instructionsOpen)
        return;
    stopPolling();
    m_instructionsOpen = false;
    m_instructionsSession.clear();
    Q_EMIT dialogsChanged();
}

void PhotosImportFlow::instructionsDone()
{
    if (!m_instructionsOpen)
        return;
    // Copied first, since instructionsCancel clears the member.
    const QString sessionId = m_instructionsSession;
    instructionsCancel();
    (void)_finishGooglePhotosImport(sessionId);
}

// Stopping the timer cannot recall a request already sent; the raised token makes its answer be
// ignored.
void PhotosImportFlow::stopPolling()
{
    ++m_pollToken;
    m_pollTimer.stop();
}

// Decides from a session answer whether to poll again. With an interval of 5 s and a timeout of 12
// s, polls fall due at about 5 s and 10 s; after the second, 10 + 5 exceeds 12 and polling ends
// quietly, with the dialog left open.
void PhotosImportFlow::schedulePoll(const Json& session)
{
    const PickerSessionStatus status = pickerSessionStatus(session);
    if (status.mediaItemsSet) {
        setPickingDone(true);
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Set from the first answer only, so later answers cannot push the end further away. With
    // neither an expiry nor a timeout the deadline is the largest qint64, in effect none.
    if (m_pollDeadline == 0) {
        // Whichever ends first: the session itself or the time Google allows for polling.
        qint64 deadline = status.expireTimeMs.value_or(std::numeric_limits<qint64>::max());
        if (status.timeoutMs)
            deadline = std::min(deadline, now + *status.timeoutMs);
        m_pollDeadline = deadline;
    }
    const qint64 interval = std::max(kMinimumPollMs, status.pollIntervalMs.value_or(kDefaultPollMs));
    if (now + interval > m_pollDeadline)
        return;
    // Capped at one hour, which also keeps the value within the int that the timer takes.
    m_pollTimer.start(int(std::min<qint64>(interval, 3'600'000)));
}

QCoro::Task<> PhotosImportFlow::_pollPickerSession()
{
    const quint64 token = m_pollToken;
    const QString sessionId = m_instructionsSession;
    QPointer<PhotosImportFlow> self(this);
    QPointer<GooglePhotosService> photos = m_photos;
    if (!photos || !m_instructionsOpen)
        co_return;
    auto polled = co_await photos->getPickerSession(sessionId);
    // The token differs once the dialog was cancelled, finished or opened for another session;
    // this answer must then neither mark picking as done nor restart the timer.
    if (!self || token != m_pollToken)
        co_return;
    if (!polled) {
        // Only the ready mark is lost: the button still imports.
        debugLog(QStringLiteral("Error polling session: %1").arg(polled.error().text()));
        co_return;
    }
    if (polled.value())
        schedulePoll(*polled.value());
}

// The id is taken by value because the coroutine outlives the caller's local string.
QCoro::Task<> PhotosImportFlow::_finishGooglePhotosImport(QString sessionId)
{
    const quint64 generation = m_screenGeneration;
    QPointer<PhotosImportFlow> self(this);
    QPointer<GooglePhotosService> photos = m_photos;
    if (!photos)
        co_return;
    Q_EMIT messageRequested(
        QStringLiteral("Kiválasztott képek ellenőrzése..."), MessageKind::Progress, kMessageMs);

    auto listed = co_await photos->listPickedMediaItems(sessionId);
    if (!self || generation != m_screenGeneration)
        co_return;
    if (!listed) {
        const QString error = listed.error().text();
        debugLog(QStringLiteral("Error fetching media items: %1").arg(error));
        Q_EMIT messageRequested(QStringLiteral("Hiba: ") + error, MessageKind::Error, kMessageMs);
        co_return;
    }
    const qint64 count = listed.value().size();
    if (count == 0) {
        m_notFoundOpen = true;
        Q_EMIT dialogsChanged();
        co_return;
    }

    if (m_namingOpen)
        finishNaming(false); // an earlier naming still open is dropped
    const QString defaultName = defaultGroupName(count);
    // An earlier flow released just above may resume only after the shared naming fields are
    // refilled. Its older token then stops it from taking this dialog's answer as its own.
    const quint64 token = ++m_namingToken;
    setNamingText(defaultName);
    setNamingNsfw(false);
    m_namingCount = int(count);
    m_namingAccepted = false;
    m_namingOpen = true;
    Q_EMIT dialogsChanged();

    co_await m_namingClosing.wait();
    // Resuming alone does not mean consent: cancelling, replacement by a newer naming, closing the
    // screen and destruction all release the wait too.
    if (!self || generation != m_screenGeneration || token != m_namingToken || !m_namingAccepted)
        co_return;
    SettingsService* settings = m_settings;
    if (!settings)
        co_return;
    // Read after the wait, so it holds what the user typed; a blank name falls back to the
    // default, such as "Google Fotók (12 db)" for 12 items.
    const QString trimmed = m_namingText.trimmed();
    const QString name = trimmed.isEmpty() ? defaultName : trimmed;
    auto groups = settings->photosGroups();
    groups.emplace_back(sessionId, m_namingNsfw, name, sessionId, count, true, IsoDateTime::nowLocal());
    settings->setPhotosGroups(std::move(groups));
    Q_EMIT groupsChanged();
    (void)settings->save(); // not waited for; a failure is only logged
    Q_EMIT messageRequested(
        QStringLiteral("\"%1\" (%2 db kép) hozzáadva a forrásokhoz!").arg(name).arg(count),
        MessageKind::Success, kMessageMs);
    Q_EMIT groupAdded(sessionId);
}

void PhotosImportFlow::closeNotFound()
{
    if (!m_notFoundOpen)
        return;
    m_notFoundOpen = false;
    Q_EMIT dialogsChanged();
}

// The flag and the answer are stored before the release because the resumed flow reads them. A
// second call finds the dialog closed and changes nothing.
void PhotosImportFlow::finishNaming(bool accepted)
{
    if (!m_namingOpen)
        return;
    m_namingOpen = false;
    m_namingAccepted = accepted;
    Q_EMIT dialogsChanged();
    m_namingClosing.release();
}

QCoro::Task<> PhotosImportFlow::_renamePhotosGroup(int index)
{
    if (!m_settings || index < 0 || size_t(index) >= m_settings->photosGroups().size())
        co_return;
    // The id is kept because the position may point to another group by the time the dialog
    // closes.
    const QString groupId = m_settings->photosGroups()[size_t(index)].id;
    const quint64 generation = m_screenGeneration;
    QPointer<PhotosImportFlow> self(this);
    if (m_renameOpen)
        finishRename(false);
    const quint64 token = ++m_renameToken;
    setRenameText(m_settings->photosGroups()[size_t(index)].name);
    m_renameAccepted = false;
    m_renameOpen = true;
    Q_EMIT dialogsChanged();

    co_await m_renameClosing.wait();
    if (!self || generation != m_screenGeneration || token != m_renameToken || !m_renameAccepted)
        co_return;
    const QString name = m_renameText.trimmed();
    QPointer<SettingsService> settings = m_settings;
    if (name.isEmpty() || !settings)
        co_return;
    // The list may have changed while the dialog was open: the group is found again by its id.
    auto groups = settings->photosGroups();
    // The old position is tried first, then the whole list. If group 2 moved to 1 because group 0
    // was removed, the search finds it; if it was removed itself, nothing is renamed or saved.
    auto group = size_t(index) < groups.size() && groups[size_t(index)].id == groupId
        ? groups.begin() + index
        : std::find_if(groups.begin(), groups.end(), [&groupId](const auto& g) { return g.id == groupId; });
    if (group == groups.end())
        co_return;
    group->name = name;
    settings->setPhotosGroups(std::move(groups));
    // Sent before the save is awaited, so the new name shows without waiting for storage.
    Q_EMIT groupsChanged();
    co_await settings->save();
}

void PhotosImportFlow::finishRename(bool accepted)
{
    if (!m_renameOpen)
        return;
    m_renameOpen = false;
    m_renameAccepted = accepted;
    Q_EMIT dialogsChanged();
    m_renameClosing.release();
}

// The generation grows first, so any flow released below, or still waiting for a service, ends
// without a message or a new group.
void PhotosImportFlow::screenClosed()
{
    ++m_screenGeneration;
    stopPolling();
    m_instructionsOpen = false;
    m_instructionsSession.clear();
    m_notFoundOpen = false;
    // Noted before the flags are cleared, as they tell which dialogs have a flow waiting to be
    // released.
    const bool naming = m_namingOpen;
    const bool renaming = m_renameOpen;
    m_namingOpen = false;
    m_renameOpen = false;
    Q_EMIT dialogsChanged();
    if (naming)
        m_namingClosing.release();
    if (renaming)
        m_renameClosing.release();
}

} // namespace glimmora
