/*
 * Runs each list from the server through the same two steps before storing it: kept() cuts it to
 * known channels, known members and the cap, and stripSelfIfLeaveActive() takes the user out while
 * a recent leave is guarded. replace() does this for a whole fetch and update() for one channel; a
 * list left empty loses its entry. selfLeft() sets the guard and stores a list built from the
 * media room instead. Avatars seen on the way are remembered and fill gaps in seeded lists and in
 * changedMaps(). Time comes in as nowMs, so the guard ends when a later call looks at it.
 */
#include "core/channel_list/voice_presence_book.h"

#include <algorithm>

#include "core/channel_list/channel_list_rules.h"
#include "core/services/voice_presence_service.h"

namespace channel_list {

namespace {

// A non-object, a missing key and a value without text all give an empty string, so callers have
// one case to test.
QString memberText(const Json &map, const char *key)
{
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    return it == map.end() ? QString() : json::text(*it).value_or(QString());
}

} // namespace

void VoicePresenceBook::clear()
{
    m_presence.clear();
    m_members.reset();
    // Unset, not empty: kept() lets each channel through while the set is unset, but an empty set
    // would let none through. The maps last handed out are not cleared, so changedMaps() goes on
    // comparing with them.
    m_voiceChannels.reset();
    m_avatars.clear();
    m_selfLeftChannelId.reset();
    m_selfLeftAtMs.reset();
}

void VoicePresenceBook::setMembers(QSet<QString> userIds)
{
    m_members = std::move(userIds);
    prune();
}

void VoicePresenceBook::setVoiceChannels(QSet<QString> channelIds)
{
    m_voiceChannels = std::move(channelIds);
    prune();
}

QList<Json> VoicePresenceBook::kept(const QString &channelId, const QList<Json> &members) const
{
    if (m_voiceChannels && !m_voiceChannels->contains(channelId))
        return {};
    return VoicePresenceService::boundedUsers(members, m_members ? &*m_members : nullptr);
}

void VoicePresenceBook::keepBounded(QHash<QString, QList<Json>> &book) const
{
    for (auto it = book.begin(); it != book.end();) {
        QList<Json> members = kept(it.key(), it.value());
        if (members.isEmpty()) {
            // erase() returns the next entry, so the iterator moves on by itself only for entries
            // that stay.
            it = book.erase(it);
            continue;
        }
        it.value() = std::move(members);
        ++it;
    }
}

void VoicePresenceBook::prune()
{
    keepBounded(m_presence);
}

void VoicePresenceBook::replace(QHash<QString, QList<Json>> fetched, const std::optional<QString> &userId, qint64 nowMs)
{
    // Comes before the avatars are gathered, so users dropped here leave none behind.
    keepBounded(fetched);
    QHash<QString, QString> avatars;
    for (const QList<Json> &members : std::as_const(fetched))
        for (const Json &m : members) {
            const QString id = memberText(m, "user_id");
            const QString avatar = memberText(m, "avatar_url");
            if (!id.isEmpty() && !avatar.isEmpty())
                avatars.insert(id, avatar);
        }
    // Only the channel that was left is stripped. After a move from A to B, a fetch of A: me, x
    // and B: me becomes A: x and B: me. Had the user been alone in A, A would go altogether.
    if (m_selfLeftChannelId && fetched.contains(*m_selfLeftChannelId)) {
        const QString left = *m_selfLeftChannelId;
        QList<Json> &list = fetched[left];
        stripSelfIfLeaveActive(left, list, userId, nowMs);
        if (list.isEmpty())
            fetched.remove(left);
    }
    m_presence = std::move(fetched);
    // Merges: a new URL replaces the old one, and users absent from this fetch keep theirs.
    m_avatars.insert(avatars);
}

void VoicePresenceBook::update(const QString &channelId, QList<Json> members, const std::optional<QString> &userId,
                               qint64 nowMs)
{
    members = kept(channelId, members);
    // Must come before the empty test, so that a channel whose only reported member was the user
    // is removed and not stored empty.
    stripSelfIfLeaveActive(channelId, members, userId, nowMs);
    if (members.isEmpty()) {
        m_presence.remove(channelId);
        return;
    }
    for (const Json &m : std::as_const(members)) {
        const QString id = memberText(m, "user_id");
        const QString avatar = memberText(m, "avatar_url");
        if (!id.isEmpty() && !avatar.isEmpty())
            m_avatars.insert(id, avatar);
    }
    m_presence.insert(channelId, std::move(members));
}

void VoicePresenceBook::selfLeft(const QString &channelId, const QList<VoiceParticipant> &participants,
                                 const QHash<QString, QString> &displayNames, qint64 nowMs)
{
    // One leave is guarded at a time; leaving another channel replaces it.
    m_selfLeftChannelId = channelId;
    m_selfLeftAtMs = nowMs;
    // Reads the channel's old presence entry for names and flags, so it has to run before that
    // entry is replaced below.
    const QList<Json> remaining = seedRemainingFromParticipants(channelId, participants, displayNames);
    if (remaining.isEmpty())
        m_presence.remove(channelId);
    else
        m_presence.insert(channelId, remaining);
}

VoicePresenceBook::Maps VoicePresenceBook::changedMaps(const QString &channelId)
{
    Maps out;
    const auto it = m_presence.constFind(channelId);
    // A channel without presence hands out neither map and leaves the remembered ones alone, which
    // is not the same as handing out empty maps.
    if (it == m_presence.cend())
        return out;
    QHash<QString, QString> identities;
    QHash<QString, QString> avatars;
    for (const Json &m : *it) {
        const QString id = memberText(m, "user_id");
        if (id.isEmpty())
            continue;
        identities.insert(id, id);
        QString avatar = memberText(m, "avatar_url");
        if (avatar.isEmpty())
            avatar = m_avatars.value(id);
        if (!avatar.isEmpty())
            avatars.insert(id, avatar);
    }
    if (identities != m_sentIdentityMap) {
        m_sentIdentityMap = identities;
        out.identities = identities;
    }
    if (avatars != m_sentAvatarMap) {
        m_sentAvatarMap = avatars;
        out.avatars = avatars;
    }
    return out;
}

// Also ends a guard that has run out, hence not const. With a leave at 1000 and a guard of 30000
// ms, 31000 is still active and 31001 clears it.
bool VoicePresenceBook::isSelfLeaveActive(const QString &channelId, qint64 nowMs)
{
    if (!m_selfLeftChannelId || *m_selfLeftChannelId != channelId || !m_selfLeftAtMs)
        return false;
    if (nowMs - *m_selfLeftAtMs <= channel_list::kSelfLeaveGuard.count())
        return true;
    m_selfLeftChannelId.reset();
    m_selfLeftAtMs.reset();
    return false;
}

// True only when the user was really taken out of `members`; without a user id the guard is not
// even looked at.
bool VoicePresenceBook::stripSelfIfLeaveActive(const QString &channelId, QList<Json> &members,
                                               const std::optional<QString> &uid, qint64 nowMs)
{
    if (!uid || !isSelfLeaveActive(channelId, nowMs))
        return false;
    const auto isSelf = [&uid](const Json &m) { return memberText(m, "user_id") == *uid; };
    if (std::any_of(members.cbegin(), members.cend(), isSelf)) {
        members.removeIf(isSelf);
        return true;
    }
    // The server no longer lists the user, so the leave has arrived there. Ending the guard now
    // lets a quick rejoin show at once.
    m_selfLeftChannelId.reset();
    m_selfLeftAtMs.reset();
    return false;
}

QList<Json> VoicePresenceBook::seedRemainingFromParticipants(const QString &channelId,
                                                             const QList<VoiceParticipant> &participants,
                                                             const QHash<QString, QString> &displayNames) const
{
    const QList<Json> known = m_presence.value(channelId);
    QList<Json> seeded;
    for (const VoiceParticipant &p : participants) {
        if (p.isLocal)
            continue;
        // Points into `known`, a local list that outlives the loop. It stays null for a
        // participant the presence does not list, and each field then falls back to the room.
        const Json *entry = nullptr;
        for (const Json &k : known)
            if (memberText(k, "user_id") == p.identity) {
                entry = &k;
                break;
            }
        const auto entryText = [entry](const char *key) { return entry ? memberText(*entry, key) : QString(); };
        // A boolean from the server wins over the room's state. Without one, a published and
        // unmuted microphone gives mic_enabled true, while flags the room cannot tell become
        // false.
        const auto entryFlag = [entry](const char *key, bool fallback) {
            if (entry && entry->is_object())
                if (const auto it = entry->find(key); it != entry->end() && it->is_boolean())
                    return it->get<bool>();
            return fallback;
        };
        QString name = entryText("username");
        if (name.isEmpty())
            name = p.name;
        if (name.isEmpty())
            name = displayNames.value(p.identity);
        if (name.isEmpty())
            name = p.identity;
        QString avatar = entryText("avatar_url");
        if (avatar.isEmpty())
            avatar = m_avatars.value(p.identity);
        Json member{{"user_id", p.identity},
                    {"username", name},
                    {"avatar_url", avatar},
                    {"mic_enabled", entryFlag("mic_enabled", p.micPublished && !p.micMuted)},
                    {"camera_enabled", entryFlag("camera_enabled", p.cameraPublished && !p.cameraMuted)},
                    {"screen_sharing", entryFlag("screen_sharing", p.screenSharing)},
                    {"ptt_active", entryFlag("ptt_active", false)},
                    {"deafened", entryFlag("deafened", false)},
                    {"server_muted", entryFlag("server_muted", false)},
                    {"server_deafened", entryFlag("server_deafened", false)}};
        seeded.append(std::move(member));
    }
    return seeded;
}

} // namespace channel_list
