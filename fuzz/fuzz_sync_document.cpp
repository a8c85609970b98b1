// The sync document another machine left on Drive: read, merged with itself, and written again. What is
// read must survive writing and reading unchanged.
#include "FuzzSupport.h"
#include "services/SyncDocument.h"

using namespace glimmora;

GLIMMORA_FUZZ_INITIALISE

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto document = syncDocumentFromText(fuzz::bytesOf(data, size));
    if (!document)
        return 0;
    const auto again = syncDocumentFromText(syncDocumentText(*document));
    if (!again || !sameContent(again->parts, document->parts))
        std::abort();
    (void)mergeSharedParts(SharedParts(), document->parts, document->stamp, again->parts, document->stamp);
    return 0;
}
