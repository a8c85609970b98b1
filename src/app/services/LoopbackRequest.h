#pragma once

#include <QByteArray>
#include <QUrlQuery>

namespace glimmora {

// A request line and headers larger than this are not a browser's redirect.
inline constexpr qint64 kMaxLoopbackRequestBytes = qint64(64) * 1024;

// What the start of a request to the sign-in's loopback address asks for; the query is set for a GET of "/".
struct LoopbackRequest
{
    enum Kind { Incomplete, TooLarge, NotFound, Redirect } kind = Incomplete;
    QUrlQuery query;
};

// Reads the bytes received so far, at most kMaxLoopbackRequestBytes of them.
[[nodiscard]] LoopbackRequest readLoopbackRequest(const QByteArray& head);

} // namespace glimmora
