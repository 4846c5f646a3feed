#pragma once
// The small pieces the voice room and the home window share, as plain values: the tone of the
// rail's voice badge, the count badge of the voice chat's switch and button, the connection
// quality bars, the pointer rules around a member's avatar, and the names and pictures of bots
// that join a voice room.
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

#include "core/voice/voice_state.h"

class Member;

namespace voice_view {

enum class VoiceRailBadgeTone { moderator, self, live };
// "VoiceRailBadgeTone." and the value's name.
QString railToneText(VoiceRailBadgeTone tone);

// The count badge of the chat switch and button: none while the chat shows or nothing is unread;
// the mentions (marked) when there are any, else the unread count.
struct CountBadge
{
    int count = 0;
    bool mentions = false;
    friend bool operator==(const CountBadge &, const CountBadge &) = default;
};
std::optional<CountBadge> countBadge(bool chatShown, int unread, int mentions);
// The count in decimal up to 99, "99+" from 100.
QString countText(int count);

// The signal bars of a connection quality: how many are lit and in which colour; lost adds a
// cross; unknown draws nothing.
struct QualityBars
{
    enum class Colour { green, amber, red, secondary };
    bool drawn = false;
    int lit = 0;
    Colour colour = Colour::secondary;
    bool cross = false;
    friend bool operator==(const QualityBars &, const QualityBars &) = default;
};
QualityBars qualityBars(voice::ConnectionQuality quality);
// Bar `i` (0..2) of a badge `size` wide and high: a fifth of the size wide with a twentieth on each
// side, 0.4 + 0.3 i of the size high, standing on the bottom edge.
QRectF qualityBar(int i, double size);

// The pointer around a member's avatar: a tap watches the member's share when that is offered,
// else (on a narrow window) opens the menu; a secondary click or a long press opens the menu.
struct MemberGestures
{
    enum class Tap { none, watch, menu };
    Tap tap = Tap::none;
    bool menuOnSecondary = false;
    bool watchTooltip = false;
    bool clickCursor = false;
    // Without any action the avatar is left as it is.
    bool wrapped = false;
    friend bool operator==(const MemberGestures &, const MemberGestures &) = default;
};
MemberGestures memberGestures(bool watch, bool menu, bool narrow);

// "Bot" (translated) for a bot's identity with an id after "bot:", none otherwise.
std::optional<QString> botFallbackName(const QString &identity);
// "bot:<id>" -> the name of each bot of a server's member list: its nickname, else its user's
// display name or username, else "User" without a user record.
QHash<QString, QString> botVoiceNames(const QList<Member> &members);
// "bot:<id>" -> picture: the member's own (made absolute by `resolve`), else its user's; left out
// when empty.
QHash<QString, QString> botVoiceAvatars(const QList<Member> &members,
                                        const std::function<QString(const QString &)> &resolve);

} // namespace voice_view
