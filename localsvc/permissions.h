/*
 * Each right is one bit of a qint64, so a set of rights is the OR of its bits and a single right
 * is tested with AND.
 */
#pragma once
// Permission bits of a community role or member (the program's permission model).
#include <QtGlobal>

namespace localsvc {

constexpr qint64 kViewChannel = 0x1;
constexpr qint64 kSendMessages = 0x2;
constexpr qint64 kManageMessages = 0x4;
constexpr qint64 kManageChannels = 0x8;
constexpr qint64 kManageRoles = 0x10;
constexpr qint64 kManageMembers = 0x20;
constexpr qint64 kAdministrator = 0x40;
constexpr qint64 kConnect = 0x80;
constexpr qint64 kSpeak = 0x100;
constexpr qint64 kMuteMembers = 0x200;
constexpr qint64 kDeafenMembers = 0x400;
constexpr qint64 kManageServer = 0x800;
constexpr qint64 kCreateInvite = 0x1000;
constexpr qint64 kAttachFiles = 0x2000;
constexpr qint64 kStream = 0x4000;
constexpr qint64 kManageEmojis = 0x10000;
constexpr qint64 kManageEmojiPolicy = 0x20000;
constexpr qint64 kTimeoutMembers = 0x40000;
constexpr qint64 kUseSoundboard = 0x80000;
constexpr qint64 kManageSoundboard = 0x100000;
constexpr qint64 kManagePets = 0x800000;
constexpr qint64 kFeedPetsFromWallet = 0x1000000;
constexpr qint64 kSummonPets = 0x2000000;
// Bits 0 to 25, which also covers 0x8000, 0x200000 and 0x400000, unnamed here. A right added above
// 0x2000000 falls outside this mask until it is widened.
constexpr qint64 kAll = 0x3FFFFFF;
// Comes to 0x3183: talking in voice is included, kStream is not.
constexpr qint64 kDefaultBits = kViewChannel | kSendMessages | kConnect | kSpeak | kCreateInvite | kAttachFiles;

} // namespace localsvc
