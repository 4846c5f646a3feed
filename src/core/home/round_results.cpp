#include "core/home/round_results.h"

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/models/record_rules.h"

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

std::optional<RoundResult> RoundResult::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const Json *id = rules::value(value, "game_id");
    if (!id || id->is_object() || id->is_array())
        return std::nullopt;
    const QString gameId = rules::plainText(*id);
    if (gameId.isEmpty())
        return std::nullopt;
    return RoundResult{gameId, value};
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
    m_shown.insert(result.gameId);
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
    if (m_hooks.isQuiet && !m_hooks.isQuiet())
        return;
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
    if (it != m_queue.end()) {
        const RoundResult moved = *it;
        m_queue.erase(it);
        m_queue.append(moved);
    }
}

void RoundResultsPresenter::dispose()
{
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
