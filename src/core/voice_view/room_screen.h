#pragma once
// The voice room screen's rules: which face shows (the room, or the invitation to join), the
// header and its status chip, the banners that stack above the member area, and the join face's
// line of who is in the room now. Plain values; features/voice/ paints them.
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "core/base/json.h"
#include "core/voice/voice_state.h"

namespace voice_view {

// A window narrower than this is narrow: no header, a round leave button, one video button.
inline constexpr int kNarrowBelow = 992;
// Narrower than this the touch layout applies (the mode sheet instead of the mode menu).
inline constexpr int kTouchBelow = 700;
inline bool isNarrow(int windowWidth)
{
    return windowWidth < kNarrowBelow;
}
inline bool isTouch(int windowWidth)
{
    return windowWidth < kTouchBelow;
}

struct RoomFlags
{
    bool connecting = false;
    bool connected = false;
    bool reconnecting = false;
    bool audioBlocked = false;
    int attempt = 1;
    int maxAttempts = voice::VoiceSessionState::kConnectAttempts;
    bool showHeader = true; // a server channel (a call has none)
    bool narrow = false;
    bool localQualityPoor = false;
};

// The room's face while connecting, connected or reconnecting; the join face otherwise.
inline bool roomFaceShown(const RoomFlags &f)
{
    return f.connected || f.connecting || f.reconnecting;
}
inline bool headerShown(const RoomFlags &f)
{
    return f.showHeader && !f.narrow;
}

// The banners over the member area; reconnecting suppresses the other three.
struct RoomBanners
{
    bool connecting = false;
    bool reconnecting = false;
    bool audioBlocked = false;
    bool poorConnection = false;
    friend bool operator==(const RoomBanners &, const RoomBanners &) = default;
};
RoomBanners bannersOf(const RoomFlags &f);

// "connecting" on the first attempt, else "connecting_attempt" with attempt and total (translated).
QString connectingLabel(int attempt, int total);

struct StatusChip
{
    enum class Tone { orange, green };
    Tone tone = Tone::green;
    bool spinner = false;
    QString text;
    friend bool operator==(const StatusChip &, const StatusChip &) = default;
};
StatusChip statusChip(const RoomFlags &f);

// Whether the local participant's link is poor or lost; false without qualities or without a
// local participant or its entry.
bool localQualityPoor(const std::optional<QHash<QString, voice::ConnectionQuality>> &qualities,
                      const QList<voice::VoiceParticipant> &participants);

// Whether the current user is among the channel's presence entries ("user_id" as text).
bool currentUserInPresence(const std::optional<QList<Json>> &presence, const std::optional<QString> &currentUserId);
// Up to five names of the presence (no bots, none empty) and "voice_channel_and_more" beyond five
// entries; "voice_channel_empty" when no name is left (translated).
QString presenceSubtitle(const std::optional<QList<Json>> &presence);

} // namespace voice_view
