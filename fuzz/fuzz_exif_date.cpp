// The first bytes of a picture file, as the slide preparation reads them for the day it was taken.
#include "FuzzSupport.h"
#include "models/PictureDate.h"

using namespace glimmora;

GLIMMORA_FUZZ_INITIALISE

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    if (const auto date = exifDateTaken(bytes); date && !date->isValid())
        std::abort();
    return 0;
}
