/*
 * Computes rail tiles from plain input, holding nothing between calls. `railTile` first settles
 * selection, which decides the pill, then gives the one corner badge by priority, then adds voice.
 * Whether the user is connected to voice on this server is worked out once and steers both the own
 * badge and whether the own presence entry is kept, so the two agree.
 */
#include "core/home/rail_tile_model.h"

#include <algorithm>

#include "core/models/record_rules.h"

namespace home {
namespace {

constexpr int kPillSelected = 40; // logical pixels
constexpr int kPillUnread = 20;

QString initialOf(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // One whole code point, so a name starting with an emoji keeps its pair together.
    const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 && name.at(1).isLowSurrogate() ? 2 : 1;
    return name.left(length).toUpper();
}

QString userIdOf(const Json &participant)
{
    return rules::lenientText(participant, "user_id", QString());
}

} // namespace

QList<Server> railOrder(const QList<Server> &servers)
{
    QList<Server> out = servers;
    std::stable_sort(out.begin(), out.end(), [](const Server &a, const Server &b) {
        if (a.position() != b.position())
            return a.position() < b.position();
        return a.id() < b.id();
    });
    return out;
}

std::optional<QString> channelBeingRead(const QString &serverId, const std::optional<QString> &selectedServerId,
                                        bool showHome, const std::optional<Channel> &selectedChannel,
                                        const QSet<QString> &openVoiceChats)
{
    // An unset `selectedServerId` equals no id, so with no server selected nothing counts as being
    // read.
    if (showHome || selectedServerId != serverId || !selectedChannel)
        return std::nullopt;
    const QString &type = selectedChannel->type();
    if (type == QLatin1String("text") ||
        (type == QLatin1String("voice") && openVoiceChats.contains(selectedChannel->id())))
        return selectedChannel->id();
    return std::nullopt;
}

VoiceRailBadge voiceRailBadge(const VoiceFlags &voice)
{
    using Icon = VoiceRailBadge::Icon;
    using Tone = VoiceRailBadge::Tone;
    // The first match wins, so deafening outranks muting and a moderator's act outranks the user's
    // own of the same sort: with `deafened` and `serverMuted` both set the badge is headsetOff in
    // the self tone.
    if (voice.serverDeafened)
        return {Icon::headsetOff, Tone::moderator};
    if (voice.deafened)
        return {Icon::headsetOff, Tone::self};
    if (voice.serverMuted)
        return {Icon::micOff, Tone::moderator};
    // With `pttMode` set, `micEnabled` is not consulted: mic in the self tone turns live with
    // `pttActive`, and `pttMute` overrides that.
    if (voice.pttMode) {
        if (voice.pttMute)
            return {Icon::micOff, Tone::self};
        if (voice.pttActive)
            return {Icon::mic, Tone::live};
        return {Icon::mic, Tone::self};
    }
    if (voice.micEnabled)
        return {Icon::speaker, Tone::live};
    return {Icon::micOff, Tone::self};
}

std::optional<ChannelPresence> visiblePresence(const std::optional<ChannelPresence> &presence, const QString &ownUserId,
                                               bool ownVoiceHere)
{
    if (!presence)
        return std::nullopt;
    ChannelPresence out;
    for (auto it = presence->cbegin(); it != presence->cend(); ++it) {
        QList<Json> users;
        // An empty `ownUserId` filters nobody out; otherwise entries without a user id would match
        // it and vanish.
        for (const Json &user : it.value())
            if (ownVoiceHere || ownUserId.isEmpty() || userIdOf(user) != ownUserId)
                users.append(user);
        if (!users.isEmpty())
            out.insert(it.key(), users);
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

int voiceUserCount(const ChannelPresence &presence)
{
    // A set, so a user listed in two channels counts once; entries without an id stay in the
    // presence but are not counted.
    QSet<QString> ids;
    for (const QList<Json> &users : presence)
        for (const Json &user : users) {
            const QString id = userIdOf(user);
            if (!id.isEmpty())
                ids.insert(id);
        }
    return int(ids.size());
}

RailTileState railTile(const RailTileInput &input)
{
    const Server &server = input.server;
    RailTileState tile;
    tile.objectName = QStringLiteral("server-tile-") + server.id();
    tile.tooltip = server.name();
    tile.selected = input.selectedServerId == server.id() && !input.showHome;
    // An unset callback means nothing is unread.
    const auto unread = [&input](const std::optional<QString> &beingRead) {
        return input.hasUnmutedUnread && input.hasUnmutedUnread(beingRead);
    };
    // No channel is left out here, and a selected tile is never `unread`, so its pill stays at 40
    // even when the corner below shows a dot.
    tile.unread = !tile.selected && unread(std::nullopt);
    tile.pillHeight = tile.selected ? kPillSelected : tile.unread ? kPillUnread : 0;
    tile.iconUrl = server.iconUrl().value_or(QString());
    tile.initial = initialOf(server.name());

    // There is one corner, so a removal hides mentions and mentions hide the dot; any reason other
    // than "ban", even an unknown one, reads as kicked.
    if (input.removedReason) {
        tile.corner = *input.removedReason == QLatin1String("ban") ? RailTileState::Corner::banned
                                                                   : RailTileState::Corner::kicked;
    } else if (input.mentions >= 1) {
        tile.corner = RailTileState::Corner::mentions;
        tile.mentionCount = input.mentions;
    } else if (unread(channelBeingRead(server.id(), input.selectedServerId, input.showHome, input.selectedChannel,
                                       input.openVoiceChats))) {
        tile.corner = RailTileState::Corner::unreadDot;
    }

    const bool ownVoiceHere = input.voice.connected && input.voice.serverId == server.id();
    if (ownVoiceHere)
        tile.voiceBadge = voiceRailBadge(input.voice);
    if (const auto shown = visiblePresence(input.presence, input.ownUserId, ownVoiceHere)) {
        tile.presence = *shown;
        tile.voiceUsers = voiceUserCount(*shown);
    }
    return tile;
}

} // namespace home
