// The browser's redirect to the loopback receiver, as far as a request's head reaches.
#include "FuzzSupport.h"
#include "services/LoopbackRequest.h"

using namespace glimmora;

GLIMMORA_FUZZ_INITIALISE

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The receiver never looks past this many bytes.
    const QByteArray head = fuzz::bytesOf(data, size).left(kMaxLoopbackRequestBytes);
    const LoopbackRequest request = readLoopbackRequest(head);
    if (request.kind != LoopbackRequest::Redirect)
        return 0;
    // What the receiver and the sign-in read from the redirect.
    for (const char* key : {"state", "code", "error"}) {
        (void)request.query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
        (void)request.query.hasQueryItem(QString::fromLatin1(key));
    }
    return 0;
}
