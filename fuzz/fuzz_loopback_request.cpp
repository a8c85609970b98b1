// The browser's redirect to the loopback receiver, as far as a request's head reaches.
#include "FuzzSupport.h"
#include "services/LoopbackReceiver.h"

using namespace glimmora;

GLIMMORA_FUZZ_INITIALISE

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The receiver never looks past this many bytes.
    const QByteArray head = fuzz::bytesOf(data, size).left(LoopbackReceiver::kMaxRequestBytes);
    const LoopbackReceiver::Request request = LoopbackReceiver::readRequest(head);
    if (request.kind != LoopbackReceiver::Request::Redirect)
        return 0;
    // What the receiver and the sign-in read from the redirect.
    for (const char* key : {"state", "code", "error"}) {
        (void)request.query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
        (void)request.query.hasQueryItem(QString::fromLatin1(key));
    }
    return 0;
}
