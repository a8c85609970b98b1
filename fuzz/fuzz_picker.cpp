// The Photos Picker's session answers (created and polled) and its media items pages.
#include "FuzzSupport.h"
#include "services/AccountCodec.h"
#include "services/PickerCodec.h"

#include <QUrl>

using namespace glimmora;

GLIMMORA_FUZZ_INITIALISE

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    for (const int status : {200, 400}) {
        HttpResponse response;
        response.status = status;
        response.body = bytes;
        const auto answer = pickerSessionAnswer(response, QStringLiteral("Error getting session"));
        if (answer && answer.value())
            (void)pickerSessionStatus(*answer.value());
    }

    if (const auto page = pickedPageFromJson(bytes)) {
        for (const PhotoMediaItem& item : page->items) {
            // What a download makes of an item: its file name and its address.
            (void)pickedPhotoFileName(item);
            if (item.baseUrl)
                (void)QUrl(*item.baseUrl + QStringLiteral("=w2560-h1440"), QUrl::StrictMode).isValid();
        }
    }
    return 0;
}
