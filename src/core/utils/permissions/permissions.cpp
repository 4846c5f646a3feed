/*
 * Answers permission questions from one constant table that ties each bit to its translation key,
 * English texts and group. The two catalogues are built from that table once, and names and keys
 * are looked up in it by exact bit. A member's effective bits and mention patterns don't use the
 * table: they are computed from the member and role models on every call. A new permission needs a
 * constant, a place in kAll, a table row and an entry in the catalogue order.
 */
#include "core/utils/permissions/permissions.h"

#include <bit>

#include "core/l10n/translations.h"
#include "core/models/member.h"

namespace permissions {
namespace {

// Holds plain pointers to string literals so that the table can be constexpr; QString copies are
// made only when an entry or key is asked for.
struct BitRow
{
    qint64 bit;
    const char *key;
    const char *label;
    const char *description;
    const char *group;
};

// Every bit with its translation key and its row of the server catalogue.
constexpr BitRow kBits[] = {
    {kViewChannel, "perm_view_channel", "View channels", "View text and voice channels", "Text"},
    {kSendMessages, "perm_send_messages", "Send messages", "Send messages in text channels", "Text"},
    {kManageMessages, "perm_manage_messages", "Manage messages", "Delete messages from other members", "Text"},
    {kManageChannels, "perm_manage_channels", "Manage channels", "Create, edit, and delete channels and categories",
     "General"},
    {kManageRoles, "perm_manage_roles", "Manage roles", "Create, edit, and delete roles; assign roles to members",
     "General"},
    {kManageMembers, "perm_manage_members", "Manage members", "Kick and ban members, change nicknames", "General"},
    {kAdministrator, "perm_administrator", "Administrator", "Full access, bypasses all permission checks", "General"},
    {kConnect, "perm_connect", "Connect", "Join voice channels", "Voice"},
    {kSpeak, "perm_speak", "Speak", "Speak in voice channels", "Voice"},
    {kMuteMembers, "perm_mute_members", "Mute members", "Server-mute members in voice channels", "Voice"},
    {kDeafenMembers, "perm_deafen_members", "Deafen members", "Server-deafen members in voice channels", "Voice"},
    {kManageServer, "perm_manage_server", "Manage server", "Edit server name, description, and settings", "General"},
    {kCreateInvite, "perm_create_invite", "Create invite", "Create invite links to the server", "General"},
    {kAttachFiles, "perm_attach_files", "Attach files", "Upload files and images in messages", "Text"},
    {kStream, "perm_stream", "Stream", "Share screen in voice channels", "Voice"},
    {kUseCamera, "perm_use_camera", "Use camera", "Use camera in voice channels", "Voice"},
    {kManageEmojis, "perm_manage_emojis", "Manage emojis", "Upload and delete server emojis", "General"},
    {kManageEmojiPolicy, "perm_manage_emoji_policy", "Manage emoji policy",
     "Toggle server-wide emoji policies (allow personal / external emojis)", "General"},
    {kTimeoutMembers, "perm_timeout_members", "Timeout members",
     "Temporarily stop a member posting or reacting, without removing them", "General"},
    {kUseSoundboard, "perm_use_soundboard", "Use soundboard", "Play soundboard sounds in voice channels", "Voice"},
    {kManageSoundboard, "perm_manage_soundboard", "Manage soundboard",
     "Add, rename and delete soundboard sounds, hide built-in ones, and block members from the soundboard", "Voice"},
    {kPostAsOthers, "perm_post_as_others", "Post as others",
     "Post messages under another name and picture, as a bridge to Discord does", "Text"},
    {kAddSoundboard, "perm_add_soundboard", "Add soundboard sounds", "Add sounds to the soundboard with Upload or Clip",
     "Voice"},
    {kPetManage, "pet_perm_manage", "Manage pets", "Coat, personality, the pet settings, visits", "Pets"},
    {kPetFeed, "pet_perm_feed", "Feed pets", "Buy food with the server's Sparks", "Pets"},
    {kPetSummon, "pet_perm_summon", "Summon pets", "Call the pet to a channel or a voice room", "Pets"},
};

// Linear search by equality, not by mask: 0x1 finds its row, while 0, a combination such as 0x3 or
// an undefined bit gives null.
const BitRow *rowOf(qint64 bit)
{
    for (const BitRow &row : kBits)
        if (row.bit == bit)
            return &row;
    return nullptr;
}

// The bit must have a row in kBits, because the pointer is used without a check; every bit in the
// order list of permissionCatalogue() has one.
PermissionInfo serverInfo(qint64 bit)
{
    const BitRow *row = rowOf(bit);
    return {row->bit, QString::fromUtf8(row->label), QString::fromUtf8(row->description),
            QString::fromLatin1(row->group)};
}

// Takes only the label from the table, under the same precondition as serverInfo(). The group is
// the caller's, so kManageChannels can sit under "Text" for a channel although its table row says
// "General".
PermissionInfo channelInfo(qint64 bit, const char *description, const char *group)
{
    return {bit, QString::fromUtf8(rowOf(bit)->label), QString::fromUtf8(description), QString::fromLatin1(group)};
}

} // namespace

const std::vector<PermissionInfo> &permissionCatalogue()
{
    // A function-local static is initialised once, on the first call, even when threads race for
    // it, so the returned reference stays valid and later calls cost nothing.
    static const std::vector<PermissionInfo> catalogue = [] {
        // The display order is kept apart from the table, which runs in bit order: kAdministrator
        // is the seventh row but comes first here. A bit left out of this list would also vanish
        // from permissionNames() and botdocs::grantedList(), since both walk the catalogue.
        constexpr qint64 order[] = {// General
                                    kAdministrator, kManageServer, kManageChannels, kManageRoles, kManageMembers,
                                    kTimeoutMembers, kCreateInvite, kManageEmojis, kManageEmojiPolicy,
                                    // Text
                                    kViewChannel, kSendMessages, kManageMessages, kAttachFiles, kPostAsOthers,
                                    // Voice
                                    kConnect, kSpeak, kStream, kUseCamera, kMuteMembers, kDeafenMembers, kUseSoundboard,
                                    kAddSoundboard, kManageSoundboard,
                                    // Pets
                                    kPetManage, kPetFeed, kPetSummon};
        std::vector<PermissionInfo> entries;
        for (qint64 bit : order)
            entries.push_back(serverInfo(bit));
        return entries;
    }();
    return catalogue;
}

const std::vector<PermissionInfo> &channelPermissionCatalogue()
{
    static const std::vector<PermissionInfo> catalogue = {
        channelInfo(kViewChannel, "View this channel", "Text"),
        channelInfo(kSendMessages, "Send messages in this channel", "Text"),
        channelInfo(kManageMessages, "Delete messages from other members", "Text"),
        channelInfo(kManageChannels, "Edit this channel", "Text"),
        channelInfo(kAttachFiles, "Upload files and images in this channel", "Text"),
        channelInfo(kConnect, "Join this voice channel", "Voice"),
        channelInfo(kSpeak, "Speak in this voice channel", "Voice"),
        channelInfo(kStream, "Share screen in this voice channel", "Voice"),
        channelInfo(kUseCamera, "Use camera in this voice channel", "Voice"),
        channelInfo(kMuteMembers, "Mute members in this voice channel", "Voice"),
        channelInfo(kDeafenMembers, "Deafen members in this voice channel", "Voice"),
        channelInfo(kUseSoundboard, "Play soundboard sounds in this voice channel", "Voice"),
    };
    return catalogue;
}

std::optional<QString> permissionKey(qint64 bit)
{
    if (const BitRow *row = rowOf(bit))
        return QString::fromLatin1(row->key);
    return std::nullopt;
}

// Works by OR, so roles can only add bits and their order doesn't matter. Default role 0x3 plus
// own role 0x4 gives 0x7; with an own role of 0x40 the union 0x43 becomes 0x3FFFFFF.
qint64 effectiveMemberPermissions(bool isOwner, const Member *member, const QList<Role> &serverRoles)
{
    // Tested before the null check, so an owner has full rights even when no member record is at
    // hand.
    if (isOwner)
        return kAll;
    if (!member)
        return 0;
    qint64 bits = 0;
    // The list also holds roles this member may not have, so without the isDefault() test everyone
    // would gain the bits of every role on the server.
    for (const Role &role : serverRoles)
        if (role.isDefault())
            bits |= role.permissions();
    for (const Role &role : member->roles())
        bits |= role.permissions();
    // The administrator bit is expanded here so that callers can test a single bit without a
    // special case for administrators.
    return (bits & kAdministrator) ? kAll : bits;
}

QStringList buildMentionPatterns(const Member *member, const QString &username)
{
    QStringList patterns;
    const auto add = [&patterns](const QString &text) {
        if (text.isEmpty())
            return;
        // Lower-cased before the duplicate test, so a nickname "Ann" and a username "ann" yield
        // one pattern.
        const QString lower = text.toLower();
        if (!patterns.contains(lower))
            patterns << lower;
    };
    // Without a member only the username can be added; without a nickname the list starts with the
    // username.
    if (member && member->nickname())
        add(*member->nickname());
    add(username);
    if (member)
        for (const Role &role : member->roles())
            add(role.name());
    return patterns;
}

QString permissionName(qint64 bit)
{
    if (const auto key = permissionKey(bit))
        return i18n::tr(*key);
    // The bit length of the value minus one (of a negative value, the length without its sign).
    const int position = int(std::bit_width(quint64(bit < 0 ? ~bit : bit))) - 1;
    // Reached only when the value has no row. A combined mask 0x3 has bit length 2 and gives "#1";
    // -8 is inverted to 7, has length 3 and gives "#2".
    return QLatin1Char('#') + QString::number(position);
}

// Bits outside the catalogue are dropped silently. Mask 0x41 lists the administrator name before
// the view-channel name, because catalogue order decides and not bit value.
QStringList permissionNames(qint64 mask)
{
    QStringList names;
    for (const PermissionInfo &info : permissionCatalogue())
        if (mask & info.bit)
            names << permissionName(info.bit);
    return names;
}

// Recognises pet entries by the group text, so the literal must stay equal to the group in the pet
// rows of kBits; otherwise they would be offered in offgrid mode too.
bool permissionOffered(const PermissionInfo &info, AppMode mode)
{
    return !(info.group == QLatin1String("Pets") && mode == AppMode::offgrid);
}

} // namespace permissions
