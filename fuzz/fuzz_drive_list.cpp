// Drive's files list answers, its file resources and its error answers.
#include "FuzzSupport.h"
#include "services/AccountCodec.h"
#include "services/DriveListCodec.h"

using namespace glimmora;

GLIMMORA_FUZZ_INITIALISE

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    (void)driveFileListFromJson(bytes);
    (void)driveFileFromJson(parseJson(bytes));

    HttpResponse refused;
    refused.status = 403;
    refused.body = bytes;
    (void)driveErrorText(refused);
    return 0;
}
