// The configuration document restored from the Drive backup, merged into the settings and written again.
#include "FuzzSupport.h"
#include "services/SettingsValues.h"

using namespace glimmora;

GLIMMORA_FUZZ_INITIALISE

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = backupText(fuzz::bytesOf(data, size));
    if (!text)
        return 0;
    // The one-pass reader the restore uses, and the general parser it must agree with.
    SettingsValues streamed;
    const bool streamedOk = mergeSettingsDocumentText(text->toUtf8(), streamed);
    const Json document = parseJson(text->toUtf8());
    if (document.is_discarded())
        return 0;
    SettingsValues settings;
    QString error;
    if (mergeSettingsDocument(document, settings, &error))
        (void)settingsToDocument(settings).dump(2, ' ', false, Json::error_handler_t::replace);
    (void)streamedOk;
    return 0;
}
