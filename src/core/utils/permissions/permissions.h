#pragma once
// The permission bits of community servers: their values, names and the catalogues that editors
// list, the administrator rule and a member's effective bits. A role carries a 64-bit integer of
// which the low 26 bits are permissions; a member holds the union of its roles' bits.
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "core/models/role.h"
#include "core/services/app_mode.h"

class Member;

namespace permissions {

inline constexpr qint64 kViewChannel = 0x1;
inline constexpr qint64 kSendMessages = 0x2;
inline constexpr qint64 kManageMessages = 0x4;
inline constexpr qint64 kManageChannels = 0x8;
inline constexpr qint64 kManageRoles = 0x10;
inline constexpr qint64 kManageMembers = 0x20;
inline constexpr qint64 kAdministrator = 0x40;
inline constexpr qint64 kConnect = 0x80;
inline constexpr qint64 kSpeak = 0x100;
inline constexpr qint64 kMuteMembers = 0x200;
inline constexpr qint64 kDeafenMembers = 0x400;
inline constexpr qint64 kManageServer = 0x800;
inline constexpr qint64 kCreateInvite = 0x1000;
inline constexpr qint64 kAttachFiles = 0x2000;
inline constexpr qint64 kStream = 0x4000;
inline constexpr qint64 kUseCamera = 0x8000;
inline constexpr qint64 kManageEmojis = 0x10000;
inline constexpr qint64 kManageEmojiPolicy = 0x20000;
inline constexpr qint64 kTimeoutMembers = 0x40000;
inline constexpr qint64 kUseSoundboard = 0x80000;
inline constexpr qint64 kManageSoundboard = 0x100000;
inline constexpr qint64 kPostAsOthers = 0x200000;
inline constexpr qint64 kAddSoundboard = 0x400000;
inline constexpr qint64 kPetManage = 0x800000;
inline constexpr qint64 kPetFeed = 0x1000000;
inline constexpr qint64 kPetSummon = 0x2000000;
// Every defined bit; no higher bit exists.
inline constexpr qint64 kAll = 0x3FFFFFF;

// One entry of a catalogue. Labels and descriptions are the catalogue's English texts; screens
// that show a translated name use permissionName(bit).
struct PermissionInfo
{
    qint64 bit = 0;
    QString label;
    QString description;
    QString group; // "General", "Text", "Voice" or "Pets"
    friend bool operator==(const PermissionInfo &, const PermissionInfo &) = default;
};

// The server catalogue (26 entries) in the order editors list it: General, Text, Voice, Pets.
const std::vector<PermissionInfo> &permissionCatalogue();
// The catalogue of one channel's overrides (12 entries), descriptions worded for one channel.
const std::vector<PermissionInfo> &channelPermissionCatalogue();

// The translation key of a defined bit ("perm_view_channel", ...), else none.
std::optional<QString> permissionKey(qint64 bit);

// The owner holds every bit; no member holds none; otherwise the union of the bits of the server's
// default roles (`serverRoles`, the server's role list: a member record does not carry the role
// every member has) and of the member's own roles, where the administrator bit stands for every bit.
qint64 effectiveMemberPermissions(bool isOwner, const Member *member, const QList<Role> &serverRoles);

// The lower-cased texts by which the user is mentioned in a server, in this order and without
// repeats: the nickname, the username, the names of the member's roles (empty ones left out).
QStringList buildMentionPatterns(const Member *member, const QString &username);

// The translated name of a defined bit; for any other value "#" and its highest bit position
// (0x4000000 gives "#26", 0 gives "#-1").
QString permissionName(qint64 bit);
// permissionName of every catalogue entry whose bit is in `mask`, in catalogue order.
QStringList permissionNames(qint64 mask);
// Whether editors offer an entry in `mode`: pet permissions are hidden in offgrid mode.
bool permissionOffered(const PermissionInfo &info, AppMode mode);

} // namespace permissions
