// The stored list of saved self-hosted servers, as the preferences hold it (a text, or the array
// itself): read entry by entry, every bookmark read writes back to the same bookmark, and the
// list comes out in position order.
#include "core/base/json.h"
#include "core/services/offgrid_server_store.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    Json stored;
    if (data[0] & 1) {
        const auto parsed = json::parse(bytes);
        if (!parsed)
            return 0;
        stored = *parsed;
    } else {
        stored = QString::fromUtf8(bytes);
    }
    const auto decoded = OffgridServerStore::decode(stored);
    for (qsizetype i = 0; i < decoded.bookmarks.size(); ++i) {
        const OffgridBookmark &b = decoded.bookmarks[i];
        if (b.url.isEmpty() || (i > 0 && decoded.bookmarks[i - 1].position > b.position))
            __builtin_trap();
        const auto again = OffgridBookmark::fromJson(b.toJson());
        if (!again || !(*again == b))
            __builtin_trap();
        (void)b.displayHost();
    }
    return 0;
}
