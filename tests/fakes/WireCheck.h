#pragma once

#include "FakeGoogleServer.h"

namespace glimmora::fake {

// Checks every Drive and Picker API request among `requests` against Google's discovery documents with
// wire/check_request.py. Empty when all pass; otherwise the checker's report.
[[nodiscard]] QString checkAgainstDiscovery(const QList<RecordedRequest>& requests, quint16 port);

} // namespace glimmora::fake
