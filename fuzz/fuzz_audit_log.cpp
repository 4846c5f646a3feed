// Arbitrary bytes as a page of a community server's audit log: the page reader may only fail by
// throwing (when "entries" is no list); every entry it keeps is read from an object, and the
// cursor of the next page is never an empty text.
#include <cstdlib>
#include <exception>

#include "core/base/json.h"
#include "core/models/audit_log.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Json> reply = json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!reply)
        return 0;
    std::optional<AuditPage> page;
    try {
        page = AuditPage::fromJson(*reply);
    } catch (const std::exception &) {
        return 0;
    }
    const Json *entries = json::member(*reply, "entries");
    qsizetype objects = 0;
    if (entries && entries->is_array())
        for (const Json &e : *entries)
            objects += e.is_object() ? 1 : 0;
    if (page->entries().size() != objects)
        std::abort();
    if (page->nextBefore() && page->nextBefore()->isEmpty())
        std::abort();
    for (const AuditEntry &e : page->entries()) {
        (void)e.createdAt().isValid();
        if (!e.details().is_object())
            std::abort();
    }
    return 0;
}
