// The preferences file: its JSON text, then every setting read from it as start-up does, and written back.
#include "FuzzSupport.h"
#include "platform/JsonPreferencesStore.h"
#include "services/CurationMapCodec.h"
#include "services/SettingsValues.h"

using namespace glimmora;

namespace {

// The values of one file, without the file.
class ParsedStore : public MemoryPreferencesStore
{
public:
    explicit ParsedStore(std::vector<std::pair<QString, PreferenceValue>> values)
    {
        m_values = std::move(values);
    }
};

} // namespace

GLIMMORA_FUZZ_INITIALISE

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    bool damaged = false;
    ParsedStore store(preferencesFromText(bytes, &damaged));
    const SettingsValues settings = readSettings(store);
    (void)writeSettings(store, settings);

    // The curation maps are JSON texts inside the file; read the input as one of them too.
    if (const auto ratings = ratingsFromText(bytes))
        (void)mapToText(*ratings);
    if (const auto bans = bansFromText(bytes))
        (void)mapToText(*bans);
    if (const auto overrides = overridesFromText(bytes))
        (void)mapToText(*overrides);
    return 0;
}
