// Arbitrary bytes through the JSON parser into the reader of a linked guild's structure: it must
// never crash, and what it accepts keeps every permission value within the 26 permission bits,
// every channel type "text" or "voice", and the matching rules answer within their contracts.
#include <cstdlib>

#include "core/base/json.h"
#include "core/services/discord_bridge/discord_structure.h"
#include "fuzz_support.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool onlyKeyCharacters(const QString &key)
{
    for (const QChar c : key) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Json> value = json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!value)
        return 0;
    const std::optional<discord::Structure> s = discord::Structure::read(*value);
    if (!s)
        return 0;
    QList<discord::ServerItem> items;
    std::optional<QString> everyone;
    for (const discord::Role &r : s->roles) {
        check((r.permissions & ~discord::kPermissionMask) == 0);
        if (r.everyone && !everyone)
            everyone = r.id;
    }
    for (const discord::Channel &c : s->channels) {
        check(c.isText() != c.isVoice());
        for (const discord::Overwrite &w : c.overwrites)
            check(((w.allow | w.deny) & ~discord::kPermissionMask) == 0);
        check(onlyKeyCharacters(discord::channelKey(c.name)));
        (void)c.isPrivateFor(everyone);
        items.append({c.id, c.name, c.type});
    }
    for (const discord::Channel &c : s->channels) {
        const std::optional<discord::ServerItem> match = discord::existingChannelFor(c, items);
        // A channel with a key always finds itself or an earlier one of its type and key.
        check(match.has_value() == !discord::channelKey(c.name).isEmpty());
        if (match)
            check(match->kind == c.type && discord::channelKey(match->name) == discord::channelKey(c.name));
    }
    check(s->importableRoles().size() +
              qsizetype(std::count_if(s->roles.begin(), s->roles.end(), [](const auto &r) { return r.everyone; })) ==
          s->roles.size());
    check(s->textChannels().size() <= s->channels.size());
    return 0;
}
