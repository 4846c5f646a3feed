/*
 * Carries out the actions on a message (reactions, tips, polls, reports) and listens for reaction
 * and tip changes of a channel. An action picks a client for its target, builds path and body, and
 * runs a file-local request coroutine, through safeApiCall in every case but reports. Live changes
 * take another way: websocket frames go through the pure parsers in `messaging`, which drop frames
 * of other channels or with malformed entries, and then reach the caller's callback. Nothing is
 * cached here, so callers apply the returned or delivered lists themselves.
 */
#include "core/services/messaging/message_actions.h"

#include <algorithm>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/services/app_mode.h"
#include "core/utils/text/text_basics.h"

namespace {

// Called inside the request coroutines, so a missing client surfaces as an exception when the task
// is awaited, not while the action is being set up.
std::shared_ptr<ApiClient> needActionClient(std::shared_ptr<ApiClient> client)
{
    if (!client)
        throw NetworkException(QStringLiteral("no client"));
    return client;
}

QString messagePath(const QString &messageId, const char *tail)
{
    return QStringLiteral("/messages/") + api::pathSegment(messageId) + QLatin1String(tail);
}

QString pollPath(const QString &pollId, const char *tail)
{
    return QStringLiteral("/polls/") + api::pathSegment(pollId) + QLatin1String(tail);
}

// Reads an id that may arrive as text or as an integer, so 42 and "42" both give "42". A missing
// key, null or a fraction such as 4.5 gives none.
std::optional<QString> idText(const Json &object, const char *key)
{
    const Json *value = json::member(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (auto text = json::text(*value))
        return text;
    if (value->is_number_integer())
        return QString::number(value->get<qint64>());
    return std::nullopt;
}

// The frame's message id and its list under `key` when the frame is of `channelId`; none when a
// list entry is no object.
std::optional<std::pair<QString, QList<Json>>> listChange(const Json &frame, const QString &channelId, const char *key)
{
    // A frame without a channel id is compared as an empty string, so it cannot match a real
    // channel.
    if (!frame.is_object() || idText(frame, "channel_id").value_or(QString()) != channelId)
        return std::nullopt;
    auto messageId = idText(frame, "message_id");
    if (!messageId)
        return std::nullopt;
    QList<Json> entries;
    // A missing list, or one that is not an array, gives an empty result and not none: the frame
    // still counts as a change.
    if (const Json *list = json::member(frame, key); list && list->is_array())
        for (const Json &entry : *list) {
            // One bad entry rejects the whole frame, so callers get a complete list or nothing.
            if (!entry.is_object())
                return std::nullopt;
            entries.push_back(entry);
        }
    return std::make_pair(*messageId, entries);
}

// Returns the list found in the reply. A reply without a "reactions" array gives an empty list,
// which callers must tell apart from none.
QCoro::Task<std::optional<QList<Reaction>>> putReaction(std::shared_ptr<ApiClient> client, QString path, Json body)
{
    const Json reply = co_await needActionClient(client)->put(path, std::move(body));
    QList<Reaction> list;
    if (const Json *items = json::member(reply, "reactions"); items && items->is_array())
        for (const Json &item : *items)
            list.push_back(Reaction::fromJson(item));
    co_return list;
}

// Follows the same rule as putReaction: no "tippers" array in the reply means an empty list, not
// none.
QCoro::Task<std::optional<QList<Tipper>>> putTip(std::shared_ptr<ApiClient> client, QString path, Json body)
{
    const Json reply = co_await needActionClient(client)->put(path, std::move(body));
    QList<Tipper> list;
    if (const Json *items = json::member(reply, "tippers"); items && items->is_array())
        for (const Json &item : *items)
            list.push_back(Tipper::fromJson(item));
    co_return list;
}

QCoro::Task<std::optional<Json>> postJson(std::shared_ptr<ApiClient> client, QString path, Json body)
{
    Json reply = co_await needActionClient(client)->post(path, std::move(body));
    co_return std::optional<Json>(std::move(reply));
}

// Maps the verb to a client call. Anything other than "GET" or "PATCH" is posted, and `body` is
// ignored for "GET". A reply without a poll object ends as none.
QCoro::Task<std::optional<Poll>> pollRequest(std::shared_ptr<ApiClient> client, QByteArray verb, QString path,
                                             std::optional<Json> body)
{
    Json reply;
    if (verb == "GET")
        reply = co_await needActionClient(client)->get(path);
    else if (verb == "PATCH")
        reply = co_await needActionClient(client)->patch(path, std::move(body));
    else
        reply = co_await needActionClient(client)->post(path, std::move(body));
    co_return messaging::pollFromReply(reply);
}

QCoro::Task<std::optional<Poll>> guardedPoll(std::shared_ptr<ApiClient> client, QByteArray verb, QString path,
                                             std::optional<Json> body, QString name)
{
    // The closure owns copies of everything and merely starts pollRequest, which takes its
    // parameters by value. The running request therefore never refers back to the closure.
    auto call = safeApiCall<std::optional<Poll>>(
        std::nullopt, [client, verb, path, body] { return pollRequest(client, verb, path, body); }, std::move(name));
    co_return co_await std::move(call);
}

QCoro::Task<ReportReceipt> postReport(std::shared_ptr<ApiClient> client, Json body)
{
    const Json reply = co_await needActionClient(client)->post(QStringLiteral("/reports"), std::move(body));
    ReportReceipt receipt;
    receipt.reference = idText(reply, "reference").value_or(QString());
    const Json *hosted = json::member(reply, "hosted");
    // Only an explicit boolean false clears the flag. A missing key, or another type such as 0 or
    // "false", leaves it true.
    receipt.hosted = !(hosted && hosted->is_boolean() && !hosted->get<bool>());
    co_return receipt;
}

} // namespace

namespace messaging {

// The caller's votes sit beside the poll in the reply, so they are copied into the poll object
// before parsing and replace any "my_votes" already there. For example, {"poll": {...},
// "my_votes": [3, "a"]} is parsed as a poll whose "my_votes" is ["3", "a"]. Without votes in the
// reply the parser sees an empty array.
std::optional<Poll> pollFromReply(const Json &reply)
{
    const Json *poll = json::member(reply, "poll");
    if (!poll || !poll->is_object())
        return std::nullopt;
    Json object = *poll;
    Json votes = Json::array();
    if (const Json *mine = json::member(reply, "my_votes"); mine && mine->is_array())
        for (const Json &v : *mine) {
            // Integers become text so that all vote ids have one form; entries that are neither
            // text nor integer are skipped.
            if (auto text = json::text(v))
                votes.push_back(*text);
            else if (v.is_number_integer())
                votes.push_back(QString::number(v.get<qint64>()));
        }
    object["my_votes"] = std::move(votes);
    return Poll::fromJson(object);
}

// Tells three cases apart: none for a frame that is not of this channel, has no message id or
// holds a malformed entry; an empty list when the frame carries no reactions array; otherwise the
// reduced list.
std::optional<ReactionChange> reactionsOfChannel(const Json &frame, const QString &channelId, const QString &ownId)
{
    if (!frame.is_object() || idText(frame, "channel_id").value_or(QString()) != channelId)
        return std::nullopt;
    auto messageId = idText(frame, "message_id");
    if (!messageId)
        return std::nullopt;
    const Json *list = json::member(frame, "reactions");
    if (!list || !list->is_array())
        return ReactionChange{*messageId, {}};
    // Every entry is checked before any is copied, so a malformed frame never yields a shortened
    // list.
    if (std::any_of(list->begin(), list->end(), [](const Json &entry) { return !entry.is_object(); }))
        return std::nullopt;
    // Only what a message keeps is copied out of the frame.
    return ReactionChange{*messageId, reactions::kept(*list, ownId)};
}

// Unlike reactions, the entries are turned into typed values here. A frame without a tippers array
// gives a change with an empty list.
std::optional<TipChange> tipsOfChannel(const Json &frame, const QString &channelId)
{
    auto change = listChange(frame, channelId, "tippers");
    if (!change)
        return std::nullopt;
    TipChange out{change->first, {}};
    for (const Json &entry : change->second)
        out.tippers.push_back(Tipper::fromJson(entry));
    return out;
}

Json reportBody(const QString &targetType, const QString &targetId, const QString &reason,
                const std::optional<QString> &details, const std::optional<Json> &context)
{
    Json body{{"target_type", targetType}, {"target_id", targetId}, {"reason", reason}};
    if (details) {
        // Details made up only of whitespace leave the key out altogether, while "  spam " is sent
        // as "spam".
        const QString trimmed = text::trimmed(*details);
        if (!trimmed.isEmpty())
            body["details"] = trimmed;
    }
    // The context is optional in the same way: an empty object or a value of another type is not
    // sent.
    if (context && context->is_object() && !context->empty())
        body["context"] = *context;
    return body;
}

} // namespace messaging

QCoro::Task<std::optional<QList<Reaction>>> MessageActions::toggleReaction(CommunityTarget target, QString emoji,
                                                                           QString messageId)
{
    auto client = m_api.clientFor(target);
    const QString path = messagePath(messageId, "/reactions");
    // The body says nothing about adding or removing, so the caller learns the outcome only from
    // the list in the reply.
    const Json body{{"emoji", emoji}};
    auto call = safeApiCall<std::optional<QList<Reaction>>>(
        std::nullopt, [client, path, body] { return putReaction(client, path, body); },
        QStringLiteral("toggleReaction"));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<QList<Tipper>>> MessageActions::toggleTip(CommunityTarget target,
                                                                    std::optional<QString> hatId, QString messageId)
{
    auto client = m_api.clientFor(target);
    const QString path = messagePath(messageId, "/tips");
    // Without a hat the body is an empty object rather than null, so the request carries JSON in
    // both cases.
    const Json body = hatId ? Json{{"hat_id", *hatId}} : Json::object();
    auto call = safeApiCall<std::optional<QList<Tipper>>>(
        std::nullopt, [client, path, body] { return putTip(client, path, body); }, QStringLiteral("toggleTip"));
    co_return co_await std::move(call);
}

std::unique_ptr<CompositeStreamSubscription> MessageActions::subscribeToReactions(
    QObject *owner, const QString &channelId,
    std::function<void(const QString &, const QList<Json> &)> onChange)
{
    std::vector<std::unique_ptr<EventSubscription>> subs;
    // The user id is read once, at subscription. After a change of user the callback would still
    // work with the old id, so the caller has to subscribe again. With no user it is empty.
    const QString me = m_tokens.currentUserId().value_or(QString());
    // Without a community socket the result is a composite holding no subscriptions, not a null
    // pointer.
    if (const auto ws = m_api.communityWs)
        for (const char *type : {"reaction_added", "reaction_removed"})
            subs.push_back(std::make_unique<BroadcastSubscription<Json>>(
                ws->on(QString::fromLatin1(type)), owner, [channelId, onChange, me](const Json &frame) {
                    // Added and removed events share this handler, because it passes on the
                    // frame's list as a whole and does not apply a difference. The closure holds
                    // copies of the channel id and the callback, since the references end with
                    // this call.
                    if (auto change = messaging::reactionsOfChannel(frame, channelId, me); change && onChange)
                        onChange(change->messageId, change->reactions);
                }));
    return std::make_unique<CompositeStreamSubscription>(std::move(subs));
}

// Built like subscribeToReactions, but no user id is needed because tips are parsed the same for
// everyone. The caller owns the returned object, which in turn owns both subscriptions.
std::unique_ptr<CompositeStreamSubscription> MessageActions::subscribeToTips(
    QObject *owner, const QString &channelId, std::function<void(const QString &, const QList<Tipper> &)> onChange)
{
    std::vector<std::unique_ptr<EventSubscription>> subs;
    if (const auto ws = m_api.communityWs)
        for (const char *type : {"tip_added", "tip_removed"})
            subs.push_back(std::make_unique<BroadcastSubscription<Json>>(
                ws->on(QString::fromLatin1(type)), owner, [channelId, onChange](const Json &frame) {
                    if (auto change = messaging::tipsOfChannel(frame, channelId); change && onChange)
                        onChange(change->messageId, change->tippers);
                }));
    return std::make_unique<CompositeStreamSubscription>(std::move(subs));
}

QCoro::Task<std::optional<Json>> MessageActions::createPoll(NewPoll poll)
{
    auto client = m_api.clientFor(poll.target);
    const QString path = QStringLiteral("/channels/") + api::pathSegment(poll.channelId) + QStringLiteral("/polls");
    // Options are sent as plain texts in the order given, with duplicates kept.
    Json options = Json::array();
    for (const QString &o : poll.options)
        options.push_back(o);
    Json body{{"question", poll.question}, {"options", options}, {"multiple", poll.multiple}};
    // The key is left out for a poll without an end, so no null is sent.
    if (poll.endsAt)
        body["ends_at"] = *poll.endsAt;
    auto call = safeApiCall<std::optional<Json>>(
        std::nullopt, [client, path, body] { return postJson(client, path, body); }, QStringLiteral("createPoll"));
    co_return co_await std::move(call);
}

// Not a coroutine itself: the target is used up by the client lookup before the task is returned.
// As a coroutine it would keep a reference to `target` that might no longer be valid on resuming.
QCoro::Task<std::optional<Poll>> MessageActions::vote(const CommunityTarget &target, QString optionId, QString pollId)
{
    return guardedPoll(m_api.clientFor(target), "POST", pollPath(pollId, "/vote"), Json{{"option_id", optionId}},
                       QStringLiteral("vote"));
}

QCoro::Task<std::optional<Poll>> MessageActions::endPoll(const CommunityTarget &target, QString pollId)
{
    return guardedPoll(m_api.clientFor(target), "POST", pollPath(pollId, "/end"), Json::object(),
                       QStringLiteral("endPoll"));
}

QCoro::Task<std::optional<Poll>> MessageActions::editPoll(const CommunityTarget &target, QString pollId,
                                                          QString question, QList<PollOptionEdit> options)
{
    Json list = Json::array();
    for (const PollOptionEdit &edit : options) {
        Json entry = Json::object();
        // An option without an id is sent with its text alone, so the list can mix {"id": "a",
        // "text": "Yes"} with {"text": "Maybe"}.
        if (edit.id)
            entry["id"] = *edit.id;
        entry["text"] = edit.text;
        list.push_back(std::move(entry));
    }
    return guardedPoll(m_api.clientFor(target), "PATCH", pollPath(pollId, ""),
                       Json{{"question", question}, {"options", list}}, QStringLiteral("editPoll"));
}

QCoro::Task<std::optional<Poll>> MessageActions::getPollByMessage(CommunityTarget target, QString messageId)
{
    // An id with this prefix gives none at once, before a client is looked up or a request made.
    if (messageId.startsWith(QLatin1String("temp_")))
        co_return std::nullopt;
    auto task = guardedPoll(m_api.clientFor(target), "GET", messagePath(messageId, "/poll"), std::nullopt,
                            QStringLiteral("getPollByMessage"));
    co_return co_await std::move(task);
}

// Goes to the core API client, not to a community's. It is not wrapped in safeApiCall, so a
// missing client or a failed request throws into the awaiting caller, which has to handle it.
QCoro::Task<ReportReceipt> MessageActions::report(QString targetType, QString targetId, QString reason,
                                                  std::optional<QString> details, std::optional<Json> context)
{
    // In off-grid mode nothing is sent, and the caller gets a default receipt instead of an error.
    if (m_mode.offgrid())
        co_return ReportReceipt{};
    auto task = postReport(m_api.coreApi, messaging::reportBody(targetType, targetId, reason, details, context));
    co_return co_await std::move(task);
}
