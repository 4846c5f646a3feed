/*
 * Turns call and conversation records into the strings and sizes the call views show. The
 * functions are pure apart from the translation lookup: they keep no state and need no order of
 * calls. Names of participants all go through nameOf(), so titles, cards and panels agree on them.
 */
#include "core/dm/dm_call_text.h"

#include <QStringList>

#include <algorithm>

#include "core/l10n/translations.h"

namespace dm {

namespace {
constexpr double kPanelShare = 0.45;
constexpr int kPanelMinPx = 220;
constexpr int kPanelMaxPx = 520;
constexpr int kConversationMinPx = 300; // kept for the conversation under the panel
} // namespace

// Each unit is cut down, never rounded up: 59 gives 59 s, 119 gives 1 min, and 3725 gives 62 whole
// minutes, shown as 1 h 2 min. A negative duration counts as 0 s.
QString formatCallDuration(std::chrono::seconds duration)
{
    const qint64 s = std::max<qint64>(0, duration.count());
    if (s < 60)
        return i18n::trArgs(QStringLiteral("dm_call_dur_s"), {{QStringLiteral("v"), QString::number(s)}});
    const qint64 m = s / 60;
    if (m < 60)
        return i18n::trArgs(QStringLiteral("dm_call_dur_min"), {{QStringLiteral("v"), QString::number(m)}});
    return i18n::trArgs(QStringLiteral("dm_call_dur_h"), {{QStringLiteral("h"), QString::number(m / 60)},
                                                          {QStringLiteral("m"), QString::number(m % 60)}});
}

QString callLineText(const DmMessage &message, bool mine, const QString &name)
{
    // An answered call reads the same for both sides; `mine` only matters once the call was
    // missed.
    if (!message.callMissed())
        return i18n::trArgs(
            QStringLiteral("dm_call_line_lasted"),
            {{QStringLiteral("name"), name}, {QStringLiteral("duration"), formatCallDuration(message.callDuration())}});
    if (mine)
        return i18n::tr(QStringLiteral("dm_call_line_no_answer"));
    return i18n::trArgs(QStringLiteral("dm_call_line_missed"), {{QStringLiteral("name"), name}});
}

namespace {
QString nameOf(const Participant &p)
{
    return p.displayName() && !p.displayName()->isEmpty() ? *p.displayName() : p.username();
}
} // namespace

QString callConversationTitle(const Conversation &conversation, const QString &me)
{
    // Only a group's own name is used. A direct conversation, or a group whose name is empty, is
    // titled by its other participants.
    if (conversation.isGroup() && conversation.name() && !conversation.name()->isEmpty())
        return *conversation.name();
    QStringList names;
    for (const Participant &p : conversation.participants())
        if (p.userId() != me)
            names.append(nameOf(p));
    return names.join(QStringLiteral(", "));
}

IncomingCallText incomingCallText(const QString &startedBy, const std::optional<Conversation> &conversation,
                                  const QString &me)
{
    IncomingCallText out;
    if (!conversation)
        return out;
    // An empty startedBy must match nobody, or a participant with an empty id would pass for the
    // caller.
    for (const Participant &p : conversation->participants())
        if (!startedBy.isEmpty() && p.userId() == startedBy) {
            out.callerName = nameOf(p);
            out.avatarUrl = p.avatarUrl();
            break;
        }
    if (conversation->isGroup())
        out.subtitle = callConversationTitle(*conversation, me);
    return out;
}

QList<Participant> ringingParticipants(const Conversation &conversation, const std::optional<DmCall> &call,
                                       const QString &me)
{
    QList<Participant> out;
    if (!call)
        return out;
    const QStringList inRoom = call->inRoomIds();
    // The user's own presence doesn't count here: someone who calls and waits alone in the room
    // still sees who is being rung.
    if (std::any_of(inRoom.cbegin(), inRoom.cend(), [&me](const QString &id) { return id != me; }))
        return out;
    const QStringList ringing = call->ringingIds();
    // Walking the participants instead of the ringing ids keeps the conversation's order and drops
    // ids that aren't part of it.
    for (const Participant &p : conversation.participants())
        if (p.userId() != me && ringing.contains(p.userId()))
            out.append(p);
    return out;
}

QString participantCallName(const Participant &participant)
{
    return nameOf(participant);
}

// A window of 800 gives 360, which needs 660 available; with 659 the answer is none. The panel is
// never shrunk to fit: a window of 400 gives 180, raised to 220.
std::optional<int> callPanelHeight(int windowHeight, int availableHeight)
{
    const int h = std::clamp(int(windowHeight * kPanelShare), kPanelMinPx, kPanelMaxPx);
    if (availableHeight - h >= kConversationMinPx)
        return h;
    return std::nullopt;
}

} // namespace dm
