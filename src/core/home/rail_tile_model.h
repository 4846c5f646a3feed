#pragma once
// What one server tile of the rail shows, worked out without widgets: selection pill, icon or
// initial, the corner badge (removed, mentions, unread dot), the own voice badge and the voice
// presence of others. The painted rail reads this; it never asks the services itself.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "core/base/json.h"
#include "core/models/channel.h"
#include "core/models/server.h"

namespace home {

// Channel id -> the participant objects in that channel.
using ChannelPresence = QHash<QString, QList<Json>>;

// The servers sorted by rail position ascending, ties by id in text order.
QList<Server> railOrder(const QList<Server> &servers);

// The channel of `serverId` that the user is reading: the selected channel while the home view is
// not shown and `serverId` is the selected server, when it is a text channel or a voice channel
// whose chat is open; none otherwise.
std::optional<QString> channelBeingRead(const QString &serverId, const std::optional<QString> &selectedServerId,
                                        bool showHome, const std::optional<Channel> &selectedChannel,
                                        const QSet<QString> &openVoiceChats);

// The user's own voice state as far as the rail shows it.
struct VoiceFlags
{
    bool connected = false;
    std::optional<QString> serverId; // server of the connected voice channel
    bool deafened = false;
    bool serverDeafened = false;
    bool serverMuted = false;
    bool micEnabled = false;
    bool pttMode = false;
    bool pttActive = false;
    bool pttMute = false;
};

struct VoiceRailBadge
{
    enum class Icon { headsetOff, micOff, mic, speaker };
    enum class Tone { self, moderator, live };
    Icon icon = Icon::micOff;
    Tone tone = Tone::self;
    friend bool operator==(const VoiceRailBadge &, const VoiceRailBadge &) = default;
};

// The badge of the user's own voice state, shown while connected on the tile's server.
VoiceRailBadge voiceRailBadge(const VoiceFlags &voice);

// What the presence of a server leaves to show: without the user's own entries (and the channels
// they leave empty) unless the user is connected to voice on that server; none when nothing
// remains or there was none.
std::optional<ChannelPresence> visiblePresence(const std::optional<ChannelPresence> &presence, const QString &ownUserId,
                                               bool ownVoiceHere);
// The number of distinct non-empty "user_id" values over all channels.
int voiceUserCount(const ChannelPresence &presence);

struct RailTileInput
{
    Server server;
    std::optional<QString> selectedServerId;
    std::optional<Channel> selectedChannel;
    bool showHome = false;
    QSet<QString> openVoiceChats;
    // The server's entry of the kicked-or-banned map: its "reason" ("ban" or "kick").
    std::optional<QString> removedReason;
    // Read state of the server (by its API URL): total mentions and whether anything unmuted is
    // unread, with the given channel left out.
    int mentions = 0;
    std::function<bool(const std::optional<QString> &beingRead)> hasUnmutedUnread;
    std::optional<ChannelPresence> presence;
    QString ownUserId;
    VoiceFlags voice;
};

struct RailTileState
{
    enum class Corner { none, kicked, banned, mentions, unreadDot };

    QString objectName; // "server-tile-" + id
    QString tooltip;    // the server's name
    bool selected = false;
    bool unread = false;
    int pillHeight = 0; // 40 selected, 20 unread, else 0
    QString iconUrl;    // empty: the initial is drawn
    QString initial;    // first character of the name in upper case, "?" for no name
    Corner corner = Corner::none;
    int mentionCount = 0; // with Corner::mentions, no upper cap
    std::optional<VoiceRailBadge> voiceBadge;
    ChannelPresence presence; // what the activity chip shows
    int voiceUsers = 0;
};

RailTileState railTile(const RailTileInput &input);

} // namespace home
