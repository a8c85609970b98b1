// The credential file, and the token endpoint's answers that fill it.
#include "FuzzSupport.h"
#include "services/AccountCodec.h"

using namespace glimmora;

GLIMMORA_FUZZ_INITIALISE

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    QString error;
    if (const auto credentials = credentialsFromText(QString::fromUtf8(bytes), &error))
        (void)formatIsoDateTime(credentials->expiry);

    // The same bytes are tried as the body of a 200 and of a 400 answer, so one input reaches the
    // grant parsing under a success status and under an error status.
    for (const int status : {200, 400}) {
        HttpResponse response;
        response.status = status;
        response.body = bytes;
        (void)tokenGrantFromAnswer(response);
    }
    return 0;
}
