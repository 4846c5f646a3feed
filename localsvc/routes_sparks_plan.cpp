// A server wallet's plan on the central service: the hosting plan a free server may start from
// its wallet, paid a day ahead from the wallet on the service clock. A day the wallet cannot pay
// starts the grace period (the plan stays, its cost becomes debt); a wallet that covers the debt
// and a day's cost again ends it; grace days without that lapse the plan and move the server back
// to the free tier. Only the owner starts and stops it; any member sets whether they show.
#include "access.h"
#include "central_area.h"
#include "community_area.h"
#include "database.h"
#include "handler_support.h"

namespace localsvc {

namespace {

// One plan day is 86,400,000 ms. The product is computed in int, where it still fits; a longer
// span such as 30 days would overflow there and needs a qint64 factor first.
constexpr qint64 kPlanDayMs = 24 * 3600 * 1000;
// Days of cost the wallet must hold at the start, on top of any debt. They are only checked for,
// not taken: the start itself pays a single day.
constexpr qint64 kMinStartDays = 7;
constexpr qint64 kGraceDays = 3;

// One entry of the plan catalogue. The cost is copied into the server's row when a plan starts,
// and settling charges that copy, so a changed price here reaches a running plan only when it is
// started anew.
struct PlanDef
{
    const char *name;
    const char *kind;
    qint64 dailyCost;
};
constexpr PlanDef kPlans[] = {{"hosting_small", "hosting", 10}};

// Finds a catalogue entry by its exact name and returns null for an unknown one. The pointer leads
// into the constant table, so it stays valid and nobody frees it.
const PlanDef *planNamed(const QString &name)
{
    for (const PlanDef &def : kPlans)
        if (name == QLatin1String(def.name))
            return &def;
    return nullptr;
}

// Grace counts as live: the server keeps its tier and goes on being settled. Every other state,
// "lapsed" included, ends both.
bool isLive(const QString &state)
{
    return state == QLatin1String("active") || state == QLatin1String("grace");
}

} // namespace

// Brings the plan up to the present by walking day by day from paid_until_ms to now, so any number
// of days since the last call is caught up in one go. A server without a row, or with a plan that
// is no longer live, is left untouched. The amounts are worked out in local variables and written
// together at the end. It opens its own transaction, so callers must not hold one.
void CentralArea::settleSparksPlan(const QString &communityId)
{
    auto plan = core.db->one(QStringLiteral("SELECT * FROM sparks_plans WHERE community_id = ?"), {communityId});
    if (!plan || !isLive(plan->value(QStringLiteral("state")).toString()))
        return;
    const qint64 now = core.nowMs();
    const qint64 cost = plan->value(QStringLiteral("daily_cost")).toLongLong();
    QString state = plan->value(QStringLiteral("state")).toString();
    qint64 paidUntil = plan->value(QStringLiteral("paid_until_ms")).toLongLong();
    QVariant graceStart = plan->value(QStringLiteral("grace_started_at_ms"));
    qint64 debt = plan->value(QStringLiteral("debt")).toLongLong();
    qint64 balance = core.db->one(QStringLiteral("SELECT clan_wallet FROM communities WHERE id = ?"), {communityId})
                         ->value(QStringLiteral("clan_wallet"))
                         .toLongLong();
    const QString planName = plan->value(QStringLiteral("plan")).toString();
    qint64 spent = 0;
    QVariant movedAt;
    core.db->transaction();
    // A day falls due at the very instant paidUntil is reached, hence <=. Example with cost 10,
    // wallet 5 and paid until day 10, settled at day 12.5: days 10, 11 and 12 go unpaid, debt
    // grows to 30, grace starts at day 10 and paidUntil ends at day 13. At day 13 the check for
    // lapsing comes before the payment, so the plan lapses even if the wallet has been filled by
    // then.
    while (paidUntil <= now) {
        // Grace days that all went unpaid lapse the plan at their end.
        if (state == QLatin1String("grace") && paidUntil >= graceStart.toLongLong() + kGraceDays * kPlanDayMs) {
            // The debt stays in the row of a lapsed plan, and a later start asks for it. The move
            // is dated to the end of the grace days, not to the moment somebody happened to
            // settle.
            state = QStringLiteral("lapsed");
            movedAt = graceStart.toLongLong() + kGraceDays * kPlanDayMs;
            break;
        }
        // Debt and the new day are paid together or not at all. With debt 20 and cost 10, a wallet
        // of 29 pays nothing and the debt grows to 30.
        if (balance >= debt + cost) {
            balance -= debt + cost;
            spent += debt + cost;
            // One history entry covers debt and day in a single negative amount; its last value is
            // "debt" if any was owed, otherwise the plan's name.
            writeSparksHistory(QStringLiteral("server"), communityId, -(debt + cost), QStringLiteral("brazle"),
                               QVariant(), QVariant(),
                               debt > 0 ? QVariant(QStringLiteral("debt")) : QVariant(planName));
            debt = 0;
            state = QStringLiteral("active");
            graceStart = QVariant();
        } else {
            // Only the first unpaid day sets the start of grace. Setting it again on later days
            // would keep pushing the end away, and the plan would never lapse.
            if (state != QLatin1String("grace")) {
                state = QStringLiteral("grace");
                graceStart = paidUntil;
            }
            debt += cost;
        }
        // The day moves on whether it was paid or became debt, which is also what ends the loop.
        paidUntil += kPlanDayMs;
    }
    // Subtracts the sum instead of storing the local balance, so the stored wallet changes by
    // exactly what was spent here.
    core.db->exec(QStringLiteral("UPDATE communities SET clan_wallet = clan_wallet - ? WHERE id = ?"),
                  {spent, communityId});
    core.db->exec(
        QStringLiteral("UPDATE sparks_plans SET state = ?, paid_until_ms = ?, grace_started_at_ms = ?, debt = ?"
                       " WHERE community_id = ?"),
        {state, paidUntil, graceStart, debt, communityId});
    if (!movedAt.isNull())
        core.db->exec(QStringLiteral("UPDATE communities SET moved_to_free_at_ms = ? WHERE id = ?"),
                      {movedAt, communityId});
    core.db->commit();
}

// Adds the plan part of the wallet answer: the catalogue and limits in any case, the server's own
// plan only if it has a row. It reads without settling, so state and debt are as last stored.
void CentralArea::addSparksPlan(Json &wallet, const QString &communityId, qint64 balance)
{
    Json plans = Json::object();
    for (const PlanDef &def : kPlans)
        plans[def.name] = Json{{"kind", def.kind}, {"daily_cost", def.dailyCost}};
    wallet["plans"] = plans;
    wallet["min_start_days"] = kMinStartDays;
    wallet["grace_days"] = kGraceDays;
    const auto c =
        core.db->one(QStringLiteral("SELECT moved_to_free_at_ms FROM communities WHERE id = ?"), {communityId});
    if (c && !c->value(QStringLiteral("moved_to_free_at_ms")).isNull())
        wallet["moved_to_free_at"] = s(iso(c->value(QStringLiteral("moved_to_free_at_ms")).toLongLong()));
    const auto plan = core.db->one(QStringLiteral("SELECT * FROM sparks_plans WHERE community_id = ?"), {communityId});
    if (!plan)
        return;
    const qint64 cost = plan->value(QStringLiteral("daily_cost")).toLongLong();
    const QString state = plan->value(QStringLiteral("state")).toString();
    Json p{{"plan", s(plan->value(QStringLiteral("plan")).toString())},
           {"daily_cost", cost},
           {"state", s(state)},
           {"debt", plan->value(QStringLiteral("debt")).toLongLong()}};
    if (!plan->value(QStringLiteral("grace_started_at_ms")).isNull())
        p["grace_started_at"] = s(iso(plan->value(QStringLiteral("grace_started_at_ms")).toLongLong()));
    wallet["plan"] = p;
    // The cost test guards the division. Whole days only: a balance of 45 at cost 10 gives 4. In
    // grace the answer is 0 whatever the wallet holds, and a lapsed plan gets no "days_left" at
    // all.
    if (isLive(state) && cost > 0)
        wallet["days_left"] = state == QLatin1String("grace") ? 0 : balance / cost;
}

QString CentralArea::sparksTier(const QString &communityId)
{
    // As last settled: a listing reads, it does not charge.
    const auto plan =
        core.db->one(QStringLiteral("SELECT plan, state FROM sparks_plans WHERE community_id = ?"), {communityId});
    return plan && isLive(plan->value(QStringLiteral("state")).toString())
               ? plan->value(QStringLiteral("plan")).toString()
               : QStringLiteral("free");
}

// DELETE stops the plan and any other method reaching this point starts one. The code relies on
// refuse not returning: def and plan are used afterwards without another check.
HttpResponse CentralArea::sparksPlan(Ctx &ctx, const QVariantMap &server)
{
    const QString communityId = server.value(QStringLiteral("id")).toString();
    if (server.value(QStringLiteral("owner_id")).toString() != ctx.userId())
        refuse(403, "NOT_OWNER", QStringLiteral("Only the server's owner runs its plan"));
    // Settled first so that the checks below see today's state. A plan whose grace has run out
    // becomes lapsed here and may be started again in the same request.
    settleSparksPlan(communityId);
    const auto plan = core.db->one(QStringLiteral("SELECT * FROM sparks_plans WHERE community_id = ?"), {communityId});
    const bool live = plan && isLive(plan->value(QStringLiteral("state")).toString());
    if (ctx.is("DELETE")) {
        if (!plan)
            refuse(404, "NO_PLAN", QStringLiteral("The server runs no plan"));
        core.db->exec(QStringLiteral("DELETE FROM sparks_plans WHERE community_id = ?"), {communityId});
        return jsonResponse(200, Json{{"ok", true}});
    }
    const PlanDef *def = planNamed(*ctx.text("plan"));
    if (!def || QLatin1String(def->kind) != QLatin1String("hosting"))
        refuse(400, "PLAN_UNKNOWN", QStringLiteral("That plan is not offered"), QStringLiteral("plan"));
    if (live)
        refuse(400, "NOT_FREE_TIER", QStringLiteral("The server already runs a plan"));
    // A lapsed row still carries its debt. With 30 owed and a daily cost of 10 the wallet must
    // hold 30 + 7 * 10 = 100; the settling below then takes 40 and leaves 60.
    const qint64 debt = plan ? plan->value(QStringLiteral("debt")).toLongLong() : 0;
    const qint64 balance =
        core.db->one(QStringLiteral("SELECT clan_wallet FROM communities WHERE id = ?"), {communityId})
            ->value(QStringLiteral("clan_wallet"))
            .toLongLong();
    if (balance < debt + def->dailyCost * kMinStartDays)
        refuse(402, "NOT_ENOUGH_SPARKS", QStringLiteral("The wallet holds too few Sparks to start the plan"));
    const qint64 now = core.nowMs();
    core.db->transaction();
    // The table keeps one row per server, so starting over a lapsed plan rewrites that row. The
    // paid time is set to now, which makes the first day due at once.
    core.db->exec(
        QStringLiteral("INSERT INTO sparks_plans (community_id, plan, daily_cost, state, paid_until_ms, debt)"
                       " VALUES (?, ?, ?, 'active', ?, ?) ON CONFLICT (community_id) DO UPDATE SET"
                       " plan = excluded.plan, daily_cost = excluded.daily_cost, state = 'active',"
                       " paid_until_ms = excluded.paid_until_ms, grace_started_at_ms = NULL, debt = excluded.debt"),
        {communityId, QString::fromLatin1(def->name), def->dailyCost, now, debt});
    core.db->exec(QStringLiteral("UPDATE communities SET moved_to_free_at_ms = NULL WHERE id = ?"), {communityId});
    // Must be committed before settling, which begins a transaction of its own.
    core.db->commit();
    settleSparksPlan(communityId); // the first day (and any debt) is paid now
    return jsonResponse(200, Json{{"ok", true}});
}

// Changes only the caller's own contribution row in this server. When no row matches, the member
// has not given anything and gets a 404.
HttpResponse CentralArea::sparksVisibility(Ctx &ctx, const QString &communityId)
{
    const std::optional<bool> show = ctx.flag("show_publicly");
    if (!show)
        refuse(400, "INVALID_FIELD", QStringLiteral("show_publicly is true or false"), QStringLiteral("show_publicly"));
    core.db->exec(
        QStringLiteral("UPDATE sparks_contributions SET show_publicly = ? WHERE community_id = ? AND user_id = ?"),
        {*show ? 1 : 0, communityId, ctx.userId()});
    if (core.db->changed() != 1)
        refuse(404, "NO_CONTRIBUTION", QStringLiteral("You have not given to this server"));
    return jsonResponse(200, Json{{"show_publicly", *show}});
}

} // namespace localsvc
