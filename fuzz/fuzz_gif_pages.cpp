// The GIF readers on arbitrary JSON: a search or trending page, the favourites' list and each
// item read back from what it writes, and the provider link test on every URL found.
#include "core/base/json.h"
#include "core/services/media/gif_service.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto answer = json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!answer)
        return 0;
    const GifResults page = GiphyService::parseProxyData(*answer);
    for (const GifItem &item : page.items) {
        if (item.url.isEmpty() || item.previewUrl.isEmpty())
            __builtin_trap();
        const GifItem again = GifItem::fromJson(item.toJson());
        if (!(again == item) || again.previewUrl != item.previewUrl || again.width != item.width ||
            again.height != item.height)
            __builtin_trap();
        isProviderGifUrl(item.url);
    }
    if (gifs::itemsOf(*answer).size() != page.items.size())
        __builtin_trap();
    return 0;
}
