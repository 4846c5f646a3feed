/*
 * Sends the HTTP requests behind channel messages, turns their replies into models, and narrows
 * socket frames down to one channel. A public method first resolves the client of the caller's
 * server and builds the path, then hands both by value to a free coroutine that makes the request
 * and parses the reply. The wrapper around that coroutine decides how a failure ends: as a
 * fallback value, as a field of the result, or as an exception when there is no wrapper. The map
 * of reply targets is the shared state: page loads and single fetches fill it through a shared
 * pointer. Subscriptions take the other path, from a socket event through a filter in `messaging`
 * to the caller's handler.
 */
#include "core/services/messaging/message_service.h"

#include "core/analytics/analytics.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/models/record_rules.h"
#include "core/utils/text/text_basics.h"

namespace {

using Targets = std::shared_ptr<QHash<QString, Message>>;

// Turns a missing client into an exception inside the request coroutine, so it takes the same
// route as a failed request: guarded callers give their fallback, unguarded ones pass it on. Each
// request here goes through it, because clientOf's result is not checked where it is obtained.
std::shared_ptr<ApiClient> needMessageClient(std::shared_ptr<ApiClient> client)
{
    if (!client)
        throw NetworkException(QStringLiteral("no client"));
    return client;
}

// The result refers into `reply` or to the static list, so `reply` must outlive its use; the
// callers keep the reply in a named variable or parameter. A missing key or a value that is no
// array reads as an empty list, not as an error.
const Json &messageListOr(const Json &reply, const char *key)
{
    // Static, because the function returns a reference and a local list would be gone by then.
    static const Json empty = Json::array();
    const Json *items = json::member(reply, key);
    return items && items->is_array() ? *items : empty;
}

// One message that fromJson rejects fails the whole list, since the exception is not caught here.
QList<Message> messagesOf(const Json &reply)
{
    QList<Message> out;
    for (const Json &item : messageListOr(reply, "messages"))
        out.push_back(Message::fromJson(item));
    return out;
}

// Only the id goes through pathSegment; `tail` is appended as it stands, so it must be a fixed
// piece of path with its own leading slash.
QString channelPath(const QString &channelId, const char *tail)
{
    return QStringLiteral("/channels/") + api::pathSegment(channelId) + QLatin1String(tail);
}

QString messageServicePath(const QString &messageId, const char *tail = "")
{
    return QStringLiteral("/messages/") + api::pathSegment(messageId) + QLatin1String(tail);
}

// Keeps the order of the visible messages. A deleted one replaces an earlier entry with the same
// id in `targets`, so replies to it still find the latest copy read.
QList<Message> dropDeletedInto(const QList<Message> &messages, QHash<QString, Message> &targets)
{
    QList<Message> visible;
    visible.reserve(messages.size());
    for (const Message &m : messages) {
        if (m.deletedAt())
            targets.insert(m.id(), m);
        else
            visible.push_back(m);
    }
    return visible;
}

// Pages back until something visible turns up. With limit 100, a first page of 100 deleted
// messages and has_more true leads to a second request; if that one holds 3 visible messages, the
// page ends with those 3 and the second reply's hasMore. If all ten passes find only deleted
// messages, the result has no messages but may still have hasMore set, so an empty page does not
// mean the channel's start was reached.
QCoro::Task<MessagePage> loadPages(std::shared_ptr<ApiClient> client, QString channelId, std::optional<QString> cursor,
                                   int limit, Targets targets)
{
    MessagePage page;
    const QString path = channelPath(channelId, "/messages");
    for (int pass = 0; pass < MessageService::kMaxPasses; ++pass) {
        ApiClient::QueryParams query{{QStringLiteral("limit"), QString::number(limit)}};
        if (cursor && !cursor->isEmpty())
            query.append({QStringLiteral("cursor"), *cursor});
        const Json reply = co_await needMessageClient(client)->get(path, query);
        // Reactions and tips gather in `page` over the passes, while the message list is replaced
        // below; nothing is lost, as another pass follows only when the list came out empty.
        const messaging::PageRead read = messaging::readPage(reply, page, *targets, limit);
        page.hasMore = read.hasMore;
        page.messages = dropDeletedInto(read.raw, *targets);
        // The check for an empty raw list also protects the first() below: a reply that claims
        // more but holds no message offers no cursor to go on from.
        if (!page.messages.isEmpty() || !read.hasMore || read.raw.isEmpty())
            break;
        // The cursor comes from the raw list, since the visible one is empty here. It is the
        // creation time of the reply's first message, in text form.
        cursor = read.raw.first().createdAt().text();
    }
    co_return page;
}

// A reply without a usable "id" gives none and leaves the map alone; a message of the wrong shape
// throws instead.
QCoro::Task<std::optional<Message>> getMessage(std::shared_ptr<ApiClient> client, QString path, Targets targets)
{
    const Json reply = co_await needMessageClient(client)->get(path);
    const Json *id = json::member(reply, "id");
    if (!id || id->is_null())
        co_return std::nullopt;
    Message message = Message::fromJson(reply);
    targets->insert(message.id(), message);
    co_return message;
}

QCoro::Task<std::optional<Message>> patchMessage(std::shared_ptr<ApiClient> client, QString path, Json body)
{
    const Json reply = co_await needMessageClient(client)->patch(path, std::move(body));
    co_return Message::fromJson(reply);
}

// The reply is dropped: true means only that the request did not throw. Any verb but "PUT" ends up
// as a delete, so callers must pass exactly "PUT" or "DELETE".
QCoro::Task<bool> messageWriteOk(std::shared_ptr<ApiClient> client, QByteArray verb, QString path)
{
    if (verb == "PUT")
        co_await needMessageClient(client)->put(path, Json::object());
    else
        co_await needMessageClient(client)->del(path);
    co_return true;
}

// Common end of the delete and pin calls: false stands for any failure, and `name` labels the
// call.
QCoro::Task<bool> guardedWrite(std::shared_ptr<ApiClient> client, QByteArray verb, QString path, QString name)
{
    auto call = safeApiCall<bool>(
        false, [client, verb, path] { return messageWriteOk(client, verb, path); }, std::move(name));
    co_return co_await std::move(call);
}

// Has no guard of its own. fetchPinnedMessages relies on that to let failures through, and the
// other callers wrap it.
QCoro::Task<QList<Message>> getMessages(std::shared_ptr<ApiClient> client, QString path, ApiClient::QueryParams query)
{
    const Json reply = co_await needMessageClient(client)->get(path, query);
    co_return messagesOf(reply);
}

QCoro::Task<QList<Json>> getEdits(std::shared_ptr<ApiClient> client, QString path)
{
    const Json reply = co_await needMessageClient(client)->get(path);
    QList<Json> out;
    for (const Json &item : messageListOr(reply, "edits"))
        out.push_back(item);
    co_return out;
}

// A failure is carried inside the ListLoad, which lets searchServerMessages keep the hits of other
// channels when one search fails.
QCoro::Task<ListLoad<Message>> guardedSearch(std::shared_ptr<ApiClient> client, QString channelId, QString query)
{
    const ApiClient::QueryParams params{{QStringLiteral("q"), query},
                                        {QStringLiteral("limit"), QString::number(MessageService::kSearchLimit)}};
    const QString path = channelPath(channelId, "/messages/search");
    auto load = loadList<Message>([client, path, params] { return getMessages(client, path, params); },
                                  QStringLiteral("searchMessages"));
    co_return co_await std::move(load);
}

// Writes only to its own slot, so searches may finish in any order. `results` must already have
// more than `index` entries; the shared pointer keeps it alive while a search is running.
QCoro::Task<> searchInto(std::shared_ptr<ApiClient> client, QString channelId, QString query,
                         std::shared_ptr<QList<ListLoad<Message>>> results, qsizetype index)
{
    ListLoad<Message> hits = co_await guardedSearch(client, channelId, query);
    (*results)[index] = std::move(hits);
}

QCoro::Task<Json> postMessage(std::shared_ptr<ApiClient> client, QString path, Json body)
{
    co_return co_await needMessageClient(client)->post(path, std::move(body));
}

// Writes the line as it is, so callers pass server and error text through logsafe::text first.
void logSendFailure(const QString &line)
{
    qCInfo(lcApi).noquote() << line;
}

// The handler gets the frames of this type for whatever channel they belong to, so it has to
// filter by channel itself. The returned pointer owns the subscription.
template <typename Handler>
std::unique_ptr<EventSubscription> listenTo(WsClient &ws, const char *type, QObject *owner, Handler handler)
{
    return std::make_unique<BroadcastSubscription<Json>>(ws.on(QString::fromLatin1(type)), owner, std::move(handler));
}

} // namespace

// ---- wire ---------------------------------------------------------------------------------------

SendResult sendResultFromApiException(const ApiException &error)
{
    const QString marker = QStringLiteral("timed_out");
    // The marker may stand in either the code or the error text. A 403 that carries it but whose
    // body is missing or does not parse as a timeout falls through to the plain failure.
    if (error.status == 403 && (error.code.value_or(QString()) == marker || error.error == marker) && error.body) {
        if (auto timeout = MemberTimeout::tryParse(*error.body))
            return SendTimedOut{*timeout};
    }
    // `answered` keeps its default of true: an ApiException comes with a status, so the server did
    // reply.
    return SendFailed{error.error};
}

// The target and the channel id are left out on purpose of the body: sendMessageDetailed uses them
// to choose the client and the path.
Json OutgoingMessage::body() const
{
    Json body = Json::object();
    body["content"] = content;
    if (attachmentUrl)
        body["attachment_url"] = *attachmentUrl;
    if (attachmentUrl && attachmentPreview) {
        Json preview = attachmentPreview->toJson();
        if (preview.is_object() && !preview.empty())
            body["attachment_preview"] = std::move(preview);
    }
    if (replyToId)
        body["reply_to_id"] = *replyToId;
    if (forwarded)
        body["forwarded"] = true;
    if (sticker)
        body["sticker"] = *sticker;
    if (!nonce.isEmpty())
        body["nonce"] = nonce;
    return body;
}

namespace messaging {

// The messages come first, because their ids decide which reactions and tips are taken. It also
// means that a message of the wrong shape throws before `page` or `replyTargets` has changed. The
// has_more flag is only returned; loadPages copies it into the page.
PageRead readPage(const Json &reply, MessagePage &page, QHash<QString, Message> &replyTargets, int limit)
{
    PageRead read;
    // A negative limit cast to size_t would become an enormous count, so it is raised to 0, which
    // reads no message.
    const json::Leading items = json::leading(reply, "messages", std::size_t(std::max(limit, 0)));
    if (items.cut())
        qCWarning(lcApi).noquote() << QStringLiteral("[api] a page answered more than the %1 messages asked; the rest "
                                                     "is dropped")
                                          .arg(limit);
    // Holds std::string because the JSON keys below are std::string and can be looked up without
    // conversion. Being a set, it counts a repeated message once, which also lowers the bound on
    // reply targets.
    QSet<std::string> ids;
    read.raw.reserve(qsizetype(items.size()));
    for (const Json &item : items) {
        read.raw.push_back(Message::fromJson(item));
        ids.insert(read.raw.back().id().toStdString());
    }
    const Json *more = json::member(reply, "has_more");
    // Anything but a JSON true, a missing field included, counts as no more pages and so ends the
    // loop in loadPages.
    read.hasMore = more && more->is_boolean() && more->get<bool>();
    if (const Json *reactions = json::member(reply, "reactions"); reactions && reactions->is_object())
        for (auto it = reactions->begin(); it != reactions->end(); ++it) {
            // Passes over entries of messages that were not read, such as those beyond the limit.
            if (!ids.contains(it.key()))
                continue;
            QList<Reaction> list;
            // Reads no more than kKeptPerMessage reactions of a message, however many the reply
            // lists.
            for (const Json &r : json::Leading(&it.value(), std::size_t(reactions::kKeptPerMessage)))
                list.push_back(Reaction::fromJson(r));
            page.reactions.insert(QString::fromStdString(it.key()), std::move(list));
        }
    // One reply target at most per message read.
    if (const Json *targets = json::member(reply, "reply_targets"); targets && targets->is_object()) {
        // Targets are not checked against `ids`, since a reply may point at a message outside this
        // page; a count bounds them instead. Only objects use it up: with 2 messages read and the
        // entries null, object, object, object, the first two objects are stored and the third is
        // left.
        qsizetype taken = 0;
        for (auto it = targets->begin(); it != targets->end() && taken < ids.size(); ++it)
            if (it.value().is_object()) {
                replyTargets.insert(QString::fromStdString(it.key()), Message::fromJson(it.value()));
                ++taken;
            }
    }
    if (const Json *tips = json::member(reply, "tips"); tips && tips->is_object())
        for (auto it = tips->begin(); it != tips->end(); ++it) {
            if (!ids.contains(it.key()))
                continue;
            QList<Tipper> list;
            // An entry that is no array still stores an empty list, which replaces tips read
            // earlier for that message.
            if (it.value().is_array())
                for (const Json &t : it.value())
                    list.push_back(Tipper::fromJson(t));
            page.tips.insert(QString::fromStdString(it.key()), std::move(list));
        }
    return read;
}

namespace {
// A missing channel id, or one that json::text does not read, counts as another channel, so such a
// frame is dropped.
bool channelIs(const Json &object, const QString &channelId)
{
    const Json *channel = json::member(object, "channel_id");
    const auto text = channel ? json::text(*channel) : std::nullopt;
    return text && *text == channelId;
}

// Accepts ids sent as text or as whole numbers, so 42 becomes "42". Null, fractions, lists and
// objects give none.
std::optional<QString> messageIdText(const Json &object, const char *key)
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
} // namespace

// The channel is looked up inside the message object, whereas the delete, purge and typing frames
// carry it at the top level.
std::optional<Json> messageOfChannel(const Json &frame, const QString &channelId)
{
    const Json *message = json::member(frame, "message");
    if (!message || !message->is_object() || !channelIs(*message, channelId))
        return std::nullopt;
    return *message;
}

std::optional<QString> deletedOfChannel(const Json &frame, const QString &channelId)
{
    if (!frame.is_object() || !channelIs(frame, channelId))
        return std::nullopt;
    return messageIdText(frame, "message_id");
}

std::optional<QStringList> purgedOfChannel(const Json &frame, const QString &channelId)
{
    if (!frame.is_object() || !channelIs(frame, channelId))
        return std::nullopt;
    const Json *ids = json::member(frame, "message_ids");
    if (!ids || !ids->is_array())
        return std::nullopt;
    QStringList out;
    // A bad entry is skipped without giving up the rest: [7, "", null, "a9"] gives "7" and "a9".
    for (const Json &id : *ids) {
        std::optional<QString> text = json::text(id);
        if (!text && id.is_number_integer())
            text = QString::number(id.get<qint64>());
        if (text && !text->isEmpty())
            out.append(*text);
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

std::optional<Json> typingOfChannel(const Json &frame, const QString &channelId)
{
    if (!frame.is_object() || !channelIs(frame, channelId))
        return std::nullopt;
    return frame;
}

} // namespace messaging

// ---- the service --------------------------------------------------------------------------------

std::shared_ptr<ApiClient> MessageService::clientOf(const CommunityTarget &target)
{
    return m_api.clientFor(target);
}

QCoro::Task<MessagePage> MessageService::loadMessages(CommunityTarget target, QString channelId,
                                                      std::optional<QString> cursor, int limit)
{
    auto client = clientOf(target);
    // The lambda captures this pointer and not `this`, so a resumed load does not touch the
    // service.
    Targets targets = m_replyTargets;
    // A failure in a later pass gives up the whole page, including reactions already gathered;
    // reply targets stored by earlier passes stay in the map.
    auto call = safeApiCall<MessagePage>(
        MessagePage::fallback(),
        [client, channelId, cursor, limit, targets] { return loadPages(client, channelId, cursor, limit, targets); },
        QStringLiteral("loadMessages"));
    co_return co_await std::move(call);
}

QList<Message> MessageService::dropDeleted(const QList<Message> &messages)
{
    return dropDeletedInto(messages, *m_replyTargets);
}

QCoro::Task<MessageLookup> MessageService::fetchMessage(CommunityTarget target, QString channelId, QString messageId)
{
    auto client = clientOf(target);
    const QString path = channelPath(channelId, "/messages/") + api::pathSegment(messageId);
    Targets targets = m_replyTargets;
    MessageLookup lookup;
    // Capturing by reference holds here because the captured locals live in this coroutine's frame
    // until the await below has ended, and getMessage takes its own copies.
    auto call = caught([&] { return getMessage(client, path, targets); });
    Caught<decltype(lookup.message)> fetched = co_await std::move(call);
    const std::exception_ptr failure = fetched.error;
    // Two layers of optional: the outer one says the call completed, the inner one whether the
    // answer held a message. An answer without an id therefore leaves `message` empty with
    // notFound false.
    if (fetched.value)
        lookup.message = std::move(*fetched.value);
    if (failure) {
        lookup.notFound = describeFailure(failure).isRefusal(404);
        safe_call_detail::logFailure(QStringLiteral("fetchMessage"), failure, false);
    }
    co_return lookup;
}

QCoro::Task<SendResult> MessageService::sendMessageDetailed(OutgoingMessage message)
{
    auto client = clientOf(message.target);
    // Fetched before the first await so that the resumed code need not read m_analytics from a
    // service that may be gone. The Analytics object itself must still exist when the send ends.
    Analytics &analytics = m_analytics();
    const QString path = channelPath(message.channelId, "/messages");
    auto post = caught([&] { return postMessage(client, path, message.body()); });
    const auto posted = co_await std::move(post);
    const std::exception_ptr failure = posted.error;
    if (!failure) {
        // Detached, so the sender gets the result without waiting for the count to be noted.
        async::detach(analytics.noteMessageSent(QStringLiteral("channel")), "noting a sent message");
        // A post that went through stays a success even when the answer is no object with an "id";
        // only the stored message is then missing.
        SendOk ok;
        // The stored message, so the sender's row becomes it without waiting for the echo.
        if (posted.value && posted.value->is_object() && json::member(*posted.value, "id"))
            ok.message = *posted.value;
        co_return SendResult(std::move(ok));
    }
    const RequestFailure why = describeFailure(failure);
    // The server answered and refused. A 404 gives the caller the same kind of result as other
    // refusals but writes no log line.
    if (why.refusal) {
        if (why.status != 404)
            logSendFailure(QStringLiteral("API error in sendMessage: ") + QString::number(why.status) +
                           QLatin1Char(' ') + logsafe::text(why.detail));
        co_return sendResultFromApiException(*why.refusal);
    }
    logSendFailure((why.isTransport() ? QStringLiteral("Network error in sendMessage: ")
                                      : QStringLiteral("Error in sendMessage: ")) +
                   logsafe::text(failureText(failure)));
    // There is no server text to pass on. Only a transport failure sets `answered` to false and so
    // marks the message as fit to be sent again; any other error counts as answered.
    co_return SendResult(SendFailed{.error = std::nullopt, .answered = !why.isTransport()});
}

// Reduces the three outcomes to yes or no, so a timeout looks like any failure. The nonce stays
// empty and body() omits it, which leaves the server nothing by which to match a repeated call
// with the first.
QCoro::Task<bool> MessageService::sendMessage(CommunityTarget target, QString channelId, QString content)
{
    OutgoingMessage message;
    message.target = std::move(target);
    message.channelId = std::move(channelId);
    message.content = std::move(content);
    const SendResult result = co_await sendMessageDetailed(std::move(message));
    co_return std::holds_alternative<SendOk>(result);
}

// The result is the message as the server returned it, not the text passed in; none covers both a
// failed request and a reply that does not parse.
QCoro::Task<std::optional<Message>> MessageService::editMessage(CommunityTarget target, QString messageId,
                                                                QString content)
{
    auto client = clientOf(target);
    const QString path = messageServicePath(messageId);
    const Json body{{"content", content}};
    auto call = safeApiCall<std::optional<Message>>(
        std::nullopt, [client, path, body] { return patchMessage(client, path, body); }, QStringLiteral("editMessage"));
    co_return co_await std::move(call);
}

// Not a coroutine, like the pin calls below: the client and path are worked out before it returns,
// so the task holds no reference to `target` or `messageId`.
QCoro::Task<bool> MessageService::deleteMessage(const CommunityTarget &target, const QString &messageId)
{
    return guardedWrite(clientOf(target), "DELETE", messageServicePath(messageId), QStringLiteral("deleteMessage"));
}

QCoro::Task<bool> MessageService::pinMessage(const CommunityTarget &target, const QString &messageId)
{
    return guardedWrite(clientOf(target), "PUT", messageServicePath(messageId, "/pin"), QStringLiteral("pinMessage"));
}

QCoro::Task<bool> MessageService::unpinMessage(const CommunityTarget &target, const QString &messageId)
{
    return guardedWrite(clientOf(target), "DELETE", messageServicePath(messageId, "/pin"),
                        QStringLiteral("unpinMessage"));
}

// Differs from pinMessage only in the path: "/pin/me" in place of "/pin".
QCoro::Task<bool> MessageService::pinMessageForMe(const CommunityTarget &target, const QString &messageId)
{
    return guardedWrite(clientOf(target), "PUT", messageServicePath(messageId, "/pin/me"),
                        QStringLiteral("pinMessageForMe"));
}

QCoro::Task<bool> MessageService::unpinMessageForMe(const CommunityTarget &target, const QString &messageId)
{
    return guardedWrite(clientOf(target), "DELETE", messageServicePath(messageId, "/pin/me"),
                        QStringLiteral("unpinMessageForMe"));
}

// Hands back the bare request task without a guard, so a caller can tell a failure from a channel
// without pins.
QCoro::Task<QList<Message>> MessageService::fetchPinnedMessages(const CommunityTarget &target, const QString &channelId,
                                                                bool mine)
{
    return getMessages(clientOf(target), channelPath(channelId, mine ? "/pinned/me" : "/pinned"), {});
}

// Asks for the same list as fetchPinnedMessages with `mine` set, but a failure gives an empty list
// that looks like no pins.
QCoro::Task<QList<Message>> MessageService::getMyPinnedMessages(CommunityTarget target, QString channelId)
{
    auto client = clientOf(target);
    const QString path = channelPath(channelId, "/pinned/me");
    auto call = safeApiCall<QList<Message>>(
        {}, [client, path] { return getMessages(client, path, {}); }, QStringLiteral("getMyPinnedMessages"));
    co_return co_await std::move(call);
}

// A failure gives an empty list, the same as a message that has no recorded edits.
QCoro::Task<QList<Json>> MessageService::getEditHistory(CommunityTarget target, QString messageId)
{
    auto client = clientOf(target);
    const QString path = messageServicePath(messageId, "/edits");
    auto call = safeApiCall<QList<Json>>(
        {}, [client, path] { return getEdits(client, path); }, QStringLiteral("getEditHistory"));
    co_return co_await std::move(call);
}

QCoro::Task<ListLoad<Message>> MessageService::searchMessages(const CommunityTarget &target, QString channelId,
                                                              QString query)
{
    return guardedSearch(clientOf(target), std::move(channelId), std::move(query));
}

QCoro::Task<ServerSearch> MessageService::searchServerMessages(CommunityTarget target, QStringList channelIds,
                                                               QString query)
{
    // Trimming serves only this test; the query is sent as typed. Returning here also means the
    // job limit below is at least 1.
    if (channelIds.isEmpty() || text::trimmed(query).isEmpty())
        co_return ServerSearch{};
    auto client = clientOf(target);
    // Sized in advance, one slot per channel, because the searches write by index and do not
    // append.
    auto results = std::make_shared<QList<ListLoad<Message>>>(channelIds.size());
    std::vector<std::function<QCoro::Task<>()>> jobs;
    for (qsizetype i = 0; i < channelIds.size(); ++i)
        jobs.push_back(
            [client, id = channelIds[i], query, results, i] { return searchInto(client, id, query, results, i); });
    // The limit equals the number of jobs, so no search waits for another.
    auto all = async::runLimited(std::move(jobs), int(channelIds.size()));
    co_await std::move(all);
    ServerSearch search;
    // Walks the slots in the order asked, not the order of arrival. For channels A, B and C, where
    // A has 2 hits and both B and C fail, the result is A's hits and B's failure, even if C failed
    // sooner.
    for (qsizetype i = 0; i < channelIds.size(); ++i) {
        const ListLoad<Message> &channel = (*results)[i];
        if (channel.failed() && !search.failure)
            search.failure = channel.failure;
        if (!channel.items.isEmpty())
            search.hits.append({channelIds[i], channel.items});
    }
    co_return search;
}

void MessageService::sendTypingIndicator(const QString &channelId)
{
    // The local copy keeps the socket alive during the send; without a socket the signal is
    // dropped silently.
    const auto ws = m_api.communityWs;
    if (!ws)
        return;
    // Sending throws when the socket is not connected. A typing signal is not worth an error or a
    // retry, so the exception stops here.
    try {
        ws->send(Json{{"type", "typing"}, {"channel_id", channelId}});
    } catch (const std::exception &) {
        qCDebug(lcSockets).noquote() << QStringLiteral("[sockets] typing signal dropped: socket not connected");
    }
}

// Each listener runs a filter first and calls its handler only if the frame passed and a handler
// was given, so any of them may be left empty. The handlers are copied into the lambdas and need
// not outlive this call. The caller must keep the returned object for as long as it wants events.
std::unique_ptr<CompositeStreamSubscription>
MessageService::subscribeToMessages(QObject *owner, const QString &channelId, std::function<void(const Json &)> onNew,
                                    MessageHandlers handlers)
{
    std::vector<std::unique_ptr<EventSubscription>> subs;
    const auto ws = m_api.communityWs;
    if (ws) {
        subs.push_back(listenTo(*ws, "new_message", owner, [channelId, onNew](const Json &frame) {
            if (auto message = messaging::messageOfChannel(frame, channelId); message && onNew)
                onNew(*message);
        }));
        subs.push_back(listenTo(*ws, "message_updated", owner, [channelId, fn = handlers.onUpdated](const Json &frame) {
            if (auto message = messaging::messageOfChannel(frame, channelId); message && fn)
                fn(*message);
        }));
        subs.push_back(listenTo(*ws, "message_deleted", owner, [channelId, fn = handlers.onDeleted](const Json &frame) {
            if (auto id = messaging::deletedOfChannel(frame, channelId); id && fn)
                fn(*id, channelId);
        }));
        subs.push_back(listenTo(*ws, "messages_purged", owner, [channelId, fn = handlers.onPurged](const Json &frame) {
            if (auto ids = messaging::purgedOfChannel(frame, channelId); ids && fn)
                fn(*ids);
        }));
    }
    // Without a socket this is an empty subscription, not a null pointer, and it does not attach
    // itself when a socket appears later; the caller has to subscribe again.
    return std::make_unique<CompositeStreamSubscription>(std::move(subs));
}

// Works as subscribeToMessages does, with one listener, and passes the whole frame on since the
// typing data lies at its top level.
std::unique_ptr<CompositeStreamSubscription>
MessageService::subscribeToTyping(QObject *owner, const QString &channelId, std::function<void(const Json &)> onTyping)
{
    std::vector<std::unique_ptr<EventSubscription>> subs;
    if (const auto ws = m_api.communityWs)
        subs.push_back(listenTo(*ws, "typing", owner, [channelId, onTyping](const Json &frame) {
            if (auto typing = messaging::typingOfChannel(frame, channelId); typing && onTyping)
                onTyping(*typing);
        }));
    return std::make_unique<CompositeStreamSubscription>(std::move(subs));
}
