/*
 * Sorts the bytes received so far into incomplete, oversized, unwanted or redirect, keeping no
 * state between calls.
 */
#include "LoopbackRequest.h"

#include <QList>
#include <QUrl>

namespace glimmora {

LoopbackRequest readLoopbackRequest(const QByteArray& head)
{
    LoopbackRequest request;
    if (!head.contains("\r\n\r\n")) {
        request.kind = head.size() >= kMaxLoopbackRequestBytes ? LoopbackRequest::TooLarge
                                                               : LoopbackRequest::Incomplete;
        return request;
    }
    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    // value(1) gives an empty array when the line has no second part, so the number of parts can
    // be checked afterwards.
    const QUrl target(QString::fromLatin1(parts.value(1)), QUrl::StrictMode);
    if (parts.size() != 3 || parts[0] != "GET" || target.path() != u"/") {
        request.kind = LoopbackRequest::NotFound;
        return request;
    }
    request.kind = LoopbackRequest::Redirect;
    // Kept encoded so that an escaped %26 inside a value is not taken for a separator.
    request.query = QUrlQuery(target.query(QUrl::FullyEncoded));
    return request;
}

} // namespace glimmora
