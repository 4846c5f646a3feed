/*
 * Turns server wallet records into values the wallet screens can show as they are. An offer picked
 * by offerFor goes into both heroFor and chipInFor, which price a plan start the same way: debt
 * plus a week's cost, in capped arithmetic. planNoticeFor builds a notice whose key becomes a
 * dismissal entry, and the list helpers keep those entries short. historyRowFor puts a row
 * together from the icon, label, amount and tone helpers. Nothing is kept between calls except a
 * constant icon table, and texts come out in the language in force at the call.
 */
#include "core/wallet/wallet_rules.h"

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <limits>

#include "core/base/json.h"
#include "core/l10n/translations.h"

namespace wallet {

namespace {

QString planLabel(const QString &plan)
{
    return i18n::tr(QStringLiteral("sparks_plan_") + plan);
}

} // namespace

// The first "hosting" plan in the server's order wins. None also comes back for the free tier when
// the wallet lists no such plan, and callers then show no goal.
std::optional<SparksPlanDef> offerFor(const ServerWallet &wallet, const QString &tier)
{
    if (tier != u"free")
        return std::nullopt;
    for (const SparksPlanDef &def : wallet.plans)
        if (def.kind == u"hosting")
            return def;
    return std::nullopt;
}

namespace {

// The wallet's numbers come from the server, so sums and products stop at the ends of the range
// rather than wrap round.
qint64 addCapped(qint64 a, qint64 b)
{
    // A sum can only overflow when both numbers have the same sign, so the sign of b alone tells
    // which end was passed.
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

qint64 subCapped(qint64 a, qint64 b)
{
    // Taking away a negative number moves up, so here a negative b means the top end was passed,
    // the reverse of addCapped.
    qint64 difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return difference;
}

// A week of the plan: its daily cost times the days a start needs, never below 0.
qint64 weekOf(qint64 dailyCost, qint64 days)
{
    qint64 product = 0;
    if (__builtin_mul_overflow(std::max<qint64>(dailyCost, 0), std::max<qint64>(days, 0), &product))
        return std::numeric_limits<qint64>::max();
    return product;
}

} // namespace

int filledSegments(qint64 have, qint64 goal)
{
    if (goal <= 0)
        return kSegments;
    // The product is made in 128 bits because have * 7 may not fit in 64. Division rounds down, so
    // the last segment fills only once the goal is met: 50 of 100 gives 350 / 100 = 3, and 99 of
    // 100 gives 693 / 100 = 6.
    const __int128 n = __int128(std::max<qint64>(have, 0)) * kSegments / goal;
    return int(std::clamp<__int128>(n, 0, kSegments));
}

// A live plan wins over any offer, and without an offer the hero stays plain. For a lapsed plan
// with debt 30, a daily cost of 10 and 7 start days, week is 70 and goal 100; a balance of 40
// leaves toGo at 60.
Hero heroFor(const ServerWallet &wallet, const std::optional<SparksPlanDef> &offer)
{
    Hero hero;
    if (wallet.plan && wallet.plan->isLive()) {
        hero.kind = HeroKind::live;
        return hero;
    }
    if (!offer)
        return hero;
    hero.kind = HeroKind::goal;
    hero.lapsed = wallet.plan && wallet.plan->state == u"lapsed";
    // Debt counts only for a lapsed plan, and a negative one is taken as 0 so that it can't lower
    // the goal.
    hero.debt = hero.lapsed ? std::max<qint64>(wallet.plan->debt, 0) : 0;
    hero.week = weekOf(offer->dailyCost, wallet.minStartDays);
    hero.goal = addCapped(hero.debt, hero.week);
    hero.reached = wallet.balance >= hero.goal;
    hero.toGo = std::max<qint64>(subCapped(hero.goal, wallet.balance), 0);
    return hero;
}

// Uses the same sum as heroFor, so need matches the hero's goal for the same wallet and offer.
// need is filled even while a plan is live, but shortfall then stays 0.
ChipIn chipInFor(const ServerWallet &wallet, const std::optional<SparksPlanDef> &offer, qint64 myBalance)
{
    ChipIn c;
    const bool live = wallet.plan && wallet.plan->isLive();
    if (offer) {
        const qint64 debt = wallet.plan && wallet.plan->state == u"lapsed" ? std::max<qint64>(wallet.plan->debt, 0) : 0;
        c.need = addCapped(debt, weekOf(offer->dailyCost, wallet.minStartDays));
    }
    if (!live && offer)
        c.shortfall = std::max<qint64>(subCapped(c.need, wallet.balance), 0);
    // With nothing missing, enough is false, not true: it says that this viewer alone can close a
    // real gap. A shortfall of 60 needs a myBalance of at least 60.
    c.enough = c.shortfall >= 1 && myBalance >= c.shortfall;
    if (live)
        c.dailyCost = wallet.plan->dailyCost;
    else if (offer)
        c.dailyCost = offer->dailyCost;
    return c;
}

std::optional<qint64> packDays(qint64 sparks, qint64 dailyCost)
{
    // Besides ruling out a division by zero, this keeps negative costs out. Whole days only: 25
    // sparks at 10 a day give 2.
    if (dailyCost < 1)
        return std::nullopt;
    return sparks / dailyCost;
}

GiveChoices giveChoicesFor(qint64 balance, std::optional<qint64> initial)
{
    GiveChoices g;
    // std::clamp needs its low end no higher than its high end, so top is at least 1 even for an
    // empty balance. The selection is then 1, with no presets and no slider.
    const qint64 top = std::max<qint64>(balance, 1);
    g.selection = std::clamp<qint64>(initial.value_or(std::min<qint64>(balance, 50)), 1, top);
    // The strict comparison keeps the balance from appearing twice: 50 gives 10, 25, 50, and 30
    // gives 10, 25, 30.
    for (qint64 preset : {10, 25, 50})
        if (preset < balance)
            g.presets.append(preset);
    if (balance >= 1)
        g.presets.append(balance);
    g.slider = balance > 1;
    return g;
}

// The two random parts follow each other without padding or a separator, so the id's length varies
// and it can't be split back into its parts. They tell apart ids made in the same millisecond.
QString newSparksRequestId(qint64 nowMs)
{
    QRandomGenerator *random = QRandomGenerator::system();
    const quint32 a = random->generate() & 0x3FFFFFFFu;
    const quint32 b = random->generate() & 0x3FFFFFFFu;
    return QString::number(nowMs * 1000) + u'-' + QString::number(a) + QString::number(b);
}

qint64 graceDaysLeft(qint64 minutesLeft)
{
    if (minutesLeft <= 0)
        return 0;
    // Rounds up from quotient and remainder, since adding 1439 first could overflow near the top
    // of the range. 1440 minutes give 1 day, 1441 give 2.
    return minutesLeft / 1440 + (minutesLeft % 1440 != 0 ? 1 : 0);
}

QString noticeMoment(const QDateTime &moment)
{
    // QDateTime keeps milliseconds only, so the microseconds are always zero here.
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

// A running grace is tried first, so it hides a "moved" notice. Both keys hold the moment the
// state began rather than the days left, so a dismissal holds while the countdown changes, and a
// later grace with another start shows again.
std::optional<PlanNotice> planNoticeFor(const ServerWallet &wallet, const QDateTime &now)
{
    if (wallet.plan && wallet.plan->state == u"grace" && wallet.plan->graceStartedAt) {
        const QDateTime start = *wallet.plan->graceStartedAt;
        // In whole milliseconds, wide enough for any number of grace days the server sends.
        const __int128 endMs = __int128(start.toMSecsSinceEpoch()) + __int128(wallet.graceDays) * 86'400'000;
        const __int128 left = (endMs - now.toMSecsSinceEpoch()) / 60'000; // minutes, cut toward zero
        // Clamped before narrowing, because the 128-bit count may not fit. Less than a full minute
        // left has already become 0, which picks the "ended" text.
        const qint64 minutes =
            qint64(std::clamp<__int128>(left, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()));
        const qint64 days = graceDaysLeft(minutes);
        const QString plan = planLabel(wallet.plan->plan);
        const QString text =
            days > 0 ? i18n::trArgs(QStringLiteral("plan_notice_grace"),
                                    {{QStringLiteral("plan"), plan}, {QStringLiteral("days"), QString::number(days)}})
                     : i18n::trArgs(QStringLiteral("plan_notice_grace_ended"), {{QStringLiteral("plan"), plan}});
        return PlanNotice{QStringLiteral("grace"), text, QStringLiteral("grace:") + noticeMoment(start)};
    }
    if (wallet.movedToFreeAt && wallet.movedToFreeAt->secsTo(now) < kMovedNoticeSecs)
        return PlanNotice{QStringLiteral("moved"), i18n::tr(QStringLiteral("plan_notice_moved")),
                          QStringLiteral("moved:") + noticeMoment(*wallet.movedToFreeAt)};
    return std::nullopt;
}

// The key has colons of its own, so entries are meant to be compared whole, not split.
QString dismissalEntry(const QString &serverId, const PlanNotice &notice)
{
    return serverId + u':' + notice.key;
}

// An entry already held keeps its place and isn't moved to the end. Adding a new one to a full
// list of 40 drops the first, which is the oldest because entries are appended.
QStringList withDismissal(QStringList list, const QString &entry)
{
    if (list.contains(entry))
        return list;
    list.append(entry);
    while (list.size() > kMaxDismissed)
        list.removeFirst();
    return list;
}

QStringList dismissalsFrom(const std::optional<Json> &stored)
{
    QStringList out;
    if (!stored || !stored->is_array())
        return out;
    // Elements that aren't strings are skipped one by one, so a single odd value doesn't lose the
    // rest.
    for (const Json &entry : *stored)
        if (entry.is_string())
            out << QString::fromStdString(entry.get<std::string>());
    return out;
}

QString historyIconFor(const QString &type)
{
    static const QHash<QString, QString> icons{
        // process-wide constant table
        {QStringLiteral("gift"), QStringLiteral("card_giftcard")},
        {QStringLiteral("gift_out"), QStringLiteral("volunteer_activism")},
        {QStringLiteral("topup"), QStringLiteral("add_card")},
        {QStringLiteral("brazle"), QStringLiteral("rocket_launch")},
        {QStringLiteral("quest"), QStringLiteral("flag")},
        {QStringLiteral("quorin_world_win"), QStringLiteral("emoji_events")},
        {QStringLiteral("purchase"), QStringLiteral("storefront")},
        {QStringLiteral("refund"), QStringLiteral("undo")},
        {QStringLiteral("chargeback"), QStringLiteral("gavel")},
        {QStringLiteral("dispute_won"), QStringLiteral("verified")},
        {QStringLiteral("admin"), QStringLiteral("support_agent")},
        {QStringLiteral("starter"), QStringLiteral("celebration")},
    };
    // A type missing from the table gets the neutral "tune" icon, as historyLabelFor gives it the
    // "other" label; a new type needs an entry in both.
    return icons.value(type, QStringLiteral("tune"));
}

QString historyLabelFor(const SparksHistorySource &s)
{
    const QString &t = s.type;
    if (t == u"gift" || t == u"gift_out")
        return i18n::tr(QStringLiteral("sparks_history_gift"));
    if (t == u"topup")
        return i18n::tr(QStringLiteral("sparks_history_topup"));
    if (t == u"brazle") {
        const QString plan = i18n::trOr(QStringLiteral("sparks_plan_") + s.plan, s.plan);
        return i18n::trArgs(s.debt ? QStringLiteral("sparks_history_brazle_debt")
                                   : QStringLiteral("sparks_history_brazle"),
                            {{QStringLiteral("plan"), plan}});
    }
    if (t == u"quest")
        return i18n::tr(QStringLiteral("sparks_history_quest"));
    if (t == u"quorin_world_win")
        return i18n::tr(QStringLiteral("sparks_history_quorin_win"));
    if (t == u"purchase")
        return s.itemName.isEmpty() ? i18n::tr(QStringLiteral("sparks_history_purchase"))
                                    : i18n::trArgs(QStringLiteral("sparks_history_purchase_item"),
                                                   {{QStringLiteral("item"), s.itemName}});
    if (t == u"refund")
        return i18n::tr(QStringLiteral("sparks_history_refund"));
    if (t == u"chargeback")
        return i18n::tr(QStringLiteral("sparks_history_chargeback"));
    if (t == u"dispute_won")
        return i18n::tr(QStringLiteral("sparks_history_dispute_won"));
    if (t == u"admin")
        return i18n::tr(QStringLiteral("sparks_history_admin"));
    if (t == u"starter")
        return i18n::tr(QStringLiteral("sparks_history_starter"));
    return i18n::tr(QStringLiteral("sparks_history_other"));
}

QString historyAmount(qint64 delta)
{
    if (delta == 0)
        return QStringLiteral("0");
    // The smallest qint64 has no positive counterpart, so negating it would overflow. Its digits
    // are taken from the printed text with the sign cut off.
    const QString digits = delta == std::numeric_limits<qint64>::min() ? QString::number(delta).mid(1)
                                                                       : QString::number(delta > 0 ? delta : -delta);
    return (delta > 0 ? QStringLiteral("+") : QString(QChar(0x2212))) + digits;
}

Tone historyTone(qint64 delta)
{
    return delta > 0 ? Tone::positive : delta < 0 ? Tone::negative : Tone::zero;
}

// For a gift the viewer didn't make, the title is the giver; for an outgoing gift it is the
// server. These rows move the label into the subtitle. Other rows use the label as title and only
// the time below.
HistoryRow historyRowFor(const SparksHistoryItem &item, bool mine, const QString &when)
{
    HistoryRow row;
    const SparksHistorySource &s = item.source;
    const QString label = historyLabelFor(s);
    row.icon = historyIconFor(s.type);
    row.amount = historyAmount(item.delta);
    row.tone = historyTone(item.delta);
    // With no time the separator goes too, so the subtitle is the bare label.
    const QString dot = when.isEmpty() ? QString() : QStringLiteral(" · ");
    if (s.fromPerson() && !mine) {
        row.title = s.user && !s.user->isEmpty() ? *s.user : i18n::tr(QStringLiteral("sparks_history_a_supporter"));
        row.subtitle = label + dot + when;
    } else if (s.type == u"gift_out") {
        row.title =
            s.server && !s.server->isEmpty() ? *s.server : i18n::tr(QStringLiteral("sparks_history_server_gone"));
        row.subtitle = label + dot + when;
    } else {
        row.title = label;
        row.subtitle = when;
    }
    return row;
}

} // namespace wallet
