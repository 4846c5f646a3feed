/*
 * Answers questions about one member at a time as pure functions over a MemberInputs snapshot, so
 * the same inputs give the same result and nothing has to be called first. For state flags the
 * local participant is judged by the session's own fields and the others by the optional presence
 * maps. The answers build on each other: deafened feeds into the microphone state, and both feed
 * into the status icons and the list of flat waves. The ring and grid helpers at the end work on
 * plain values alone.
 */
#include "core/voice_view/member_list.h"

#include "core/voice/volume_controls.h"

namespace voice_view {

namespace {

bool flagOf(const std::optional<QHash<QString, bool>> &map, const QString &key)
{
    // A map that is absent and a key that is absent both read as false, so missing presence never
    // marks a member deafened or muted.
    return map && map->value(key, false);
}

} // namespace

QString displayName(const MemberInputs &in, const voice::VoiceParticipant &p)
{
    if (const auto found = in.namesByIdentity.constFind(p.identity); found != in.namesByIdentity.cend())
        return *found;
    return p.name.isEmpty() ? p.identity : p.name;
}

bool memberDeafened(const MemberInputs &in, const voice::VoiceParticipant &p)
{
    if (p.local)
        return in.deafened || in.serverDeafened;
    return flagOf(in.presenceDeafened, p.identity) || flagOf(in.presenceServerDeafened, p.identity);
}

bool memberMicOn(const MemberInputs &in, const voice::VoiceParticipant &p)
{
    // Tested before micEnabled, so deafened wins: a deafened member with an enabled microphone
    // still counts as off and gets both icons.
    if (memberDeafened(in, p))
        return false;
    if (p.micEnabled)
        return true;
    // Push-to-talk counts as on while micEnabled is false, whether or not the key is held;
    // pttMuted turns it off.
    if (p.local)
        return in.pttEnabled && !in.pttMuted;
    return flagOf(in.presenceMicEnabled, p.identity);
}

bool memberServerMuted(const MemberInputs &in, const voice::VoiceParticipant &p)
{
    return p.local ? in.serverMuted : flagOf(in.presenceServerMuted, p.identity);
}

bool memberServerDeafened(const MemberInputs &in, const voice::VoiceParticipant &p)
{
    return p.local ? in.serverDeafened : flagOf(in.presenceServerDeafened, p.identity);
}

bool forcedSpeaking(const MemberInputs &in, const voice::VoiceParticipant &p)
{
    return p.local ? in.pttActive : flagOf(in.presencePttActive, p.identity);
}

SpeechSignals speechOf(const voice::VoiceParticipant &p)
{
    return {p.local, p.speaking, 0.0};
}

std::optional<QString> memberUserId(const MemberInputs &in, const voice::VoiceParticipant &p)
{
    const QString mapped = in.identityToUserId ? in.identityToUserId->value(p.identity) : QString();
    return voice::voiceMenuUserId(mapped, p.identity);
}

double memberVolume(const MemberInputs &in, const voice::VoiceParticipant &p)
{
    const std::optional<QString> userId = memberUserId(in, p);
    return userId ? in.userVolumes.value(*userId, 1.0) : 1.0;
}

voice::ConnectionQuality memberQuality(const MemberInputs &in, const voice::VoiceParticipant &p)
{
    if (!in.connectionQualities)
        return voice::ConnectionQuality::Unknown;
    return in.connectionQualities->value(p.identity, voice::ConnectionQuality::Unknown);
}

QStringList waveSilenced(const MemberInputs &in)
{
    QStringList silenced;
    // The server mute needs its own test because memberMicOn does not look at it.
    for (const voice::VoiceParticipant &p : in.participants)
        if (!memberMicOn(in, p) || memberDeafened(in, p) || memberServerMuted(in, p))
            silenced.append(p.identity);
    return silenced;
}

StatusIcons statusIcons(const MemberInputs &in, const voice::VoiceParticipant &p)
{
    StatusIcons icons;
    if (!memberMicOn(in, p)) {
        const bool server = memberServerMuted(in, p);
        // The server flag only picks the kind of mark; whether there is one was decided by
        // memberMicOn above.
        icons.micOff = StatusMark{server, server ? QStringLiteral("voice_server_muted_tooltip") : QString()};
    }
    if (memberDeafened(in, p)) {
        const bool server = memberServerDeafened(in, p);
        icons.deafened = StatusMark{server, server ? QStringLiteral("voice_server_deafened_tooltip") : QString()};
    }
    if (!p.local) {
        const double volume = memberVolume(in, p);
        if (volumeBadgeShown(volume))
            icons.volume = volume;
    }
    return icons;
}

RingColour ringColour(VoiceGlow glow, bool muted)
{
    // The order is the priority: a muted member who plays a sound gets the soundboard ring, and a
    // muted one who speaks the muted ring.
    if (glow == VoiceGlow::soundboard)
        return RingColour::soundboard;
    if (muted)
        return RingColour::muted;
    return glow == VoiceGlow::speaking ? RingColour::speaking : RingColour::secondary;
}

GridShape gridShape(int count)
{
    GridShape shape;
    shape.columns = count <= 1 ? 1 : count <= 4 ? 2 : 3;
    // Integer division rounded up: 5 members in 3 columns give (5 + 2) / 3 = 2 rows. A count of 0
    // gives 0 rows, which gridTile answers with an empty rectangle.
    shape.rows = (count + shape.columns - 1) / shape.columns;
    return shape;
}

QRectF gridTile(int index, const GridShape &shape, const QRectF &area, bool rightToLeft)
{
    if (shape.rows <= 0)
        return {};
    const double w = area.width() / shape.columns;
    const double h = area.height() / shape.rows;
    int column = index % shape.columns;
    // Only the column is mirrored. In a 3 by 2 grid over 300 x 200 at the origin, tile 3 is column
    // 0, row 1, and moves from x 0 to x 200 while y stays 100.
    if (rightToLeft)
        column = shape.columns - 1 - column;
    return {area.left() + column * w, area.top() + (index / shape.columns) * h, w, h};
}

bool rowPressOpensMenu(RowPress press, bool narrow)
{
    switch (press) {
    case RowPress::tap:
        return narrow;
    case RowPress::longPress:
        return !narrow;
    case RowPress::secondary:
        return true;
    }
    return false;
}

} // namespace voice_view
