#pragma once
// A member's look on one community server (nickname, member avatar, bot flags), kept by the
// member-overlay cache.
#include <QString>

#include <optional>

struct CommunityMemberOverlay
{
    std::optional<QString> nickname;
    std::optional<QString> avatarUrl; // may be a relative attachment path
    bool isBot = false;
    bool botOnline = false; // false when built from a member list

    friend bool operator==(const CommunityMemberOverlay &, const CommunityMemberOverlay &) = default;
};
