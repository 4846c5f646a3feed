#include "core/dm/dm_sidebar_rows.h"

#include <algorithm>
#include <limits>

#include "core/dm/dm_search.h"
#include "core/l10n/translations.h"

namespace dm {
namespace {

const Participant *partnerOf(const Conversation &c, const std::optional<QString> &me)
{
    for (const Participant &p : c.participants())
        if (!me || p.userId() != *me)
            return &p;
    return nullptr;
}

QString participantName(const Participant &p)
{
    if (p.displayName() && !p.displayName()->isEmpty())
        return *p.displayName();
    return p.username();
}

bool locked(const DmMessage &m)
{
    switch (m.encState()) {
    case EncState::noKey:
    case EncState::failed:
    case EncState::unavailable:
        return true;
    case EncState::ok:
        return false;
    case EncState::plaintext:
        break;
    }
    // Sealed and never opened (encryption is off on this device).
    return m.contentEnc() && !m.contentEnc()->isEmpty() && m.content().isEmpty();
}

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kDayMs = 24 * kHourMs;
constexpr qint64 kQuarterHourMs = 15 * kMinuteMs; // time zone offsets are whole quarters of an hour
constexpr qint64 kShortSpanMs = 7 * kDayMs;
constexpr qint64 kUnitBand = 1000; // more than any count of one unit within a short span

// A short span shows whole days, else whole hours, else whole minutes (a span ahead of now as
// "now"): one key per text shown.
qint64 shortSpanKey(qint64 agoMs)
{
    const qint64 span = std::max<qint64>(0, agoMs);
    if (span >= kDayMs)
        return 2 * kUnitBand + span / kDayMs;
    if (span >= kHourMs)
        return kUnitBand + span / kHourMs;
    return span / kMinuteMs;
}

// The rows' time texts for one mapping. A short span depends only on the whole units it shows and
// a local date only on the quarter hour, so each text is made once per key: formatting and the time
// zone lookups behind local dates cost more than the rest of a row.
class TimeTexts
{
public:
    explicit TimeTexts(const QDateTime &now) : m_now(now.toUTC()), m_nowMs(m_now.toMSecsSinceEpoch())
    {
        // Since the zone's last change of offset before now, local dates are a fixed shift away.
        m_offsetMs = qint64(m_zone.offsetFromUtc(m_now)) * 1000;
        if (m_zone.hasTransitions()) {
            // No change before now (a zone such as UTC): the offset was always this one.
            const QTimeZone::OffsetData last = m_zone.previousTransition(m_now);
            m_fixedSinceMs = last.atUtc.isValid() ? last.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        } else if (!m_zone.hasDaylightTime()) {
            m_fixedSinceMs = std::numeric_limits<qint64>::min();
        }
    }

    QString of(const QDateTime &then)
    {
        if (!then.isValid())
            return QString();
        const qint64 ms = then.toMSecsSinceEpoch();
        const qint64 ago = m_nowMs - ms;
        if (ago >= kShortSpanMs && ms >= m_fixedSinceMs) {
            const qint64 local = ms + m_offsetMs;
            const qint64 day = local / kDayMs - (local % kDayMs < 0 ? 1 : 0); // whole local days, rounded down
            auto it = m_days.constFind(day);
            if (it == m_days.constEnd())
                it = m_days.insert(day, dayMonthText(QDateTime::fromMSecsSinceEpoch(local, Qt::UTC).date()));
            return *it;
        }
        QHash<qint64, QString> &cache = ago < kShortSpanMs ? m_spans : m_dates;
        const qint64 key = ago < kShortSpanMs ? shortSpanKey(ago) : ms / kQuarterHourMs;
        auto it = cache.constFind(key);
        if (it == cache.constEnd())
            it = cache.insert(key, conversationTimeText(then, m_now, m_zone));
        return *it;
    }
    QString ofText(const QString &value)
    {
        if (value.isEmpty())
            return QString();
        QDateTime then = QDateTime::fromString(value, Qt::ISODateWithMs);
        if (!then.isValid())
            then = QDateTime::fromString(value, Qt::ISODate);
        return of(then);
    }

private:
    QDateTime m_now;
    qint64 m_nowMs;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    qint64 m_offsetMs = 0;
    qint64 m_fixedSinceMs = std::numeric_limits<qint64>::max(); // no shortcut unless the zone tells
    QHash<qint64, QString> m_spans;
    QHash<qint64, QString> m_dates;
    QHash<qint64, QString> m_days; // local day numbers while the offset is fixed
};

void fillPreview(SidebarRow &row, const Conversation &c, const SidebarInput &in, const QString &partnerName)
{
    if (!c.lastMessage())
        return;
    const DmMessage &last = *c.lastMessage();
    if (last.isCallLine()) {
        const bool mine = in.me && last.senderId() == *in.me;
        row.preview = in.callPreview ? in.callPreview(last, mine, mine ? QString() : partnerName)
                                     : i18n::tr(QStringLiteral("dm_sidebar_call"));
        return;
    }
    if (locked(last)) {
        row.previewLocked = true;
        row.preview = i18n::tr(QStringLiteral("dm_sidebar_encrypted"));
        return;
    }
    row.preview = last.content();
}

void fillBadge(SidebarRow &row, const SidebarInput &in)
{
    row.selected = in.selectedId && *in.selectedId == row.id;
    const int count = in.unread.value(row.id);
    if (count >= 1 && !row.selected) {
        row.unread = count;
        row.unreadBadge = unreadBadgeText(count);
    }
}

SidebarRow selfRow(const Conversation *self, const SidebarInput &in, TimeTexts &times)
{
    SidebarRow row;
    row.kind = SidebarRowKind::self;
    QString name;
    // The own participant record: in the self conversation first, then in any loaded one.
    const auto ownRecord = [&in](const Conversation &c) -> const Participant * {
        for (const Participant &p : c.participants())
            if (in.me && p.userId() == *in.me)
                return &p;
        return nullptr;
    };
    const Participant *own = self ? ownRecord(*self) : nullptr;
    for (int i = 0; !own && i < in.conversations.size(); ++i)
        own = ownRecord(in.conversations.at(i));
    if (own)
        name = participantName(*own);
    if (name.isEmpty())
        name = in.ownName;
    row.avatarName = name;
    row.name = i18n::trArgs(QStringLiteral("dm_self_name"), {{QStringLiteral("name"), name}});
    if (own)
        row.avatarUrl = own->avatarUrl();
    if (!self) {
        row.id = QStringLiteral("self");
        row.pendingSelf = true;
        return row;
    }
    row.conversation = *self;
    row.id = self->id();
    if (self->lastMessage()) {
        row.preview = self->lastMessage()->content();
        row.lastMessageTime = self->lastMessage()->createdAt().text();
        const std::optional<QDateTime> &at = self->lastMessage()->createdAtDt();
        row.timeText = at ? times.of(*at) : times.ofText(row.lastMessageTime);
    }
    row.muted = in.muted.contains(row.id);
    fillBadge(row, in);
    return row;
}

} // namespace

QString groupTitle(const Conversation &c, const std::optional<QString> &me)
{
    const QString trimmed = c.name().value_or(QString()).trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    QStringList names;
    for (const Participant &p : c.participants())
        if (!me || p.userId() != *me)
            names.append(participantName(p));
    names.removeAll(QString());
    return names.isEmpty() ? i18n::tr(QStringLiteral("direct_messages")) : names.join(QStringLiteral(", "));
}

QList<SidebarRow> mapSidebar(const SidebarInput &in)
{
    QList<SidebarRow> rows;
    QList<SidebarRow> requests;
    rows.reserve(in.conversations.size() + 2);
    rows.append(SidebarRow()); // the self row's place, filled once every conversation was seen
    const Conversation *self = nullptr;
    TimeTexts times(in.now);
    for (const Conversation &c : in.conversations) {
        if (c.isSelf()) {
            if (!self)
                self = &c;
            continue;
        }
        const Participant *partner = partnerOf(c, in.me);
        if (!c.isGroup() && c.participants().size() == 2 && partner && in.blocked.contains(partner->userId()))
            continue;
        // Filled in place: a row is large, and moving it costs as much as filling it.
        SidebarRow &row = (c.requestPending() ? requests : rows).emplaceBack();
        row.kind = c.requestPending() ? SidebarRowKind::request : SidebarRowKind::conversation;
        row.id = c.id();
        row.conversation = c;
        row.isGroup = c.isGroup();
        QString partnerName;
        if (partner) {
            partnerName = participantName(*partner);
            row.avatarUrl = partner->avatarUrl();
            row.status = partner->status();
            row.lastSeen = partner->lastSeen();
        }
        if (c.isGroup()) {
            row.name = groupTitle(c, in.me);
        } else {
            if (partner)
                row.partnerId = partner->userId();
            const auto fresh = partner ? in.presence.constFind(partner->userId()) : in.presence.constEnd();
            if (fresh != in.presence.constEnd()) {
                const User &user = *fresh;
                row.status = user.status();
                if (user.lastSeen())
                    row.lastSeen = user.lastSeen()->text();
                if (user.avatarUrl())
                    row.avatarUrl = user.avatarUrl();
                // The profile read since names the partner as they call themselves now.
                if (const std::optional<QString> &v = user.displayName(); v && !v->isEmpty())
                    partnerName = *v;
                else if (!user.username().isEmpty())
                    partnerName = user.username();
            }
            row.name = partnerName.isEmpty() ? i18n::tr(QStringLiteral("user")) : partnerName;
        }
        row.avatarName = row.name;
        fillPreview(row, c, in, row.name);
        if (c.lastMessage()) {
            row.lastMessageTime = c.lastMessage()->createdAt().text();
            const std::optional<QDateTime> &at = c.lastMessage()->createdAtDt(); // parsed once, with the record
            row.timeText = at ? times.of(*at) : times.ofText(row.lastMessageTime);
        } else {
            row.lastMessageTime = c.updatedAt();
            row.timeText = times.ofText(row.lastMessageTime);
        }
        row.muted = in.muted.contains(row.id);
        fillBadge(row, in);
    }
    rows.first() = selfRow(self, in, times);
    if (!requests.isEmpty()) {
        SidebarRow heading;
        heading.kind = SidebarRowKind::requestsHeader;
        heading.id = QStringLiteral("requests");
        heading.name = i18n::tr(QStringLiteral("dm_sidebar_requests"));
        heading.requestCount = int(requests.size());
        rows.append(std::move(heading));
        rows.append(std::move(requests));
    }
    return rows;
}

QHash<QString, int> unreadAfterLoad(const QList<Conversation> &conversations, const std::optional<QString> &selectedId)
{
    QHash<QString, int> out;
    for (const Conversation &c : conversations)
        if (c.unreadCount() >= 1 && !(selectedId && *selectedId == c.id()))
            out.insert(c.id(), int(std::min<qint64>(c.unreadCount(), std::numeric_limits<int>::max())));
    return out;
}

OpenedConversation openedConversation(const SidebarRow &row, int unread)
{
    // A User is read from its wire form only: the partner's fields as the row shows them.
    Json partner{{"id", row.partnerId ? Json(*row.partnerId) : Json(nullptr)},
                 {"display_name", row.name},
                 {"avatar_url", row.avatarUrl ? Json(*row.avatarUrl) : Json(nullptr)}};
    if (row.kind == SidebarRowKind::self)
        partner["avatar_name"] = row.avatarName;
    if (row.status)
        partner["status"] = *row.status;
    if (row.lastSeen)
        partner["last_seen"] = *row.lastSeen;
    for (const Participant &p : row.conversation.participants())
        if (row.partnerId && p.userId() == *row.partnerId)
            partner["username"] = p.username();
    return {.conversation = row.conversation, .partner = User::fromJson(partner), .unread = unread};
}

} // namespace dm
