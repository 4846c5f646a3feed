// Arbitrary bytes as the keys endpoints' replies: identity records, look-up lists, devices, the
// backup record and a conversation's key rows are read tolerantly (nothing throws), and a key row
// writes back to itself.
#include <cstdlib>

#include "core/base/json.h"
#include "core/services/keys_api.h"
#include "fuzz_e2ee_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<Json> value = json::parse(bytes);
    if (!value)
        return 0;
    (void)IdentityKeyRecord::fromJson(*value);
    (void)DeviceRecord::fromJson(*value);
    (void)IdentityBackupRecord::fromJson(*value);
    const ConversationKeys rows = ConversationKeys::fromJson(*value);
    for (const MyConversationKey &row : rows.mine)
        if (MyConversationKey::fromJson(row.toJson()) != row)
            std::abort();
    if (value->is_object())
        for (const char *list : {"keys", "devices", "mine"})
            if (const auto it = value->find(list); it != value->end() && it->is_array())
                for (const Json &element : *it)
                    (void)IdentityKeyRecord::fromJson(element);
    return 0;
}
