/*
 * Works out the video layout and the member menu from plain values. The sharers and cameras
 * filters decide which body the list mode shows, and shareArea then places the shares by identity,
 * with or without a focused one. The two watch helpers are the only functions here that change
 * state, and they do so through the StreamWatch passed in. memberMenuFor combines the member's
 * state with the room's moderation rights into one request.
 */
#include "core/voice_view/member_video.h"

#include <algorithm>

#include "core/voice/volume_controls.h"

namespace voice_view {

QList<voice::VoiceParticipant> sharers(const QList<voice::VoiceParticipant> &participants)
{
    QList<voice::VoiceParticipant> out;
    for (const voice::VoiceParticipant &p : participants)
        if (hasScreenShare(p))
            out.append(p);
    return out;
}

QList<voice::VoiceParticipant> cameras(const QList<voice::VoiceParticipant> &participants)
{
    QList<voice::VoiceParticipant> out;
    for (const voice::VoiceParticipant &p : participants)
        if (hasCamera(p))
            out.append(p);
    return out;
}

ListBody listBody(const QList<voice::VoiceParticipant> &participants)
{
    // Shares come before cameras: one shared screen is enough to replace the camera grid.
    if (!sharers(participants).isEmpty())
        return ListBody::shares;
    if (!cameras(participants).isEmpty())
        return ListBody::grid;
    return ListBody::list;
}

SidebarLayout sidebarLayout(bool narrow, int areaWidth)
{
    if (narrow)
        return SidebarLayout::narrowColumn;
    // A width of 820 already gives the row, 819 the column; on a narrow window the width is not
    // looked at.
    return areaWidth >= kSidebarRowFrom ? SidebarLayout::row : SidebarLayout::column;
}

ShareArea shareArea(const QStringList &sharerIds, const std::optional<QString> &focused)
{
    ShareArea area;
    // A focus on somebody who is not among the sharers is ignored, and the layout falls back to
    // the grid. With a, b, c and b focused, the strip is a, c and the grid stays empty with 0
    // columns and rows.
    if (focused && sharerIds.contains(*focused)) {
        area.focused = focused;
        for (const QString &id : sharerIds)
            if (id != *focused)
                area.strip.append(id);
        return area;
    }
    if (sharerIds.size() == 1) {
        area.grid = sharerIds;
        area.columns = area.rows = 1;
        return area;
    }
    area.grid = sharerIds;
    area.columns = std::min(int(sharerIds.size()), 2);
    // Rounded up: 5 shares in 2 columns give (5 + 1) / 2 = 3 rows. Without shares the column count
    // is 0, and the test keeps it from being a divisor.
    area.rows = area.columns == 0 ? 0 : (int(sharerIds.size()) + area.columns - 1) / area.columns;
    return area;
}

QString streamTileKey(const QString &identity, bool focused, bool compact)
{
    // Focused wins over compact. The key differs by place, so one identity has another key when
    // its share moves from grid to strip.
    return QStringLiteral("stream_") + identity + QLatin1Char('_') +
           QLatin1Char(focused ? 'f' : compact ? 's' : 'g');
}

void watchFromCard(StreamWatch &watch, const QString &identity, bool compactTile)
{
    watch.watch(identity);
    // A focus that already exists is kept; only the watch is added then.
    if (!watch.focused() && !compactTile)
        watch.setFocused(identity);
}

bool watchAndFocus(StreamWatch &watch, const QString &identity, bool listMode)
{
    if (!listMode)
        return false;
    watch.watch(identity);
    watch.setFocused(identity);
    return true;
}

std::optional<MemberMenuRequest> memberMenuFor(const MemberInputs &in, const RoomModeration &mod,
                                               const voice::VoiceParticipant &p)
{
    MemberMenuRequest r;
    r.displayName = displayName(in, p);
    if (p.local) {
        const bool muted = mod.isServerOwner && in.serverMuted;
        const bool deaf = mod.isServerOwner && in.serverDeafened;
        if (!muted && !deaf)
            return std::nullopt;
        r.userId = memberUserId(in, p).value_or(p.identity);
        // The right is set equal to the state, so the owner's own menu can only lift: server muted
        // but not deafened gives the unmute entry and no deafen entry.
        r.canMute = r.isServerMuted = muted;
        r.canDeafen = r.isServerDeafened = deaf;
        return r;
    }
    const std::optional<QString> userId = memberUserId(in, p);
    if (!userId)
        return std::nullopt;
    r.userId = *userId;
    r.volume = in.userVolumes.value(*userId, 1.0);
    r.hasVolume = true;
    r.watch = hasScreenShare(p);
    r.isServerMuted = in.presenceServerMuted && in.presenceServerMuted->value(*userId, false);
    r.isServerDeafened = in.presenceServerDeafened && in.presenceServerDeafened->value(*userId, false);
    // The function is tested before the call because calling an empty std::function throws. An
    // unknown answer counts as no.
    const bool allowed = mod.canModerateUser && mod.canModerateUser(*userId).value_or(false);
    if (allowed) {
        r.canDisconnect = mod.canDisconnectMembers;
        r.canMute = mod.canMuteMembers;
        r.canDeafen = mod.canDeafenMembers;
        r.canBlockSoundboard = mod.canBlockSoundboard && mod.soundboardServerId.has_value();
    }
    r.soundboardServerId = mod.soundboardServerId;
    return r;
}

bool ownerHasLift(const MemberInputs &in, const RoomModeration &mod)
{
    // The same condition under which memberMenuFor returns a request for the local participant;
    // change both together, or the views would announce a menu that does not open.
    return mod.isServerOwner && (in.serverMuted || in.serverDeafened);
}

} // namespace voice_view
