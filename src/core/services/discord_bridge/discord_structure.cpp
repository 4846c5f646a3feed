/*
 * Turns the bridge's JSON replies into plain values and answers questions about them.
 * Structure::read and LinkStatus::read fill a local result through helpers that each look up one
 * key and throw WrongType on a value of the wrong kind; the catch at the end turns that into
 * nullopt, so a caller gets a complete result or none. BridgeInfo::read makes its checks itself,
 * without throwing. The searches on a finished Structure walk its lists in reply order and stop at
 * the first match.
 */
#include "discord_structure.h"

#include "core/models/record_rules.h"

namespace discord {
namespace {

// A reply with a value of the wrong type; caught by each reader, which then refuses the reply.
struct WrongType
{
};

// A scalar in its text form; missing or null gives "". Arrays and objects are refused.
QString textAt(const Json &object, std::string_view key)
{
    const Json *v = rules::value(object, key);
    if (!v)
        return {};
    if (v->is_array() || v->is_object())
        throw WrongType{};
    return rules::plainText(*v);
}

// Keeps "not given" apart from "empty": a missing or null key gives nullopt, while "" in the reply
// gives an optional that holds "". The check of the kind is left to textAt, so an array or object
// throws here too.
std::optional<QString> optionalTextAt(const Json &object, std::string_view key)
{
    const Json *v = rules::value(object, key);
    if (!v)
        return std::nullopt;
    return textAt(object, key);
}

// A number cut toward zero; missing or null gives 0; any other kind is refused.
qint64 numberAt(const Json &object, std::string_view key)
{
    const Json *v = rules::value(object, key);
    if (!v)
        return 0;
    const std::optional<qint64> n = rules::numberValue(*v);
    if (!n)
        throw WrongType{};
    return *n;
}

// Bits above the mask are dropped without an error: 0x4000001 becomes 0x1. A missing value gives
// 0, so no permission at all.
qint64 permissionsAt(const Json &object, std::string_view key)
{
    return numberAt(object, key) & kPermissionMask;
}

// A flag: true or false; missing or null gives false; any other kind is refused.
bool flagAt(const Json &object, std::string_view key)
{
    const Json *v = rules::value(object, key);
    if (!v)
        return false;
    if (!v->is_boolean())
        throw WrongType{};
    return v->get<bool>();
}

// The elements of a list; missing or null gives none; anything but an array is refused.
const Json *listAt(const Json &object, std::string_view key)
{
    const Json *v = rules::value(object, key);
    if (v && !v->is_array())
        throw WrongType{};
    return v;
}

// Elements that are not objects are passed over, but a WrongType thrown by fn inside an element is
// not caught here: one bad field in one element refuses the whole reply.
template <typename Fn> void forEachObject(const Json &object, std::string_view key, Fn fn)
{
    const Json *list = listAt(object, key);
    if (!list)
        return;
    for (const Json &element : *list) {
        if (element.is_object())
            fn(element);
    }
}

Channel readChannel(const Json &o)
{
    Channel c;
    c.id = textAt(o, "id");
    c.name = textAt(o, "name");
    // Every type but "voice", a missing one included, becomes "text". So a channel read here is
    // exactly one of isText and isVoice.
    c.type = textAt(o, "type") == QLatin1String("voice") ? QStringLiteral("voice") : QStringLiteral("text");
    c.parentId = optionalTextAt(o, "parent_id");
    forEachObject(o, "overwrites", [&](const Json &w) {
        // The values are placed by position, in the field order of Overwrite. Swapping allow and
        // deny would still compile.
        c.overwrites.append({textAt(w, "role"), permissionsAt(w, "allow"), permissionsAt(w, "deny")});
    });
    return c;
}

} // namespace

// Only the overwrite of the everyone role counts; a channel hidden from some other role is not
// private by this test. A deny of 0x5 contains the view bit 0x1 and gives true, a deny of 0x4
// gives false.
bool Channel::isPrivateFor(const std::optional<QString> &everyoneRoleId) const
{
    if (!everyoneRoleId)
        return false;
    for (const Overwrite &w : overwrites) {
        if (w.role == *everyoneRoleId && (w.deny & kViewChannel))
            return true;
    }
    return false;
}

std::optional<Structure> Structure::read(const Json &reply)
{
    if (!reply.is_object())
        return std::nullopt;
    try {
        Structure s;
        s.guildName = textAt(reply, "guild_name");
        forEachObject(reply, "roles", [&](const Json &o) {
            s.roles.append({textAt(o, "id"), textAt(o, "name"), textAt(o, "color"), numberAt(o, "position"),
                            permissionsAt(o, "permissions"), rules::flag(o, "everyone")});
        });
        forEachObject(reply, "categories", [&](const Json &o) {
            s.categories.append({textAt(o, "id"), textAt(o, "name")});
        });
        forEachObject(reply, "channels", [&](const Json &o) { s.channels.append(readChannel(o)); });
        if (const Json *skipped = listAt(reply, "skipped")) {
            for (const Json &name : *skipped) {
                // The names are plain values, which forEachObject would pass over, so the list is
                // walked directly. A null or nested element is left out and does not refuse the
                // reply.
                if (!name.is_array() && !name.is_object() && !name.is_null())
                    s.skipped.append(rules::plainText(name));
            }
        }
        forEachObject(reply, "pairs", [&](const Json &o) {
            // A pair without a Discord id is dropped. One without a channel here is kept with "",
            // which pairOf later returns as a value, not as nullopt.
            if (rules::value(o, "discord"))
                s.pairs.append({textAt(o, "discord"), textAt(o, "vebrin")});
        });
        s.welcomeMessage = textAt(reply, "welcome_message");
        s.systemChannelId = optionalTextAt(reply, "system_channel_id");
        return s;
    } catch (const WrongType &) {
        return std::nullopt;
    }
}

QList<Channel> Structure::textChannels() const
{
    QList<Channel> out;
    for (const Channel &c : channels) {
        if (c.isText())
            out.append(c);
    }
    return out;
}

// Leaves out the everyone role and keeps the reply's order; position is not used for sorting.
QList<Role> Structure::importableRoles() const
{
    QList<Role> out;
    for (const Role &r : roles) {
        if (!r.everyone)
            out.append(r);
    }
    return out;
}

// The pointer leads into this object's own list. It must not be used after `channels` changes or
// the Structure is gone. An unknown id gives nullptr.
const Channel *Structure::channel(const QString &id) const
{
    for (const Channel &c : channels) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

// Callers have to tell "" from nullopt: "" means that the pair exists but names no channel here.
std::optional<QString> Structure::pairOf(const QString &discordId) const
{
    for (const auto &[discordChannel, here] : pairs) {
        if (discordChannel == discordId)
            return here;
    }
    return std::nullopt;
}

// Expects a real id, because "" equals the local side of a pair that names no channel.
std::optional<QString> Structure::discordPartnerOf(const QString &channelId) const
{
    for (const auto &[discordChannel, here] : pairs) {
        if (here == channelId)
            return discordChannel;
    }
    return std::nullopt;
}

std::optional<LinkStatus> LinkStatus::read(const Json &reply)
{
    if (!reply.is_object())
        return std::nullopt;
    try {
        LinkStatus s;
        s.linked = flagAt(reply, "linked");
        // textAt would also take a number or a flag as text. This check comes first so that only a
        // string, null or a missing name passes.
        const Json *name = rules::value(reply, "guild_name");
        if (name && !name->is_string())
            throw WrongType{};
        s.guildName = textAt(reply, "guild_name");
        forEachObject(reply, "pairs", [&](const Json &o) {
            // The order is the reverse of Structure::pairs: the id here comes first and is the
            // part a pair must have.
            if (rules::value(o, "vebrin"))
                s.pairs.append({textAt(o, "vebrin"), textAt(o, "discord_name")});
        });
        return s;
    } catch (const WrongType &) {
        return std::nullopt;
    }
}

std::optional<BridgeInfo> BridgeInfo::read(const Json &reply)
{
    if (!reply.is_object() || !rules::flag(reply, "linkable"))
        return std::nullopt;
    const Json *botId = json::member(reply, "bot_id");
    if (!botId || !botId->is_string())
        return std::nullopt;
    BridgeInfo info;
    info.botId = *json::text(*botId);
    // A missing or null value leaves the optional empty, so it can be told from a given 0.
    if (const Json *p = rules::value(reply, "permissions")) {
        const std::optional<qint64> n = rules::numberValue(*p);
        if (!n)
            return std::nullopt;
        info.permissions = *n & kPermissionMask;
    }
    return info;
}

// Lower-casing comes first because the loop keeps only small letters. "General-Chat 2" gives
// "generalchat2", "Café" gives "caf", and a name with no such letter or digit gives "".
QString channelKey(const QString &name)
{
    QString out;
    for (const QChar ch : name.toLower()) {
        const char16_t u = ch.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
            out.append(ch);
    }
    return out;
}

std::optional<ServerItem> existingChannelFor(const Channel &channel, const QList<ServerItem> &items)
{
    const QString key = channelKey(channel.name);
    if (key.isEmpty())
        return std::nullopt;
    for (const ServerItem &item : items) {
        // The kind is compared as well, so a voice channel "general" does not take a text channel
        // of that name.
        if (item.kind == channel.type && channelKey(item.name) == key)
            return item;
    }
    return std::nullopt;
}

QString separateChannelName(const QString &name)
{
    return name + QStringLiteral("-discord");
}

} // namespace discord
