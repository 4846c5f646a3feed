/*
 * Decides what a member's menu offers and carries out the soundboard block. The first part is
 * pure: moderationEntries turns the permission flags into an ordered list, entryLook gives each
 * entry its label, tone and icon, and the volume helpers map a factor to slider steps and text.
 * The two coroutines at the end talk to the member's server; the set that soundboardBlockedUsers
 * returns can supply the `blocked` argument of entryLook.
 */
#include "core/voice_view/member_menu.h"

#include <algorithm>
#include <cmath>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/utils/permissions/permissions.h"

namespace voice_view {

namespace {

// The icon font's code points.
constexpr char16_t kCallEnd = 0xe0b1;
constexpr char16_t kMic = 0xe029;
constexpr char16_t kMicOff = 0xe02b;
constexpr char16_t kHeadset = 0xe310;
constexpr char16_t kHeadsetOff = 0xe311;
constexpr char16_t kMusicNote = 0xe405;
constexpr char16_t kMusicOff = 0xe440;
constexpr char16_t kPersonRemove = 0xe7f8;
constexpr char16_t kBlock = 0xe14b;

} // namespace

bool soundboardBlockAllowed(qint64 bits)
{
    // Any one of the three bits is enough.
    return (bits & (permissions::kAdministrator | permissions::kManageSoundboard | permissions::kMuteMembers)) != 0;
}

bool soundboardEntry(const MemberMenuInputs &in)
{
    if (!in.canBlockSoundboard || !in.soundboardServerId || in.userId.isEmpty() ||
        in.userId.startsWith(QLatin1String("bot:")))
        return false;
    // An unknown current user or owner skips its comparison instead of hiding the entry, so the
    // entry can show until those ids are known.
    if (in.currentUserId && in.userId == *in.currentUserId)
        return false;
    return !(in.serverOwnerId && in.userId == *in.serverOwnerId);
}

QList<MenuEntry> moderationEntries(const MemberMenuInputs &in)
{
    QList<MenuEntry> entries;
    if (in.canDisconnect)
        entries.append(MenuEntry::disconnect);
    if (in.canMute)
        entries.append(MenuEntry::serverMute);
    if (in.canDeafen)
        entries.append(MenuEntry::serverDeafen);
    if (soundboardEntry(in))
        entries.append(MenuEntry::soundboard);
    if (in.canKick)
        entries.append(MenuEntry::kick);
    if (in.canBan)
        entries.append(MenuEntry::ban);
    return entries;
}

// The label names what a press will do, not the present state: a member who is server muted gets
// "voice_server_unmute" in green with the open microphone. The blocked state is a separate
// argument because MemberMenuInputs does not carry it.
EntryLook entryLook(MenuEntry entry, const MemberMenuInputs &in, bool blocked)
{
    switch (entry) {
    case MenuEntry::disconnect:
        return {QStringLiteral("voice_disconnect_member"), EntryTone::softDanger, kCallEnd};
    case MenuEntry::serverMute:
        return in.isServerMuted ? EntryLook{QStringLiteral("voice_server_unmute"), EntryTone::green, kMic}
                                : EntryLook{QStringLiteral("voice_server_mute"), EntryTone::orange, kMicOff};
    case MenuEntry::serverDeafen:
        return in.isServerDeafened ? EntryLook{QStringLiteral("voice_server_undeafen"), EntryTone::green, kHeadset}
                                   : EntryLook{QStringLiteral("voice_server_deafen"), EntryTone::orange, kHeadsetOff};
    case MenuEntry::soundboard:
        return blocked ? EntryLook{QStringLiteral("soundboard_unblock"), EntryTone::green, kMusicNote}
                       : EntryLook{QStringLiteral("soundboard_block"), EntryTone::orange, kMusicOff};
    case MenuEntry::kick:
        return {QStringLiteral("kick"), EntryTone::softDanger, kPersonRemove};
    case MenuEntry::ban:
        return {QStringLiteral("ban"), EntryTone::softDanger, kBlock};
    }
    return {};
}

double menuVolume(double input)
{
    return std::clamp(input, 0.0, 2.0);
}

int volumeStep(double volume)
{
    // Rounded, not truncated, because 0.05 has no exact binary form: 0.15 / 0.05 comes out just
    // below 3 and would otherwise land on step 2. Input above the range, such as 3.5, is held at
    // 2.0 and gives step 40.
    return std::clamp(int(std::lround(menuVolume(volume) / kVolumeStep)), 0, kVolumeSteps);
}

QString volumeText(double volume)
{
    // Rounding matters here too: 0.29 * 100 is slightly under 29 in floating point. The value is
    // not clamped, so 2.5 reads "250%".
    return QString::number(std::lround(volume * 100)) + QLatin1Char('%');
}

QString blockFailureKey(std::optional<qint64> status)
{
    // An empty optional compares unequal to 403, so a failure without a status gets the general
    // notice.
    return status == 403 ? QStringLiteral("soundboard_block_denied") : QStringLiteral("action_failed");
}

// `server` and `userId` are taken by value so that they live in the coroutine's frame across the
// wait. Nothing is caught here: a failed request reaches whoever awaits the task.
QCoro::Task<> setSoundboardBlocked(ApiClients &api, CommunityTarget server, QString userId, bool blocked)
{
    const std::shared_ptr<ApiClient> client = api.clientFor(server);
    auto put = client->put(QStringLiteral("/soundboard/blocks/") + api::pathSegment(userId), Json{{"blocked", blocked}});
    co_await std::move(put);
}

QCoro::Task<std::optional<QSet<QString>>> soundboardBlockedUsers(ApiClients &api, CommunityTarget server)
{
    const std::shared_ptr<ApiClient> client = api.clientFor(server);
    try {
        auto get = client->get(QStringLiteral("/soundboard"));
        const Json body = co_await std::move(get);
        QSet<QString> blocked;
        // A reply without the list, or with something other than an array there, gives an empty
        // set, not none.
        if (const Json *list = json::member(body, "blocked_users"); list && list->is_array())
            for (const Json &id : *list) {
                // Ids may come as strings or integers; both are stored as text, so 42 and "42"
                // become one entry. Elements of other types are skipped.
                if (id.is_string())
                    blocked.insert(*json::text(id));
                else if (id.is_number_integer())
                    blocked.insert(QString::number(id.get<qint64>()));
            }
        co_return blocked;
    } catch (const std::exception &) {
        // None lets the caller tell a failed read from a server that blocks nobody.
        co_return std::nullopt;
    }
}

} // namespace voice_view
