/*
 * Reads round results from the core service and holds the presenter that lets one notice be open
 * at a time. Results arrive through `refresh`, `onEvent` or `add`, wait in the queue and are
 * announced by `present`; `showNow` takes one out and records it as shown, while
 * `announcementDone` moves an unused one to the back. The presenter has no timer: its owner must
 * call `present` again when quiet returns or a notice closes.
 */
#include "core/home/round_results.h"

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "core/models/record_rules.h"

#include <cmath>

#include <algorithm>

namespace home {
namespace {

QCoro::Task<QList<RoundResult>> fetchUnseen(std::shared_ptr<ApiClient> core)
{
    if (!core)
        throw NetworkException(QStringLiteral("no client"));
    const Json reply = co_await core->get(QStringLiteral("/quorin-world/results"));
    co_return RoundResult::listFrom(reply);
}

QCoro::Task<> postSeen(std::shared_ptr<ApiClient> core, QString gameId)
{
    if (!core)
        throw NetworkException(QStringLiteral("no client"));
    co_await core->post(QStringLiteral("/quorin-world/results/%1/seen").arg(api::pathSegment(gameId)));
}

} // namespace

namespace {

// The value's text form; empty for a missing value, an object or a list.
QString resultText(const Json &object, const char *key)
{
    const Json *v = rules::value(object, key);
    if (!v || v->is_null() || v->is_object() || v->is_array())
        return {};
    return rules::plainText(*v);
}

qint64 wholeOf(const Json &object, const char *key)
{
    const Json *v = rules::value(object, key);
    if (!v || !v->is_number())
        return 0;
    // Cuts toward zero, so 2.9 reads as 2. The finite check comes first because converting NaN or
    // infinity to an integer is undefined.
    const double d = v->get<double>();
    return std::isfinite(d) ? qint64(std::trunc(d)) : 0;
}

bool trueOf(const Json &object, const char *key)
{
    const Json *v = rules::value(object, key);
    return v && v->is_boolean() && v->get<bool>();
}

} // namespace

std::optional<RoundResult> RoundResult::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    // A numeric id is taken as text as well, and `game_id` is only tried when `gameId` gives
    // nothing.
    QString gameId = resultText(value, "gameId");
    if (gameId.isEmpty())
        gameId = resultText(value, "game_id");
    if (gameId.isEmpty())
        return std::nullopt;
    RoundResult r{gameId, value};
    const Json *clanValue = rules::value(value, "clan");
    // An empty object stands in for a missing or malformed clan, so the reads below yield their
    // empty and zero defaults and the result is kept.
    const Json clan = clanValue && clanValue->is_object() ? *clanValue : Json::object();
    r.tag = resultText(clan, "tag");
    r.name = resultText(clan, "name");
    r.place = wholeOf(clan, "place");
    r.points = wholeOf(clan, "points");
    r.prize = wholeOf(clan, "prize");
    r.won = trueOf(clan, "won");
    r.clans = wholeOf(value, "clans");
    r.score = wholeOf(value, "score");
    r.rank = wholeOf(value, "rank");
    r.players = wholeOf(value, "players");
    const Json *rewards = rules::value(value, "rewards");
    if (rewards && rewards->is_object()) {
        if (const Json *items = rules::value(*rewards, "items"); items && items->is_array())
            for (const Json &item : *items) {
                if (!item.is_object())
                    continue;
                RoundRewardItem entry{resultText(item, "itemId"), resultText(item, "name"), resultText(item, "reason")};
                if (!entry.itemId.isEmpty())
                    r.rewards.items.append(entry);
            }
        r.rewards.victor = trueOf(*rewards, "victor");
        r.rewards.usurper = trueOf(*rewards, "usurper");
        r.rewards.usurperStreak = wholeOf(*rewards, "usurperStreak");
        r.rewards.gameWonCounted = trueOf(*rewards, "gameWonCounted");
        static const QStringList kStyles{"roman", "gothic", "medieval", "japanese", "desert"};
        const Json *style = rules::value(*rewards, "fortressStyle");
        if (style && style->is_string() && kStyles.contains(QString::fromStdString(style->get<std::string>())))
            r.rewards.fortressStyle = QString::fromStdString(style->get<std::string>());
    }
    return r;
}

QString roundResultHeadline(const RoundResult &result)
{
    if (result.won)
        return i18n::trArgs(QStringLiteral("qk_results_clan_won"), {{QStringLiteral("clan"), result.clanLabel()}});
    return i18n::trArgs(QStringLiteral("qk_results_clan_placed"),
                        {{QStringLiteral("clan"), result.clanLabel()},
                         {QStringLiteral("place"), QString::number(result.place)},
                         {QStringLiteral("clans"), QString::number(result.clans)}});
}

QList<RoundResult> RoundResult::listFrom(const Json &reply)
{
    const Json *items = rules::value(reply, "results");
    QList<RoundResult> out;
    if (!items || !items->is_array())
        return out;
    for (const Json &item : *items)
        if (auto result = fromJson(item))
            out.append(std::move(*result));
    return out;
}

QCoro::Task<QList<RoundResult>> unseenRoundResults(const AppModeState &mode, std::shared_ptr<ApiClient> core)
{
    // The lambda and the task it starts each hold the client, which therefore outlives the
    // request.
    auto call = coreOnlyCall<QList<RoundResult>>(
        mode, {}, [core] { return fetchUnseen(core); }, QStringLiteral("loadRoundResults"));
    co_return co_await std::move(call);
}

QCoro::Task<> markRoundResultSeen(const AppModeState &mode, std::shared_ptr<ApiClient> core, QString gameId)
{
    auto call = coreOnlyCallVoid(
        mode, [core, gameId] { return postSeen(core, gameId); }, QStringLiteral("markRoundResultSeen"));
    co_await std::move(call);
}

RoundResultsPresenter::RoundResultsPresenter(Hooks hooks, QObject *parent) : QObject(parent), m_hooks(std::move(hooks))
{}

void RoundResultsPresenter::add(const RoundResult &result)
{
    // `m_shown` is never emptied, so a result that a later `refresh` loads again is dropped here
    // for as long as the presenter lives.
    if (m_disposed || m_shown.contains(result.gameId))
        return;
    for (const RoundResult &queued : std::as_const(m_queue))
        if (queued.gameId == result.gameId)
            return;
    m_queue.append(result);
    present();
}

void RoundResultsPresenter::showNow(const RoundResult &result)
{
    // A result is shown once, whether it came from the list, the socket or a notice's action.
    if (m_disposed || m_shown.contains(result.gameId))
        return;
    m_queue.removeIf([&result](const RoundResult &r) { return r.gameId == result.gameId; });
    // Recorded before the hook runs, so a nested call for the same id returns early instead of
    // showing it twice.
    m_shown.insert(result.gameId);
    // Frees the slot when the result came from its own notice, or `present` below could announce
    // nothing. A notice for another result keeps the slot, and `present` then waits for it.
    if (m_announced == result.gameId)
        m_announced.reset();
    if (m_hooks.show)
        m_hooks.show(result);
    present();
}

QCoro::Task<> RoundResultsPresenter::refresh()
{
    if (m_disposed || !m_hooks.load)
        co_return;
    // The presenter may be destroyed while the load is awaited; the guard is checked before any
    // member is touched again. If it was only disposed, `add` drops the results.
    async::OwnerGuard guard(this);
    auto loading = m_hooks.load();
    const QList<RoundResult> results = co_await std::move(loading);
    if (!guard)
        co_return;
    for (const RoundResult &result : results)
        add(result);
}

void RoundResultsPresenter::onEvent(const Json &event)
{
    if (const auto result = RoundResult::fromJson(rules::raw(event, "result")))
        add(*result);
}

void RoundResultsPresenter::present()
{
    if (m_disposed || m_announced || m_queue.isEmpty())
        return;
    // An unset hook counts as quiet. When not quiet the queue is left as it is, and nothing here
    // retries.
    if (m_hooks.isQuiet && !m_hooks.isQuiet())
        return;
    // A copy, since the hook may call back and change the queue. The slot is taken before the hook
    // runs, so a nested `present` returns, and the head stays queued until `showNow` removes it.
    const RoundResult head = m_queue.first();
    m_announced = head.gameId;
    if (m_hooks.announce)
        m_hooks.announce(head);
}

void RoundResultsPresenter::announcementDone()
{
    if (!m_announced)
        return;
    // The unused one goes to the back, so one result never holds up the others.
    const QString id = *m_announced;
    m_announced.reset();
    const auto it =
        std::find_if(m_queue.begin(), m_queue.end(), [&id](const RoundResult &r) { return r.gameId == id; });
    // Queue A, B with A announced becomes B, A, so the next `present` takes B. Presenting it is
    // left to a later call.
    if (it != m_queue.end()) {
        const RoundResult moved = *it;
        m_queue.erase(it);
        m_queue.append(moved);
    }
}

void RoundResultsPresenter::dispose()
{
    // Final: `add`, `showNow`, `refresh` and `present` return early from here on, and a load still
    // running adds nothing.
    m_disposed = true;
    m_queue.clear();
    m_announced.reset();
}

QStringList RoundResultsPresenter::queuedIds() const
{
    QStringList out;
    for (const RoundResult &result : m_queue)
        out.append(result.gameId);
    return out;
}

} // namespace home
