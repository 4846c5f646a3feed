/*
 * Sends the channel, category and thread requests of a community server and turns the replies into
 * models. Most calls pick their client up front, then run a small request coroutine through
 * guarded, loadList or caught, which put a failure into the answer; getChannelViewers lets it
 * raise. Channel list loads also go through shared state that holds running requests, recent
 * results and known names, and writes to channels or threads clear the recent results. Coroutines
 * hold their own pointer to that state, so a request that ends late does not need the service. A
 * target arrives by reference and is read only before the first suspension, which works because
 * QCoro tasks start running at once.
 */
#include "core/services/community/channel_service.h"

#include "core/api/api_clients.h"
#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/models/record_rules.h"
#include "core/services/community/community_support.h"

using community::need;

// No lock guards these maps, so whatever touches them must run on one thread.
struct ChannelService::State
{
    // A finished load waiting to be reused; only successful ones are stored.
    struct Recent
    {
        // Clock reading at the end of the fetch, not at its start, so the reuse time counts from
        // when the result arrived.
        qint64 atMs = 0;
        ChannelLoadResult result;
    };
    // Holds only loads that had not finished when they were entered; trackedFetch takes its own
    // entry out again.
    QHash<QString, async::SharedTask<ChannelLoadResult>> openInFlight;
    QHash<QString, Recent> openRecent;
    // Names are added or overwritten and never removed, so a deleted channel's name can still be
    // looked up. The map is not split by server.
    QHash<QString, QString> knownNames;
};

namespace {

using Params = ApiClient::QueryParams;

// Every id placed in a request path here passes through this, category and thread ids included, so
// a new path should do the same.
QString channelSeg(const QString &id)
{
    return api::pathSegment(id);
}

// The by-reference lambda is fine here because client lives in this coroutine's frame, which waits
// until the call has ended. State is captured by value.
QCoro::Task<ChannelLoadResult> fetchChannels(std::shared_ptr<ApiClient> client,
                                             std::shared_ptr<ChannelService::State> state)
{
    auto call = caught([&] { return need(client)->get(QStringLiteral("/channels")); },
                       [state](const Json &reply) {
                           ChannelLoadResult result;
                           // Names are gathered locally first: if reading any entry throws, the
                           // merge below is never reached and knownNames gets nothing from a
                           // half-read reply.
                           QHash<QString, QString> names;
                           for (const Json &c : community::strictList(reply, "channels")) {
                               Channel channel = Channel::fromJson(c);
                               names.insert(channel.id(), channel.name());
                               result.channels.push_back(std::move(channel));
                           }
                           // A missing member becomes a null Json, which is not an array, so
                           // pinnedByParent stays unset. An empty list in the reply gives a set
                           // but empty hash instead, and callers can tell the two apart.
                           const Json *pinned = json::member(reply, "pinned_threads");
                           result.pinnedByParent =
                               ChannelService::groupPinnedThreads(pinned ? *pinned : Json(), &names);
                           for (auto it = names.cbegin(); it != names.cend(); ++it)
                               state->knownNames.insert(it.key(), it.value());
                           return result;
                       });
    const Caught<ChannelLoadResult> result = co_await std::move(call);
    if (result.error) {
        community::logFailure(QStringLiteral("Error in loadChannels: "), result.error);
        // The failure travels inside the result rather than as an exception, so every caller
        // sharing this load receives it the same way.
        co_return ChannelLoadResult{{}, std::nullopt, describeFailure(result.error)};
    }
    co_return *result.value;
}

// Runs one fetch for `key` and records its end in the shared maps.
QCoro::Task<ChannelLoadResult> trackedFetch(std::shared_ptr<ApiClient> client, QString key,
                                            std::shared_ptr<ChannelService::State> state, std::function<qint64()> now,
                                            std::shared_ptr<async::SharedTask<ChannelLoadResult>> self)
{
    // The map is searched only after this wait, since other loads may have changed it meanwhile.
    ChannelLoadResult result = co_await fetchChannels(client, state);
    const auto it = state->openInFlight.constFind(key);
    // Remove the entry only if it is still this load. A load that does not share starts its own
    // request and replaces the entry of one already running; when the older one ends first, the
    // newer must stay joinable. If the fetch ended without suspending, self was not assigned yet
    // and there is nothing to remove.
    if (it != state->openInFlight.cend() && self->isValid() && it->sameAs(*self))
        state->openInFlight.remove(key);
    // A failure also drops an earlier good result for the key, so the next sharing load asks the
    // server again.
    if (result.failed())
        state->openRecent.remove(key);
    else
        state->openRecent.insert(key, ChannelService::State::Recent{now(), result});
    co_return result;
}

// T has to be written out at the call, because a plain std::nullopt would be deduced as nullopt_t.
// The fetch lambdas passed in are not coroutines themselves: they hand copies to a request
// coroutine whose frame keeps them, so the request does not rely on the lambda staying alive.
template <typename T, typename Fetch> QCoro::Task<T> guarded(T fallback, Fetch fetch, const char *name)
{
    auto call = safeApiCall<T>(std::move(fallback), std::move(fetch), QString::fromLatin1(name));
    co_return co_await std::move(call);
}

// Any verb other than GET and POST is sent as PATCH, and a body given with GET is ignored.
QCoro::Task<std::optional<Channel>> channelReply(std::shared_ptr<ApiClient> client, QByteArray verb, QString path,
                                                 std::optional<Json> body)
{
    Json reply;
    if (verb == "GET")
        reply = co_await need(client)->get(path);
    else if (verb == "POST")
        reply = co_await need(client)->post(path, std::move(body));
    else
        reply = co_await need(client)->patch(path, std::move(body));
    co_return std::optional<Channel>(Channel::fromJson(reply));
}

// Any verb other than POST is sent as PATCH.
QCoro::Task<std::optional<Category>> categoryReply(std::shared_ptr<ApiClient> client, QByteArray verb, QString path,
                                                   Json body)
{
    Json reply;
    if (verb == "POST")
        reply = co_await need(client)->post(path, std::move(body));
    else
        reply = co_await need(client)->patch(path, std::move(body));
    co_return std::optional<Category>(Category::fromJson(reply));
}

// The reply's content is not looked at: getting past the request without an exception is what
// counts as success. False therefore comes only from the fallback its callers give to guarded. A
// body passed with DELETE is ignored.
QCoro::Task<bool> writeOk(std::shared_ptr<ApiClient> client, QByteArray verb, QString path, std::optional<Json> body)
{
    if (verb == "DELETE")
        co_await need(client)->del(path);
    else if (verb == "POST")
        co_await need(client)->post(path, std::move(body));
    else
        co_await need(client)->patch(path, std::move(body));
    co_return true;
}

QCoro::Task<QList<Category>> getCategories(std::shared_ptr<ApiClient> client)
{
    const Json reply = co_await need(client)->get(QStringLiteral("/categories"));
    QList<Category> list;
    for (const Json &c : community::strictList(reply, "categories"))
        list.push_back(Category::fromJson(c));
    co_return list;
}

// Thread names read here do not reach knownNames; only fetchChannels fills that map.
QCoro::Task<QList<Channel>> getThreads(std::shared_ptr<ApiClient> client, QString path, Params params)
{
    const Json reply = co_await need(client)->get(path, params);
    QList<Channel> list;
    // Leading takes the array's address, so the array needs a name, and reply has to stay alive
    // for the whole loop.
    const Json &items = community::strictList(reply, "threads");
    for (const Json &c : json::Leading(&items, ChannelService::kMaxThreads))
        list.push_back(Channel::fromJson(c));
    co_return list;
}

} // namespace

// Tests whether a field was given, not its value: position 0 and an empty categoryId are both
// sent, as {"category_id": "", "position": 0}. Nothing given yields none instead of an empty
// object, which updateChannel uses to skip the request.
std::optional<Json> ChannelUpdate::toJson() const
{
    Json j = Json::object();
    if (name)
        j["name"] = *name;
    if (visibility)
        j["visibility"] = *visibility;
    if (categoryId)
        j["category_id"] = *categoryId;
    if (position)
        j["position"] = *position;
    if (topic)
        j["topic"] = *topic;
    if (j.empty())
        return std::nullopt;
    return j;
}

ChannelService::ChannelService(ApiClients &api, const Clock &clock, QObject &owner)
    : m_api(api), m_clock(clock), m_owner(owner), m_state(std::make_shared<State>())
{}

// Releases only the service's own hold on the state; coroutines still running keep theirs until
// they end.
ChannelService::~ChannelService() = default;

// The reference points into the shared state and is valid only while something holds that state;
// later loads change the hash behind it.
const QHash<QString, QString> &ChannelService::knownChannelNames() const
{
    return m_state->knownNames;
}

std::optional<QHash<QString, QList<Channel>>> ChannelService::groupPinnedThreads(const Json &value,
                                                                                 QHash<QString, QString> *names)
{
    if (!value.is_array())
        return std::nullopt;
    QHash<QString, QList<Channel>> grouped;
    // The limit counts array elements before the checks below, so skipped entries use it up as
    // well.
    for (const Json &element : json::Leading(&value, kMaxThreads)) {
        if (!element.is_object())
            continue;
        const auto parent = rules::text(element, "parent_channel_id");
        // value() gives an empty list for an unseen parent without inserting it, so no parent ends
        // up with an empty group. With 51 valid threads under one parent the last is skipped, its
        // name too, while threads of other parents further on are still taken.
        if (!parent || parent->isEmpty() || grouped.value(*parent).size() >= kMaxPinnedPerChannel)
            continue;
        Channel thread = Channel::fromJson(element);
        // Has to come before the thread is moved into its group.
        if (names)
            names->insert(thread.id(), thread.name());
        grouped[*parent].push_back(std::move(thread));
    }
    return grouped;
}

QCoro::Task<ChannelLoadResult> ChannelService::loadChannelsResult(const CommunityTarget &target, bool shareOpen)
{
    auto state = m_state;
    auto client = m_api.clientFor(target);
    // Without a server id there is no key to share under, so the load runs alone and leaves no
    // recent result; its names are still recorded.
    if (!target.isValid() || target.serverId.isEmpty()) {
        auto fetching = fetchChannels(client, state);
        co_return co_await std::move(fetching);
    }
    const QString key = target.baseUrl + QLatin1Char('|') + target.serverId;
    // A load that does not share skips both lookups and always sends a request, yet it is
    // registered below, so later sharing loads can join it or reuse its result.
    if (shareOpen) {
        if (const auto running = state->openInFlight.constFind(key); running != state->openInFlight.cend()) {
            // Copy the handle before waiting: the entry is removed when the load ends, which would
            // leave the iterator dangling.
            auto shared = *running;
            co_return co_await shared.result();
        }
        if (state->openRecent.contains(key)) {
            // take() removes the result whether or not it is fresh enough, so each is reused at
            // most once. Stored at 10000 ms, it serves an open at 13000 but not one at 13001,
            // which loads anew.
            const State::Recent recent = state->openRecent.take(key);
            if (m_clock.nowMs() - recent.atMs <= kOpenReuse.count())
                co_return recent.result;
        }
    }
    // The clock outlives the session; the fetch may not read it past the session's end.
    std::function<qint64()> now = [owner = QPointer<QObject>(&m_owner), clock = &m_clock] {
        // The QPointer turns null once the session object is destroyed; a fetch ending after that
        // is stamped 0 and leaves the clock alone.
        return owner ? clock->nowMs() : 0;
    };
    // Allocated empty first, because trackedFetch needs a handle to its own task before that task
    // exists; the assignment fills it in.
    auto self = std::make_shared<async::SharedTask<ChannelLoadResult>>();
    *self = async::SharedTask<ChannelLoadResult>::start(trackedFetch(client, key, state, now, self));
    // A load that finished at once has already done its cleanup, so entering it now would leave an
    // entry that nobody removes.
    if (!self->isDone())
        state->openInFlight.insert(key, *self);
    auto shared = *self;
    co_return co_await shared.result();
}

// Never joins a running load or reuses a recent one, and drops the pinned threads from the answer.
QCoro::Task<ListLoad<Channel>> ChannelService::loadChannels(const CommunityTarget &target)
{
    auto loading = loadChannelsResult(target, false);
    const ChannelLoadResult result = co_await std::move(loading);
    if (result.failure)
        co_return ListLoad<Channel>::failedWith(*result.failure);
    co_return ListLoad<Channel>::loaded(result.channels);
}

QCoro::Task<std::optional<Channel>> ChannelService::getChannel(const CommunityTarget &target, QString channelId)
{
    auto client = m_api.clientFor(target);
    const QString path = QStringLiteral("/channels/") + channelSeg(channelId);
    auto call = guarded<std::optional<Channel>>(
        std::nullopt, [client, path] { return channelReply(client, "GET", path, std::nullopt); }, "getChannel");
    co_return co_await std::move(call);
}

QCoro::Task<ChannelPermissionsResult> ChannelService::getMyChannelPermissionsResult(const CommunityTarget &target,
                                                                                    QString channelId)
{
    auto client = m_api.clientFor(target);
    auto call = caught(
        [&] {
            return need(client)->get(QStringLiteral("/channels/") + channelSeg(channelId) + QStringLiteral("/my-permissions"));
        },
        [](const Json &reply) {
            ChannelPermissionsResult result;
            result.permissions = rules::integer(reply, "permissions", 0);
            return result;
        });
    const Caught<ChannelPermissionsResult> result = co_await std::move(call);
    if (result.error) {
        community::logFailure(QStringLiteral("Error in getMyChannelPermissions: "), result.error);
        // The flag separates a failed request from a channel where the user really has no
        // permissions, which is 0 with failed unset.
        co_return ChannelPermissionsResult{0, true};
    }
    co_return *result.value;
}

// Not wrapped in guarded, so the caller must handle exceptions.
QCoro::Task<ChannelViewers> ChannelService::getChannelViewers(const CommunityTarget &target, QString channelId)
{
    auto client = m_api.clientFor(target);
    const Json reply =
        co_await need(client)->get(QStringLiteral("/channels/") + channelSeg(channelId) + QStringLiteral("/viewers"));
    ChannelViewers viewers;
    viewers.all = rules::strictFlag(reply, "all", false);
    // user_ids is read only when "all" is false, which keeps the set empty otherwise. Repeated ids
    // collapse: "7", "7", "9" give two viewers.
    if (!viewers.all)
        for (const QString &id : rules::textList(reply, "user_ids"))
            viewers.userIds.insert(id);
    co_return viewers;
}

QCoro::Task<std::optional<Channel>> ChannelService::createChannel(const CommunityTarget &target,
                                                                  std::optional<QString> categoryId, QString name,
                                                                  QString type, QString visibility)
{
    // Held locally because the clear after the wait may run when the service is already gone. That
    // clear happens whatever the outcome of the write and covers every server's results, not only
    // this target's.
    auto state = m_state;
    auto client = m_api.clientFor(target);
    Json body{{"name", name}, {"type", type}, {"visibility", visibility}};
    if (categoryId)
        body["category_id"] = *categoryId;
    auto call = guarded<std::optional<Channel>>(
        std::nullopt, [client, body] { return channelReply(client, "POST", QStringLiteral("/channels"), body); },
        "createChannel");
    std::optional<Channel> result = co_await std::move(call);
    state->openRecent.clear(); // what a load found before this write is not reused
    co_return result;
}

QCoro::Task<std::optional<Channel>> ChannelService::updateChannel(const CommunityTarget &target, QString channelId,
                                                                  ChannelUpdate update)
{
    auto state = m_state;
    // None is the answer here as well as the fallback for a failed request, so callers cannot tell
    // these apart by the result.
    const std::optional<Json> body = update.toJson();
    if (!body)
        co_return std::nullopt;
    auto client = m_api.clientFor(target);
    const QString path = QStringLiteral("/channels/") + channelSeg(channelId);
    auto call = guarded<std::optional<Channel>>(
        std::nullopt, [client, path, body] { return channelReply(client, "PATCH", path, body); }, "updateChannel");
    std::optional<Channel> result = co_await std::move(call);
    state->openRecent.clear(); // what a load found before this write is not reused
    co_return result;
}

QCoro::Task<bool> ChannelService::deleteChannel(const CommunityTarget &target, QString channelId)
{
    auto state = m_state;
    auto client = m_api.clientFor(target);
    const QString path = QStringLiteral("/channels/") + channelSeg(channelId);
    auto call = guarded<bool>(
        false, [client, path] { return writeOk(client, "DELETE", path, std::nullopt); }, "deleteChannel");
    const bool result = co_await std::move(call);
    state->openRecent.clear(); // what a load found before this write is not reused
    co_return result;
}

QCoro::Task<ListLoad<Category>> ChannelService::loadCategories(const CommunityTarget &target)
{
    auto client = m_api.clientFor(target);
    auto load = loadList<Category>([client] { return getCategories(client); }, QStringLiteral("loadCategories"));
    co_return co_await std::move(load);
}

// Leaves openRecent alone: a ChannelLoadResult carries channels and pinned threads, not
// categories.
QCoro::Task<std::optional<Category>> ChannelService::createCategory(const CommunityTarget &target, QString name)
{
    auto client = m_api.clientFor(target);
    const Json body{{"name", name}};
    auto call = guarded<std::optional<Category>>(
        std::nullopt, [client, body] { return categoryReply(client, "POST", QStringLiteral("/categories"), body); },
        "createCategory");
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<Category>> ChannelService::updateCategory(const CommunityTarget &target, QString categoryId,
                                                                    std::optional<QString> name,
                                                                    std::optional<qint64> position)
{
    // Only absence counts as nothing to change; moving a category to position 0 is still sent.
    if (!name && !position)
        co_return std::nullopt;
    Json body = Json::object();
    if (name)
        body["name"] = *name;
    if (position)
        body["position"] = *position;
    auto client = m_api.clientFor(target);
    const QString path = QStringLiteral("/categories/") + channelSeg(categoryId);
    auto call = guarded<std::optional<Category>>(
        std::nullopt, [client, path, body] { return categoryReply(client, "PATCH", path, body); }, "updateCategory");
    co_return co_await std::move(call);
}

QCoro::Task<bool> ChannelService::deleteCategory(const CommunityTarget &target, QString categoryId)
{
    auto client = m_api.clientFor(target);
    const QString path = QStringLiteral("/categories/") + channelSeg(categoryId);
    auto call = guarded<bool>(
        false, [client, path] { return writeOk(client, "DELETE", path, std::nullopt); }, "deleteCategory");
    co_return co_await std::move(call);
}

QCoro::Task<ListLoad<Channel>> ChannelService::loadThreadsForChannel(const CommunityTarget &target, QString channelId)
{
    auto client = m_api.clientFor(target);
    const QString path = QStringLiteral("/channels/") + channelSeg(channelId) + QStringLiteral("/threads");
    // The query value is the text "true", not a JSON boolean.
    const Params params{{QStringLiteral("pinned"), QStringLiteral("true")}};
    auto load = loadList<Channel>([client, path, params] { return getThreads(client, path, params); },
                                  QStringLiteral("loadThreadsForChannel"));
    co_return co_await std::move(load);
}

QCoro::Task<ListLoad<Channel>> ChannelService::loadAllThreads(const CommunityTarget &target)
{
    auto client = m_api.clientFor(target);
    auto load = loadList<Channel>([client] { return getThreads(client, QStringLiteral("/threads"), {}); },
                                  QStringLiteral("loadAllThreads"));
    co_return co_await std::move(load);
}

QCoro::Task<std::optional<Channel>> ChannelService::createThread(const CommunityTarget &target, QString name,
                                                                 QString channelId,
                                                                 std::optional<QString> threadStarterMessageId)
{
    auto state = m_state;
    auto client = m_api.clientFor(target);
    Json body{{"name", name}};
    // Without a starter message the key is left out rather than sent as null.
    if (threadStarterMessageId)
        body["thread_starter_message_id"] = *threadStarterMessageId;
    const QString path = QStringLiteral("/channels/") + channelSeg(channelId) + QStringLiteral("/threads");
    auto call = guarded<std::optional<Channel>>(
        std::nullopt, [client, path, body] { return channelReply(client, "POST", path, body); }, "createThread");
    std::optional<Channel> result = co_await std::move(call);
    state->openRecent.clear(); // what a load found before this write is not reused
    co_return result;
}

QCoro::Task<bool> ChannelService::closeThread(const CommunityTarget &target, QString threadId)
{
    auto state = m_state;
    auto client = m_api.clientFor(target);
    const QString path = QStringLiteral("/threads/") + channelSeg(threadId) + QStringLiteral("/close");
    // The close request carries no data, so its body is an empty object.
    auto call = guarded<bool>(
        false, [client, path] { return writeOk(client, "POST", path, Json::object()); }, "closeThread");
    const bool result = co_await std::move(call);
    state->openRecent.clear(); // what a load found before this write is not reused
    co_return result;
}

// Pins and unpins through the same request, with isPinned as the wanted state. Recent results
// contain the pinned threads by channel, so they would show the old pins if kept.
QCoro::Task<bool> ChannelService::pinThread(const CommunityTarget &target, QString threadId, bool isPinned)
{
    auto state = m_state;
    auto client = m_api.clientFor(target);
    const QString path = QStringLiteral("/threads/") + channelSeg(threadId) + QStringLiteral("/pin");
    const Json body{{"is_pinned", isPinned}};
    auto call = guarded<bool>(
        false, [client, path, body] { return writeOk(client, "PATCH", path, body); }, "pinThread");
    const bool result = co_await std::move(call);
    state->openRecent.clear(); // what a load found before this write is not reused
    co_return result;
}
