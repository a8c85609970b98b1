#pragma once

#include <optional>
#include <QString>

namespace glimmora {

// A file name made from names that come from Google (Drive names, picked file names, identifiers) that
// can never leave its folder: path separators and NUL become '_', and "." or ".." never stand alone.
[[nodiscard]] QString safeCacheFileName(QString name);

// The cache folder `name` inside the application's temporary directory, created with its parents.
// Fails with the reason when it cannot be made.
[[nodiscard]] std::optional<QString> cacheDirectory(const QString& name, QString* error);

// A cache file that exists with content; a zero-byte file counts as missing.
[[nodiscard]] bool isUsableCacheFile(const QString& path);

} // namespace glimmora
