#pragma once

#include <optional>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QTimeZone>

namespace glimmora {

// The day a picture was taken, as its camera recorded it: EXIF's DateTimeOriginal, else DateTime, from the
// first bytes of a JPEG (or a TIFF). The camera's wall time counts, so a time zone offset beside it does not
// move the day. Nothing when the picture holds no such date or its EXIF block is damaged.
[[nodiscard]] std::optional<QDate> exifDateTaken(QByteArrayView head);

// The day of a Photos pick's `createTime` (RFC 3339, usually UTC) in the viewer's time zone.
[[nodiscard]] std::optional<QDate> dateOfCreateTime(const QString& createTime, const QTimeZone& zone);

// "2019. augusztus 3., szombat".
[[nodiscard]] QString hungarianDateText(QDate date);

} // namespace glimmora
