/*
 * Keeps one backup document on Drive, found by its name rather than by a remembered id. Both
 * directions first run findBackup; an upload then replaces the content of the file found or
 * creates a new one, and a download fetches its bytes and decodes them to text. Each coroutine
 * works on its own copy of the Drive client pointer, so it does not touch the service object after
 * its first suspension.
 */
#include "DriveBackupService.h"

#include "DriveApi.h"
#include "GoogleAuthService.h"
#include "platform/DebugLog.h"
#include "SettingsValues.h"

namespace glimmora {

const QString DriveBackupService::fileName = QStringLiteral("glimmora_backup.json");

namespace {

const QByteArray kMediaType = QByteArrayLiteral("application/octet-stream");

// Outside the coroutines: GCC 12 miscompiles braced lists of string literals inside one.
DriveListQuery backupQuery()
{
    // Trashed files can still match by name, so they are ruled out; otherwise an upload could
    // update a backup in the trash.
    DriveListQuery query {
        QStringLiteral("name = %1 and trashed = false").arg(DriveApi::quote(DriveBackupService::fileName))};
    query.spaces = QStringLiteral("drive");
    return query;
}

Json backupMetadata()
{
    return Json {{"name", toStd(DriveBackupService::fileName)}};
}

} // namespace

DriveBackupService::DriveBackupService(const GoogleAuthService& authService)
    : m_drive(authService.driveApi())
{ }

DriveBackupService::DriveBackupService(std::shared_ptr<DriveApi> driveApi)
    : m_drive(std::move(driveApi))
{ }

QCoro::Task<Result<std::optional<DriveFile>>> DriveBackupService::findBackup(std::shared_ptr<DriveApi> drive)
{
    co_return co_await drive->findFirst(backupQuery(), QStringLiteral("backup"));
}

QCoro::Task<bool> DriveBackupService::uploadBackupToDrive(QString text)
{
    const auto drive = m_drive;
    if (!drive)
        co_return false;
    const auto found = co_await findBackup(drive);
    // A failed search must not pass for "no backup yet", or the upload would go on to create a
    // second file of the same name.
    if (!found) {
        debugLog(QStringLiteral("Failed to upload backup to Drive: %1").arg(found.error().text()));
        co_return false;
    }
    const QByteArray media = text.toUtf8();
    if (found.value()) {
        // The id can be dereferenced because findFirst reports a listed file without one as an
        // error.
        const QString id = *found.value()->id;
        // The empty metadata leaves the file's name and other properties as they are; the content
        // alone is replaced.
        const auto updated = co_await drive->update(id, Json::object(), media, kMediaType);
        if (!updated) {
            debugLog(QStringLiteral("Failed to upload backup to Drive: %1").arg(updated.error().text()));
            co_return false;
        }
        debugLog(QStringLiteral("Updated Drive backup: %1").arg(id));
    } else {
        const auto created = co_await drive->create(backupMetadata(), media, kMediaType);
        if (!created) {
            debugLog(QStringLiteral("Failed to upload backup to Drive: %1").arg(created.error().text()));
            co_return false;
        }
        debugLog(QStringLiteral("Created new Drive backup: %1").arg(fileName));
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> DriveBackupService::downloadBackupFromDrive()
{
    const auto drive = m_drive;
    if (!drive)
        co_return std::nullopt;
    const auto found = co_await findBackup(drive);
    if (!found) {
        debugLog(QStringLiteral("Failed to download backup from Drive: %1").arg(found.error().text()));
        co_return std::nullopt;
    }
    // Having no backup is an ordinary outcome, so it is not logged.
    if (!found.value())
        co_return std::nullopt;
    const auto bytes = co_await drive->getMedia(*found.value()->id);
    if (!bytes) {
        debugLog(QStringLiteral("Failed to download backup from Drive: %1").arg(bytes.error().text()));
        co_return std::nullopt;
    }
    co_return backupText(bytes.value());
}

} // namespace glimmora
