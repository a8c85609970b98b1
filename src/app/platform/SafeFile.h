#pragma once

#include <memory>
#include <optional>
#include <QByteArray>
#include <QFile>
#include <QString>

namespace glimmora {

// The most a settings or credential file may hold; anything bigger is not ours.
inline constexpr qint64 kSmallFileCap = qint64(64) * 1024 * 1024;

// The bytes of a regular file, up to cap. Opened without blocking, so a FIFO or a device put in the
// file's place answers at once instead of hanging the caller. None on any failure, with the reason.
[[nodiscard]] std::optional<QByteArray> readRegularFile(
    const QString& path, qint64 cap, QString* error = nullptr);

// The same file open for reading, for a reader that streams it (a large picture) instead of holding a copy.
// Nothing blocks on a FIFO or device: those are refused. The size may still change while it is read.
[[nodiscard]] std::unique_ptr<QFile> openRegularFile(
    const QString& path, qint64 cap, QString* error = nullptr);

// Replaces path with bytes as a whole, readable by the owner only. The old file stays untouched unless
// every byte reached the disk; false and the system's reason otherwise. Through a link to a regular file the
// target is replaced and the link stays; a link to anything else is refused and nothing is replaced.
[[nodiscard]] bool writeFileAtomically(
    const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Creates the folder and any missing parents, each owner-only whatever the umask.
[[nodiscard]] bool makeOwnerOnlyFolder(const QString& path);

} // namespace glimmora
