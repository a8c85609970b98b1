#pragma once

#include "models/DriveFile.h"
#include "ServiceResult.h"

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QString>

namespace glimmora {

class DriveApi;
class GoogleAuthService;

// Moves the configuration document to and from one file in the root of the user's Drive. Failures are
// logged here and come back as false or nothing.
class DriveBackupService
{
public:
    static const QString fileName;

    // Takes the account's Drive client as it is now; without one (signed out) every call fails quietly.
    explicit DriveBackupService(const GoogleAuthService& authService);
    explicit DriveBackupService(std::shared_ptr<DriveApi> driveApi);

    // Updates the existing backup in place, or creates it.
    QCoro::Task<bool> uploadBackupToDrive(QString text);
    // The backup's text; nothing when there is none or it could not be read as UTF-8.
    QCoro::Task<std::optional<QString>> downloadBackupFromDrive();

private:
    // The first backup file Drive lists, if any.
    static QCoro::Task<Result<std::optional<DriveFile>>> findBackup(std::shared_ptr<DriveApi> drive);

    std::shared_ptr<DriveApi> m_drive;
};

} // namespace glimmora
