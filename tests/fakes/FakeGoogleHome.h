#pragma once

#include "FakeGoogleServer.h"

#include <QDir>

namespace glimmora::fake {

// The fake server in a process of its own, for the real glimmora to talk to: started from the command line
// `PROGRAM HOME PICTURES_DIR`, with HOME's installation file pointing glimmora at it, and the sample pictures
// of PICTURES_DIR at hand.
class FakeGoogleHome
{
public:
    // 0 once the server runs and the installation file is written; otherwise the exit status, with the
    // reason on standard error.
    int start(const QStringList& arguments);
    // HOME's installation file, pointing glimmora at the running server; false when it could not be written.
    bool writeInstallation() const;

    // The pictures matching `pattern` ("drive-*.png"), named without the part before the '*', spread over
    // `folders` in turn.
    void addDriveFiles(const QString& pattern, const QString& mimeType, const QStringList& folders);
    // The pictures matching `pattern` as picks, each with the id "pick-" and its file name.
    [[nodiscard]] QList<FakeMediaItem> picks(const QString& pattern, const QString& mimeType) const;

    // Writes `bytes` into the file at `path` below HOME, making its folders first.
    bool writeHomeFile(const QString& path, const QByteArray& bytes) const;

    FakeGoogleServer server;
    QDir home;
    QDir pictures;
};

} // namespace glimmora::fake
