/*
 * Sends bot interactions over HTTP and polls them until they settle. The file-local coroutines do
 * the requests and turn failures into result values, so the service and the runner only choose a
 * client and hand over their arguments. Both settle paths wrap getInteraction in a Fetch and share
 * one static polling loop, which asks, checks the state and the deadline, then waits on a timer.
 * The service looks a client up by URL per call, while a runner keeps the one it got at
 * construction.
 */
#include "core/services/messaging/interaction_service.h"

#include <QPointer>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/base/clock.h"

namespace {

// Turns a null client into an exception, so that having no client takes the same failure path as a
// failed request in the coroutines below.
std::shared_ptr<ApiClient> needInteractionClient(std::shared_ptr<ApiClient> client)
{
    if (!client)
        throw NetworkException(QStringLiteral("no client"));
    return client;
}

QString interactionPath(const QString &id, const char *tail = "")
{
    return QStringLiteral("/interactions/") + api::pathSegment(id) + QLatin1String(tail);
}

// Exactly one of the two result fields is set: the parsed interaction, or the detail text of
// whatever was thrown by the client check, the request or the parsing.
QCoro::Task<InvokeResult> postInteraction(std::shared_ptr<ApiClient> client, Json body)
{
    auto post = caught([&] { return needInteractionClient(client)->post(QStringLiteral("/interactions"), std::move(body)); },
                       [](const Json &reply) { return Interaction::fromJson(reply); });
    const Caught<Interaction> interaction = co_await std::move(post);
    InvokeResult result;
    if (!interaction.error)
        result.interaction = *interaction.value;
    else
        result.error = describeFailure(interaction.error).detail;
    co_return result;
}

QCoro::Task<std::optional<Interaction>> getInteraction(std::shared_ptr<ApiClient> client, QString id)
{
    std::optional<Interaction> result;
    try {
        auto get = needInteractionClient(client)->get(interactionPath(id));
        const Json reply = co_await std::move(get);
        result = Interaction::fromJson(reply);
    } catch (...) {
        result.reset(); // any failure reads as "not known yet"; settling polls again
    }
    co_return result;
}

QCoro::Task<EphemeralFetch> getEphemeral(std::shared_ptr<ApiClient> client, QString id)
{
    EphemeralFetch result;
    try {
        auto get = needInteractionClient(client)->get(interactionPath(id, "/ephemeral"));
        const Json reply = co_await std::move(get);
        result.response = EphemeralResponse::fromJson(reply);
    } catch (const ApiException &e) {
        // A 404 means there is no private answer, so both fields stay at their defaults. Any other
        // status, say 500, marks the answer as lost.
        result.lost = e.status != 404;
    } catch (...) {
        result.lost = true;
    }
    co_return result;
}

// Waits `delay` on `timers`, or less when `owner` (if any) is destroyed meanwhile.
QCoro::Task<> pollWait(TimerSource &timers, std::chrono::milliseconds delay, QPointer<QObject> owner)
{
    auto done = std::make_shared<async::CompletionSignal>();
    // The signal object is the context of both the timer and the connection. The connection is
    // queued so that the waiting coroutine resumes from the event loop and not inside the owner's
    // destructor.
    auto handle = timers.start(done.get(), delay, [d = done.get()] { d->complete(); });
    QMetaObject::Connection ownerGone;
    if (owner)
        ownerGone = QObject::connect(
            owner.data(), &QObject::destroyed, done.get(), [d = done.get()] { d->complete(); }, Qt::QueuedConnection);
    co_await done->wait();
    // The wait may have ended through the owner while the timer still runs, or the other way
    // round, so both sources are detached. Disconnecting the default connection of an ownerless
    // wait does nothing.
    handle->cancel();
    QObject::disconnect(ownerGone);
}

} // namespace

Json InteractionInput::body() const
{
    Json body{{"bot_id", botId}, {"channel_id", channelId}, {"type", type}};
    if (!command.isEmpty())
        body["command"] = command;
    // A value that is not a JSON object is left out just like an empty one; `fields` follows the
    // same rule.
    if (options.is_object() && !options.empty())
        body["options"] = options;
    if (!customId.isEmpty())
        body["custom_id"] = customId;
    if (!values.isEmpty()) {
        Json list = Json::array();
        for (const QString &v : values)
            list.push_back(v);
        body["values"] = std::move(list);
    }
    if (fields.is_object() && !fields.empty())
        body["fields"] = fields;
    if (!messageId.isEmpty())
        body["message_id"] = messageId;
    if (!interactionId.isEmpty())
        body["interaction_id"] = interactionId;
    return body;
}

std::shared_ptr<ApiClient> InteractionService::clientFor(const QString &baseUrl)
{
    return m_api.clientFor(CommunityTarget::atUrl(baseUrl));
}

QCoro::Task<InvokeResult> InteractionService::invoke(QString baseUrl, InteractionInput input)
{
    return postInteraction(clientFor(baseUrl), input.body());
}

QCoro::Task<std::optional<Interaction>> InteractionService::get(QString baseUrl, QString interactionId)
{
    return getInteraction(clientFor(baseUrl), std::move(interactionId));
}

QCoro::Task<EphemeralFetch> InteractionService::ephemeral(QString baseUrl, QString interactionId)
{
    return getEphemeral(clientFor(baseUrl), std::move(interactionId));
}

QCoro::Task<std::optional<Interaction>> InteractionService::settle(TimerSource &timers, const Clock &clock,
                                                                   QString interactionId, Fetch fetch,
                                                                   const QObject *owner)
{
    // A null guard alone could mean "no owner was given" or "the owner is gone"; this flag tells
    // the two apart.
    const bool bound = owner != nullptr;
    const QPointer<QObject> guard(const_cast<QObject *>(owner));
    const qint64 start = clock.nowMs();
    auto deadline = kPendingDeadline;
    auto interval = kPendingInterval;
    while (true) {
        // The owner is checked after each suspension and before the clock is read, since the owner
        // can vanish while the coroutine sleeps.
        if (bound && !guard)
            co_return std::nullopt;
        auto request = fetch(interactionId);
        std::optional<Interaction> found = co_await std::move(request);
        if (bound && !guard)
            co_return std::nullopt;
        // Checked before the deadline, so a settled answer that arrives late is still returned. A
        // failed fetch gives none and counts as unsettled.
        if (found && found->state() != InteractionState::pending && found->state() != InteractionState::deferred)
            co_return found;
        // Switches over once and never back. The longer deadline still counts from `start`: an
        // interaction first seen deferred after 5 s has 895 s left, not 900.
        if (found && found->state() == InteractionState::deferred && deadline == kPendingDeadline) {
            deadline = kDeferredDeadline;
            interval = kDeferredInterval;
        }
        if (clock.nowMs() - start >= deadline.count())
            co_return std::nullopt;
        co_await pollWait(timers, interval, guard);
        // The wait ends early when the owner goes, and the clock may have gone with it.
        if (bound && !guard)
            co_return std::nullopt;
        // Prevents a request past the deadline: a 600 ms wait begun at 19,900 ms ends at about
        // 20,500, beyond the 20,000 limit.
        if (clock.nowMs() - start >= deadline.count())
            co_return std::nullopt;
    }
}

QCoro::Task<std::optional<Interaction>> InteractionService::settleOn(QString baseUrl, QString interactionId,
                                                                     const QObject *owner)
{
    auto client = clientFor(baseUrl);
    // The closure shares ownership of the client, so every poll uses the same one and it lives as
    // long as the polling does.
    Fetch fetch = [client](QString id) { return getInteraction(client, std::move(id)); };
    return settle(m_timers, m_clock, std::move(interactionId), std::move(fetch), owner);
}

// `m_client` is looked up with `m_baseUrl`, because the parameter has been moved from by then.
// This relies on `m_baseUrl` being declared before `m_client` in the class.
ApiInteractionRunner::ApiInteractionRunner(InteractionService &interactions, QString baseUrl, QObject *parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_client(interactions.clientFor(m_baseUrl)),
      m_timers(interactions.timers()), m_clock(interactions.clock())
{}

QCoro::Task<InvokeResult> ApiInteractionRunner::invoke(InteractionInput input)
{
    return postInteraction(m_client, input.body());
}

QCoro::Task<std::optional<Interaction>> ApiInteractionRunner::settle(QString interactionId)
{
    // Captures a copy of the client instead of `this`, so the fetch touches no member of the
    // runner, which may be destroyed during a request.
    auto client = m_client;
    InteractionService::Fetch fetch = [client](QString id) { return getInteraction(client, std::move(id)); };
    return InteractionService::settle(m_timers, m_clock, std::move(interactionId), std::move(fetch), this);
}

QCoro::Task<EphemeralFetch> ApiInteractionRunner::ephemeral(QString interactionId)
{
    return getEphemeral(m_client, std::move(interactionId));
}
