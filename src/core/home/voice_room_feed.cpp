/*
 * Builds the voice room's RoomInputs from the session's record and what the caller knows of the
 * room. Both builders start from sessionInputs() and make each tile with tileOf(). The channel
 * builder then limits the flags to a session in that very channel and lays the presence list's
 * names and states over the tiles, while the call builder only adds names and pictures.
 * SpeakingHold stands apart and keeps state between calls: update() feeds it, shown() reads it.
 */
#include "core/home/voice_room_feed.h"

#include <algorithm>
#include <cmath>

#include "core/l10n/translations.h"
#include "core/utils/permissions/member_rank.h"

namespace voice_room {

namespace {

const QString kBotPrefix = QStringLiteral("bot:");

// The user id of a presence entry as text: a string as it is, a number in its decimal form.
std::optional<QString> presenceUserId(const Json &entry)
{
    const Json *id = json::member(entry, "user_id");
    if (!id)
        return std::nullopt;
    if (id->is_string())
        return json::text(*id);
    // The number 42 and the text "42" give the same key, so both forms match the ids used
    // elsewhere. A fractional number gives none.
    if (id->is_number_integer())
        return QString::number(id->get<qint64>());
    return std::nullopt;
}

// Only a real boolean counts: a missing key, 1 or "true" all read as false.
bool isTrue(const Json &entry, std::string_view key)
{
    const Json *value = json::member(entry, key);
    return value && value->is_boolean() && value->get<bool>();
}

Quality qualityOf(voice::ConnectionQuality q)
{
    switch (q) {
    case voice::ConnectionQuality::Lost:
        return Quality::lost;
    case voice::ConnectionQuality::Poor:
        return Quality::poor;
    case voice::ConnectionQuality::Good:
        return Quality::good;
    case voice::ConnectionQuality::Excellent:
        return Quality::excellent;
    case voice::ConnectionQuality::Unknown:
        break;
    }
    return Quality::unknown;
}

int percentOf(double volume)
{
    // Rounded, not cut: 0.29 * 100 lands just under 29 in floating point and would show as 28. A
    // volume of 2.5 is held at 200.
    return std::clamp(int(std::lround(volume * 100)), 0, kMaxVolumePercent);
}

// What every room takes from the session alone: flags, own controls, volumes.
RoomInputs sessionInputs(const voice::VoiceSessionState &session)
{
    RoomInputs in;
    in.connecting = session.connecting;
    // A session that reports both flags counts as still connecting, so the two are never true
    // together here.
    in.connected = session.connected && !session.connecting;
    in.reconnecting = session.rejoining;
    in.audioBlocked = session.audioPlaybackBlocked;
    in.attempt = session.connectAttempt;
    in.micOn = session.micEnabled;
    in.deafened = session.deafened;
    in.cameraOn = session.cameraEnabled;
    in.pushToTalk = session.pushToTalk;
    in.pttActive = session.pttActive;
    in.serverMuted = session.serverMuted;
    in.serverDeafened = session.serverDeafened;
    in.maySpeak = session.canSpeak();
    in.mayUseCamera = session.canUseCamera();
    for (auto it = session.userVolumes.cbegin(); it != session.userVolumes.cend(); ++it)
        in.volumes.insert(it.key(), percentOf(it.value()));
    return in;
}

// A tile of the session's participant; the own tile shows the session's own flags.
Tile tileOf(const voice::VoiceSessionState &session, const voice::VoiceParticipant &p, const QString &userId)
{
    Tile tile;
    tile.identity = p.identity;
    tile.bot = isBotIdentity(p.identity);
    // A bot stands for no user. The empty id keeps it out of moderation and of the lookups by user
    // id in a call.
    tile.userId = tile.bot ? QString() : userId;
    tile.name = p.name;
    tile.local = p.local;
    tile.speaking = p.speaking;
    tile.camera = p.cameraEnabled;
    tile.quality = qualityOf(session.connectionQualities.value(p.identity, voice::ConnectionQuality::Unknown));
    if (p.local) {
        // With push-to-talk the own microphone shows as on only while talking is active, whatever
        // micEnabled says.
        tile.micOff = session.pushToTalk ? !session.pttActive : !session.micEnabled;
        tile.deafened = session.deafened;
        tile.serverMuted = session.serverMuted;
        tile.serverDeafened = session.serverDeafened;
    } else {
        tile.micOff = !p.micEnabled;
    }
    return tile;
}

// None means "not known", for a missing map as well as for a user missing from it; the caller
// picks the fallback.
std::optional<bool> flagIn(const std::optional<QHash<QString, bool>> &map, const QString &userId)
{
    if (!map)
        return std::nullopt;
    if (const auto found = map->constFind(userId); found != map->cend())
        return *found;
    return std::nullopt;
}

} // namespace

RoomInputs channelRoomInputs(const voice::VoiceSessionState &session, const ChannelRoom &room)
{
    RoomInputs in = sessionInputs(session);
    in.roomId = room.channelId;
    in.roomName = room.channelName;
    in.header = true;
    in.serverChannel = true;
    in.selfUserId = room.selfUserId;
    const bool sessionHere = session.channelId() == room.channelId;
    // joiningHere covers the time when the session does not name this channel yet; without it the
    // pane would show no connecting state for its own join.
    in.connecting = session.connecting && (room.joiningHere || sessionHere);
    in.connected = in.connected && sessionHere;
    in.reconnecting = in.reconnecting && sessionHere;
    in.audioBlocked = in.audioBlocked && sessionHere;
    // The rights are filled in even when the session is elsewhere. They have no effect then,
    // because the return below leaves moderatable empty and mayModerate() needs both.
    in.canDisconnect = session.canDisconnectMembers();
    in.canMute = session.canMuteMembers();
    in.canDeafen = session.canDeafenMembers();
    if (!sessionHere)
        return in;
    const PresenceMaps maps = presenceMaps(room.presence);
    for (const voice::VoiceParticipant &p : session.participants) {
        // An identity without a mapping is taken as the user id itself.
        const QString userId = room.identityToUserId.value(p.identity, p.identity);
        Tile tile = tileOf(session, p, userId);
        tile.name = participantName(p.identity, p.name, room.botNames);
        // For a person the presence name wins over the room's own. The member list steps in only
        // while the tile would still show its raw identity. Bots keep what participantName() gave.
        if (const QString named = maps.names.value(userId); !tile.bot && !named.isEmpty())
            tile.name = named;
        else if (const QString member = room.memberNames.value(userId); !tile.bot && !member.isEmpty() && tile.name == p.identity)
            tile.name = member;
        // The user id is tried first, then the identity, which is how a bot's picture can be
        // found.
        const QString picture = room.avatars.value(userId, room.avatars.value(p.identity));
        if (!picture.isEmpty())
            tile.avatarUrl = picture;
        if (!p.local && !tile.bot) {
            // Presence overrides the microphone only when it has a value for this user; otherwise
            // the media room's state from tileOf() stays. A microphone reported off with
            // push-to-talk active shows as on.
            if (const std::optional<bool> mic = flagIn(maps.mic, userId))
                tile.micOff = !*mic && !flagIn(maps.pttActive, userId).value_or(false);
            tile.deafened = flagIn(maps.deafened, userId).value_or(false);
            tile.serverMuted = flagIn(maps.serverMuted, userId).value_or(false);
            tile.serverDeafened = flagIn(maps.serverDeafened, userId).value_or(false);
            // A list that is not loaded and a member missing from it both give none, which is
            // different from position 0.
            const auto top = [&room](const QString &id) -> std::optional<qint64> {
                if (!room.topPositions)
                    return std::nullopt;
                if (const auto found = room.topPositions->constFind(id); found != room.topPositions->cend())
                    return *found;
                return std::nullopt;
            };
            if (canModerateVoiceUser(room.ownerId, userId, top(userId), room.selfUserId, top(room.selfUserId)))
                in.moderatable.insert(userId);
        }
        in.tiles.append(tile);
    }
    return in;
}

RoomInputs callRoomInputs(const voice::VoiceSessionState &session, const CallRoom &room)
{
    RoomInputs in = sessionInputs(session);
    // The prefix sets a call's room id apart from a bare channel id: conversation "7" becomes
    // "dm:7".
    in.roomId = QStringLiteral("dm:") + room.conversationId;
    in.roomName = room.title;
    in.header = false;
    in.serverChannel = false;
    in.selfUserId = room.selfUserId;
    for (const voice::VoiceParticipant &p : session.participants) {
        // In a call the participant identity is the user id, so no mapping is needed.
        Tile tile = tileOf(session, p, p.identity);
        const QString name = room.names.value(tile.userId);
        tile.name = name.isEmpty() ? (p.name.isEmpty() ? p.identity : p.name) : name;
        const QString picture = room.avatars.value(tile.userId);
        if (!picture.isEmpty())
            tile.avatarUrl = picture;
        in.tiles.append(tile);
    }
    return in;
}

bool RoomInputs::mayModerate(const Tile &tile) const
{
    if (tile.local || tile.bot || tile.userId.isEmpty() || !moderatable.contains(tile.userId))
        return false;
    return canDisconnect || canMute || canDeafen;
}

PresenceMaps presenceMaps(const std::optional<QList<Json>> &presence)
{
    PresenceMaps maps;
    if (!presence)
        return maps;
    // Created before the loop, so an empty presence list gives five empty maps and not absent
    // ones.
    maps.deafened.emplace();
    maps.mic.emplace();
    maps.pttActive.emplace();
    maps.serverMuted.emplace();
    maps.serverDeafened.emplace();
    // When a user has two entries, the later one replaces the flags, but the earlier microphone
    // state and name stay if the later entry brings none.
    for (const Json &entry : *presence) {
        if (!entry.is_object())
            continue;
        const std::optional<QString> id = presenceUserId(entry);
        if (!id)
            continue;
        maps.deafened->insert(*id, isTrue(entry, "deafened"));
        // Left out when not a boolean, not stored as false: a false here would mark the person's
        // microphone as off in channelRoomInputs().
        if (const Json *mic = json::member(entry, "mic_enabled"); mic && mic->is_boolean())
            maps.mic->insert(*id, mic->get<bool>());
        maps.pttActive->insert(*id, isTrue(entry, "ptt_active"));
        maps.serverMuted->insert(*id, isTrue(entry, "server_muted"));
        maps.serverDeafened->insert(*id, isTrue(entry, "server_deafened"));
        const auto textOf = [&entry](std::string_view key) {
            const Json *value = json::member(entry, key);
            return value ? json::text(*value).value_or(QString()).trimmed() : QString();
        };
        QString name = textOf("display_name");
        // The texts are trimmed first, so a display name of spaces falls back to the username too.
        if (name.isEmpty())
            name = textOf("username");
        if (!name.isEmpty())
            maps.names.insert(*id, name);
    }
    return maps;
}

bool canModerateVoiceUser(const std::optional<QString> &ownerId, const QString &targetId,
                          std::optional<qint64> targetTop, const QString &selfId, std::optional<qint64> selfTop)
{
    return permissions::canActOnMember(ownerId.value_or(QString()), targetId, targetTop, selfId, selfTop);
}

bool isBotIdentity(const QString &identity)
{
    return identity.startsWith(kBotPrefix);
}

std::optional<QString> botIdToLoad(const QString &identity)
{
    // The bare "bot:" is a bot's identity but holds no id to look up; "bot:42" gives "42".
    if (!isBotIdentity(identity) || identity.size() <= kBotPrefix.size())
        return std::nullopt;
    return identity.mid(kBotPrefix.size());
}

QString participantName(const QString &identity, const QString &name, const QHash<QString, QString> &botNames)
{
    // A name loaded as empty is passed over, so the bot still gets the general label.
    if (const auto found = botNames.constFind(identity); found != botNames.cend() && !found->isEmpty())
        return *found;
    if (isBotIdentity(identity))
        return i18n::tr(QStringLiteral("voice_bot_name"));
    return name.isEmpty() ? identity : name;
}

std::optional<std::chrono::milliseconds> SpeakingHold::update(const QHash<QString, bool> &speaking, qint64 nowMs)
{
    // Only true flags are collected. Someone who left the room is missing here and is held just
    // like someone who fell silent.
    QSet<QString> now;
    for (auto it = speaking.cbegin(); it != speaking.cend(); ++it)
        if (it.value())
            now.insert(it.key());
    // Who fell silent since the last look is held from now on.
    for (const QString &identity : std::as_const(m_speaking))
        if (!now.contains(identity))
            m_heldUntil.insert(identity, nowMs + kSpeakingHold.count());
    // Speaking again cancels the hold; a leftover deadline would otherwise shorten the delay
    // answered below.
    for (const QString &identity : std::as_const(now))
        m_heldUntil.remove(identity);
    // Must follow the comparison above, which needs the previous set.
    m_speaking = std::move(now);
    std::optional<qint64> next;
    // Drops the holds that are over and finds the earliest of the rest. Silent since an update at
    // 1000, a person is held until 1350: an update at 1100 answers 250 ms, one at 1350 removes the
    // entry.
    for (auto it = m_heldUntil.begin(); it != m_heldUntil.end();) {
        if (it.value() <= nowMs) {
            it = m_heldUntil.erase(it);
            continue;
        }
        next = next ? std::min(*next, it.value()) : it.value();
        ++it;
    }
    if (!next)
        return std::nullopt;
    return std::chrono::milliseconds(*next - nowMs);
}

bool SpeakingHold::shown(const QString &identity, qint64 nowMs) const
{
    if (m_speaking.contains(identity))
        return true;
    const auto held = m_heldUntil.constFind(identity);
    // Checks the time itself, so a ring ends on its deadline even if update() has not run since.
    // At exactly the deadline it is gone, as in update().
    return held != m_heldUntil.cend() && *held > nowMs;
}

} // namespace voice_room
