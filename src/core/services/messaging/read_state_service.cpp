/*
 * Keeps unread and mention counts, mute and mentions-only flags per server, and carries read marks
 * and flag switches to the servers. Counts come from live increments and from "/channels/unread"
 * replies, which applyUnreadReply merges with what happened locally in the meantime. Marking read
 * zeroes the counts at once, shields them from late replies for a while and sends the mark through
 * the throttle to sendMarkRead. State is keyed by the normalised server URL; methods that change
 * it take a visible() snapshot first and finish with notifyIfChanged, so a call that alters
 * nothing stays silent.
 */
#include "core/services/messaging/read_state_service.h"

#include <QLoggingCategory>

#include <algorithm>
#include <climits>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/services/app_mode.h"
#include "core/services/messaging/mark_read_throttle.h"
#include "core/services/pending_server_url.h"

namespace {

const QString kUnreadPath = QStringLiteral("/channels/unread");

// The id is escaped as one path segment, while `tail` is appended as it stands and so must bring
// its own slash, as in "/read".
QString readChannelPath(const QString &channelId, const char *tail)
{
    return QStringLiteral("/channels/") + api::pathSegment(channelId) + QLatin1String(tail);
}

// The reply of a GET, or none on failure; an ApiException stays quiet, anything else is logged
// under `name`.
QCoro::Task<std::optional<Json>> quietGet(std::shared_ptr<ApiClient> client, QString path, QString name)
{
    // caught() turns a thrown error into a value, so callers have one empty optional to test
    // instead of an exception to handle.
    auto request = caught(client->get(path));
    Caught<Json> result = co_await std::move(request);
    if (result.error) {
        safe_call_detail::logFailure(name, result.error, true);
        co_return std::nullopt;
    }
    co_return std::move(result.value);
}

// A write (PUT or DELETE); its reply, or none on any failure (dropped quietly).
QCoro::Task<std::optional<Json>> quietWrite(std::shared_ptr<ApiClient> client, QByteArray verb, QString path,
                                            std::optional<Json> body)
{
    // Stays empty unless a reply arrives, so an engaged result means the write went through,
    // whatever the reply holds. The callers test just that to tell success from failure.
    std::optional<Json> result;
    try {
        if (verb == "DELETE") {
            auto request = client->del(path);
            Json reply = co_await std::move(request);
            result.emplace(std::move(reply));
        } else {
            auto request = client->put(path, std::move(body));
            Json reply = co_await std::move(request);
            result.emplace(std::move(reply));
        }
    } catch (...) {
        result.reset();
    }
    co_return result;
}

// Gives quietWrite the plain Task<> shape that sendMarkRead detaches; the result is dropped
// because nobody waits for it.
QCoro::Task<> dropWrite(std::shared_ptr<ApiClient> client, QString path, std::optional<Json> body)
{
    auto write = quietWrite(std::move(client), QByteArrayLiteral("PUT"), std::move(path), std::move(body));
    co_await std::move(write);
}

// Reads a count without trusting its type or size: a missing or non-numeric value gives 0, and a
// number too large for int is clamped, so 3000000000 becomes 2147483647. Negative numbers pass
// through, which is why the readers of the counts test for more than 0.
int readCountOf(const Json &entry, const char *key)
{
    const Json *value = json::member(entry, key);
    if (!value || !value->is_number())
        return 0;
    // Tested before is_number_integer, which is also true for unsigned values; a huge one read as
    // qint64 would turn negative.
    if (value->is_number_unsigned())
        return int(std::min<quint64>(value->get<quint64>(), quint64(INT_MAX)));
    if (value->is_number_integer())
        return int(std::clamp<qint64>(value->get<qint64>(), INT_MIN, INT_MAX));
    // Converting NaN or an out-of-range double to int is undefined, so NaN gives 0 and the rest is
    // clamped before the cast: 2.9 becomes 2, 1e12 becomes INT_MAX.
    const double d = value->get<double>();
    if (!(d == d))
        return 0;
    return int(std::clamp<double>(d, INT_MIN, INT_MAX)); // a fraction is cut
}

// Strict on purpose of the flag: only a JSON boolean true counts, so 1, "true" and a missing
// member all read as false.
bool isTrue(const Json &entry, const char *key)
{
    const Json *value = json::member(entry, key);
    return value && value->is_boolean() && value->get<bool>();
}

} // namespace

// The throttle decides when a mark goes out and calls back into sendMarkRead. Its callbacks hold
// `this`, which is sound because the service owns the throttle through m_throttle.
ReadStateService::ReadStateService(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)),
      m_throttle(std::make_unique<MarkReadThrottle>(
          [this](const QString &key, const QString &channelId, const std::optional<QString> &messageId) {
              sendMarkRead(key, channelId, messageId);
          },
          kMarkReadWindow, [this]() -> TimerSource & { return m_services.timers; }, this))
{}

// Defined here, where MarkReadThrottle is a complete type; the unique_ptr needs that to delete it.
ReadStateService::~ReadStateService() = default;

// Gives the one spelling of a server's URL under which all state is kept. Public entry points run
// their argument through it, and some then call others that do so again, so a normalised key must
// map to itself. Using a raw URL on the maps would split one server into two entries.
QString ReadStateService::keyOf(const QString &url)
{
    return CommunityTarget::atUrl(url).baseUrl;
}

// A snapshot of what listeners can see of one server. The Qt containers are implicitly shared, so
// copying them is cheap and the real copy happens at the next write. A server without an entry
// gives empty sets, though its server-wide flags still show, as they live outside m_servers.
// Bookkeeping such as holds and timers is left out, so changing those alone raises no
// notification.
ReadStateService::Visible ReadStateService::visible(const QString &serverKey) const
{
    Visible v;
    if (const auto it = m_servers.constFind(serverKey); it != m_servers.constEnd()) {
        v.channels = it->channels;
        v.muted = it->muted;
        v.mentionsOnly = it->mentionsOnly;
    }
    v.serverMuted = m_serverMuted.contains(serverKey);
    v.serverMentionsOnly = m_serverMentionsOnly.contains(serverKey);
    return v;
}

// `before` must be taken before the first change; a snapshot taken later would equal the current
// state and the change would go unannounced.
void ReadStateService::notifyIfChanged(const QString &serverKey, const Visible &before)
{
    if (visible(serverKey) == before)
        return;
    ++m_changeCount;
    m_changes.add(std::monostate{});
}

// Until a reply has told which channels exist, `listed` is empty and every channel passes, so
// early messages are counted. After that only the channels of the last reply do.
bool ReadStateService::isListed(const QString &serverKey, const QString &channelId) const
{
    const auto it = m_servers.constFind(serverKey);
    return it == m_servers.constEnd() || !it->listed || it->listed->contains(channelId);
}

// Takes a normalised key; the client is returned as a shared_ptr, so a request under way keeps its
// own hold on it.
std::shared_ptr<ApiClient> ReadStateService::apiFor(const QString &serverKey)
{
    return m_services.api.clientFor(CommunityTarget::atUrl(serverKey));
}

// ---- refresh --------------------------------------------------------------------------------

QCoro::Task<> ReadStateService::fetchUnreadCountsForServer(QString rawKey)
{
    const QString serverKey = keyOf(rawKey);
    // A pending URL has no server to ask yet, so no request is made.
    if (server_urls::isPendingUrl(serverKey))
        co_return;
    async::OwnerGuard guard(this);
    // Noted before the request leaves: any increment made while it is under way gets a higher
    // number, which lets applyUnreadReply tell it from those the server may already have counted.
    const quint64 askedAt = m_bumpSequence;
    auto request = quietGet(apiFor(serverKey), kUnreadPath, QStringLiteral("ReadStateService.fetchUnreadCounts"));
    const std::optional<Json> reply = co_await std::move(request);
    if (!guard || !reply)
        co_return;
    applyUnreadReply(serverKey, *reply, askedAt);
}

// Replaces the server's channel list and flags with the reply's, while the counts are merged with
// the local ones. Channels the reply leaves out are forgotten, and a reply without a "channels"
// array counts as an empty list. Without `askedAt` the reply's unread counts are taken as they
// are.
void ReadStateService::applyUnreadReply(const QString &rawKey, const Json &reply, std::optional<quint64> askedAt)
{
    const QString serverKey = keyOf(rawKey);
    const Visible before = visible(serverKey);
    ServerState &state = m_servers[serverKey];
    // Kept apart from the map being built, since the merge below compares each channel with its
    // earlier counts.
    const QHash<QString, ChannelUnread> old = state.channels;
    QHash<QString, ChannelUnread> channels;
    QSet<QString> muted;
    QSet<QString> mentionsOnly;
    const Json *list = json::member(reply, "channels");
    if (list && list->is_array()) {
        for (const Json &entry : *list) {
            if (!entry.is_object())
                continue;
            const Json *idValue = json::member(entry, "channel_id");
            if (!idValue || idValue->is_null())
                continue;
            // Ids may come as numbers; 42 becomes the text "42", so both forms meet under the same
            // key.
            const QString id = idValue->is_string() ? QString::fromStdString(idValue->get<std::string>())
                                                    : QString::fromStdString(idValue->dump());
            if (id.isEmpty())
                continue;
            ChannelUnread record;
            record.muted = isTrue(entry, "muted");
            record.mentionsOnly = isTrue(entry, "mentions_only");
            const auto previous = old.constFind(id);
            // A channel marked read a moment ago may still be reported with its old count, because
            // the server had not handled the mark when it answered. While the hold lasts, the
            // reply's counts are ignored.
            if (!state.markedRead.contains(id)) {
                record.unreadCount = readCountOf(entry, "unread_count");
                record.mentionCount = readCountOf(entry, "mention_count");
                if (previous != old.constEnd()) {
                    // The larger mention count wins, so a reply alone never lowers it: 3 here
                    // against 1 in the reply stays 3. Lowering it is left to the methods that mark
                    // read or clear.
                    record.mentionCount = std::max(record.mentionCount, previous->mentionCount);
                    // The local unread count is defended only if it was raised after the question
                    // was asked. With askedAt 7, a bump numbered 8, 4 here and 3 in the reply, 4
                    // stays; with a bump numbered 6 the reply's 3 is taken. A channel never bumped
                    // reads as 0 and cannot pass the test.
                    if (askedAt && state.bumpedAt.value(id) > *askedAt)
                        record.unreadCount = std::max(record.unreadCount, previous->unreadCount);
                }
            } else {
                // The unread count stays 0 under the hold, but mentions that arrived since the
                // mark are kept, as incrementMentionForServer does not end the hold.
                record.mentionCount = previous != old.constEnd() ? previous->mentionCount : 0;
            }
            channels.insert(id, record);
            if (record.muted)
                muted.insert(id);
            if (record.mentionsOnly)
                mentionsOnly.insert(id);
        }
    }
    // Set even when the reply names no channel. An empty set means that none is known, unlike an
    // unset `listed`, which lets every channel through in isListed.
    QSet<QString> listed;
    listed.reserve(channels.size());
    for (auto it = channels.cbegin(); it != channels.cend(); ++it)
        listed.insert(it.key());
    state.channels = std::move(channels);
    state.listed = std::move(listed);
    state.muted = std::move(muted);
    state.mentionsOnly = std::move(mentionsOnly);
    notifyIfChanged(serverKey, before);
}

// ---- counting -------------------------------------------------------------------------------

void ReadStateService::incrementUnreadForServer(const QString &rawKey, const QString &channelId)
{
    const QString serverKey = keyOf(rawKey);
    if (!isListed(serverKey, channelId))
        return;
    const Visible before = visible(serverKey);
    ServerState &state = m_servers[serverKey];
    // A message after the mark makes the channel unread again, so the hold has to end; otherwise
    // the next reply would put the count back to 0. The timer goes with it, or it could cut short
    // a later hold.
    state.markedRead.remove(channelId);
    if (auto timer = state.markedReadTimers.take(channelId))
        timer->cancel();
    ChannelUnread record = state.channels.value(channelId);
    // Stops at INT_MAX, since going past it would be signed overflow.
    if (record.unreadCount < INT_MAX)
        ++record.unreadCount;
    state.channels.insert(channelId, record);
    // Numbers the bump across all servers, for the comparison with `askedAt` when a reply comes
    // in.
    state.bumpedAt.insert(channelId, ++m_bumpSequence);
    notifyIfChanged(serverKey, before);
}

// Raises the mention count alone: the unread count, the hold and the bump number are not touched.
// The new mention survives the next reply because applyUnreadReply keeps the larger count, or the
// local one under a hold.
void ReadStateService::incrementMentionForServer(const QString &rawKey, const QString &channelId)
{
    const QString key = keyOf(rawKey);
    if (!isListed(key, channelId))
        return;
    const Visible before = visible(key);
    ServerState &state = m_servers[key];
    ChannelUnread record = state.channels.value(channelId);
    if (record.mentionCount < INT_MAX)
        ++record.mentionCount;
    state.channels.insert(channelId, record);
    qCDebug(lcEvents).noquote() << QStringLiteral("[events] mention in %1: count %2, server total %3")
                                       .arg(logsafe::text(channelId))
                                       .arg(record.mentionCount)
                                       .arg(getTotalMentionsForServer(key));
    notifyIfChanged(key, before);
}

void ReadStateService::clearMentionsForServer(const QString &rawKey, const QString &channelId)
{
    const QString key = keyOf(rawKey);
    // Looked up with find, as operator[] would create an entry for a server nothing is known
    // about.
    auto server = m_servers.find(key);
    if (server == m_servers.end())
        return;
    auto it = server->channels.find(channelId);
    if (it == server->channels.end() || it->mentionCount == 0)
        return;
    const Visible before = visible(key);
    it = server->channels.find(channelId); // the snapshot shares the map: find again after detaching
    it->mentionCount = 0;
    notifyIfChanged(key, before);
}

// Empty when the server or the channel is unknown, which differs from a record whose counts are 0.
std::optional<ChannelUnread> ReadStateService::channel(const QString &rawKey, const QString &channelId) const
{
    const QString serverKey = keyOf(rawKey);
    const auto server = m_servers.constFind(serverKey);
    if (server == m_servers.constEnd())
        return std::nullopt;
    const auto it = server->channels.constFind(channelId);
    if (it == server->channels.constEnd())
        return std::nullopt;
    return *it;
}

// Adds up the mentions in listed channels that are not muted; a muted server gives 0.
// Mentions-only channels count in full, since mentions are what they still report.
int ReadStateService::getTotalMentionsForServer(const QString &rawKey) const
{
    const QString serverKey = keyOf(rawKey);
    if (m_serverMuted.contains(serverKey))
        return 0;
    const auto server = m_servers.constFind(serverKey);
    if (server == m_servers.constEnd())
        return 0;
    // Summed in 64 bits, as two channels near INT_MAX would overflow an int; the total is cut to
    // INT_MAX at the end.
    qint64 total = 0;
    for (auto it = server->channels.cbegin(); it != server->channels.cend(); ++it) {
        if (server->listed && !server->listed->contains(it.key()))
            continue;
        if (server->muted.contains(it.key()))
            continue;
        if (it->mentionCount > 0)
            total += it->mentionCount;
    }
    return int(std::min<qint64>(total, INT_MAX));
}

// Tells whether any channel still deserves the server's unread mark. `beingRead` names a channel
// to leave out, so messages arriving in it do not set the mark.
bool ReadStateService::hasUnmutedUnreadForServer(const QString &rawKey, const std::optional<QString> &beingRead) const
{
    const QString serverKey = keyOf(rawKey);
    if (m_serverMuted.contains(serverKey))
        return false;
    const auto server = m_servers.constFind(serverKey);
    if (server == m_servers.constEnd())
        return false;
    const bool serverMentionsOnly = m_serverMentionsOnly.contains(serverKey);
    for (auto it = server->channels.cbegin(); it != server->channels.cend(); ++it) {
        const QString &id = it.key();
        if ((beingRead && *beingRead == id) || (server->listed && !server->listed->contains(id)) ||
            server->muted.contains(id))
            continue;
        // Either flag, the server's or the channel's own, makes mentions the measure: a channel
        // with 5 unread and 0 mentions then does not count, one with 1 mention does.
        const bool mentionsOnly = serverMentionsOnly || server->mentionsOnly.contains(id);
        if ((mentionsOnly ? it->mentionCount : it->unreadCount) > 0)
            return true;
    }
    return false;
}

// Muting, of server or channel, wins over everything, mentions included. Mentions-only at either
// level lets a message through only if `mentioned` is set. A server or channel without any state
// notifies.
bool ReadStateService::shouldNotify(const QString &rawKey, const QString &channelId, bool mentioned) const
{
    const QString serverKey = keyOf(rawKey);
    if (m_serverMuted.contains(serverKey))
        return false;
    const auto server = m_servers.constFind(serverKey);
    if (server != m_servers.constEnd() && server->muted.contains(channelId))
        return false;
    if (m_serverMentionsOnly.contains(serverKey) && !mentioned)
        return false;
    if (server != m_servers.constEnd() && server->mentionsOnly.contains(channelId) && !mentioned)
        return false;
    return true;
}

// ---- marking read and unread ----------------------------------------------------------------

void ReadStateService::holdMarkedRead(const QString &serverKey, const QString &channelId)
{
    ServerState &state = m_servers[serverKey];
    state.markedRead.insert(channelId);
    // Left running, the earlier timer would fire first and end the renewed hold too soon.
    if (auto previous = state.markedReadTimers.take(channelId))
        previous->cancel();
    state.markedReadTimers.insert(channelId,
                                  m_services.timers.start(this, kMarkedReadHold, [this, serverKey, channelId] {
                                      // Looked up again when the timer fires, because a reference
                                      // into m_servers may not outlive later inserts or erasures.
                                      auto it = m_servers.find(serverKey);
                                      if (it == m_servers.end())
                                          return;
                                      it->markedRead.remove(channelId);
                                      it->markedReadTimers.remove(channelId);
                                  }));
}

// Marks a channel read locally at once, then leaves the sending to the throttle. `opened` tells
// that the user went into the channel, as against a mark that follows from something else.
void ReadStateService::markReadForServer(const QString &rawKey, const QString &channelId,
                                         const std::optional<QString> &messageId, bool opened)
{
    const QString key = keyOf(rawKey);
    // `held` lists channels the user has marked unread. A passing mark must not undo that choice,
    // so it is dropped entirely; opening the channel lifts the hold and goes on.
    if (const auto server = m_servers.find(key); server != m_servers.end() && server->held.contains(channelId)) {
        if (!opened)
            return;
        server->held.remove(channelId);
    }
    const Visible before = visible(key);
    ServerState &state = m_servers[key];
    ChannelUnread record = state.channels.value(channelId);
    record.unreadCount = 0;
    record.mentionCount = 0; // read up to here: its mentions are read too
    state.channels.insert(channelId, record);
    // Set before listeners are told, so a refresh they start already finds the channel protected.
    holdMarkedRead(key, channelId);
    notifyIfChanged(key, before);
    m_throttle->mark(key, channelId, messageId, opened);
}

// The throttle files its marks under normalised keys, so the raw one has to be converted to find
// them.
void ReadStateService::flushMarkReadForServer(const QString &rawKey, const QString &channelId)
{
    const QString serverKey = keyOf(rawKey);
    m_throttle->flush(serverKey, channelId);
}

void ReadStateService::flushMarkReads()
{
    m_throttle->flushAll();
}

// Called by the throttle with a normalised key. The mark takes one route: over the socket if that
// belongs to this server and accepts the frame, otherwise as a PUT.
void ReadStateService::sendMarkRead(const QString &serverKey, const QString &channelId,
                                    const std::optional<QString> &messageId)
{
    // The socket is the selected server's: a mark of another server goes over REST.
    const ApiClients &api = m_services.api;
    // Both sides are normalised first, so two spellings of the same address still compare equal.
    if (CommunityTarget::atUrl(serverKey).baseUrl == CommunityTarget::atUrl(api.communityWsUrl).baseUrl) {
        Json frame{{"type", "mark_read"}, {"channel_id", channelId}};
        if (messageId)
            frame["message_id"] = *messageId;
        if (const std::shared_ptr<WsClient> ws = api.communityWs) {
            try {
                ws->send(frame);
                return;
            } catch (const WsStateError &) {
                // Not connected: the mark goes over REST.
            }
        }
    }
    std::optional<Json> body;
    if (messageId)
        body = Json{{"message_id", *messageId}};
    // Nobody waits for this write and its failure is dropped; the local counts stay at 0 either
    // way.
    async::detach(this, dropWrite(apiFor(serverKey), readChannelPath(channelId, "/read"), std::move(body)), "mark read");
}

// Unlike marking read, this waits for the server: nothing changes in the counts or holds until the
// reply says "unread": true. Returns false if the write failed or did not take effect.
QCoro::Task<bool> ReadStateService::markUnreadForServer(QString rawKey, QString channelId)
{
    const QString key = keyOf(rawKey);
    // A mark still waiting in the throttle would otherwise go out after this request and make the
    // channel read again.
    m_throttle->cancel(key, channelId);
    async::OwnerGuard guard(this);
    auto request = quietWrite(apiFor(key), QByteArrayLiteral("PUT"), readChannelPath(channelId, "/unread"), std::nullopt);
    const std::optional<Json> reply = co_await std::move(request);
    if (!guard)
        co_return false;
    const bool tookEffect = reply && reply->is_object() && isTrue(*reply, "unread");
    if (!tookEffect)
        co_return false;
    // Fetched after the wait, since other calls may have changed m_servers in the meantime.
    ServerState &state = m_servers[key];
    state.held.insert(channelId);
    // Without ending the hold, the refresh below would ignore the server's new count and leave the
    // channel looking read.
    state.markedRead.remove(channelId);
    if (auto timer = state.markedReadTimers.take(channelId))
        timer->cancel();
    auto refresh = fetchUnreadCountsForServer(key);
    co_await std::move(refresh);
    // No second guard check is needed, as nothing of the service is touched after the refresh.
    co_return true;
}

// Zeroes all counts only once the server has accepted the write; on failure they stay as they
// were.
QCoro::Task<> ReadStateService::markServerRead(QString rawKey)
{
    const QString serverKey = keyOf(rawKey);
    async::OwnerGuard guard(this);
    auto request =
        quietWrite(apiFor(serverKey), QByteArrayLiteral("PUT"), QStringLiteral("/server/read"), std::nullopt);
    const std::optional<Json> reply = co_await std::move(request);
    if (!guard || !reply)
        co_return;
    const Visible before = visible(serverKey);
    ServerState &state = m_servers[serverKey];
    // Reading the whole server overrides the channels the user had marked unread.
    state.held.clear();
    for (auto it = state.channels.begin(); it != state.channels.end(); ++it) {
        it->unreadCount = 0;
        it->mentionCount = 0;
    }
    notifyIfChanged(serverKey, before);
}

// Takes over a read state reported from outside: the counts drop to 0, but nothing is sent back,
// no hold begins and `held` is left alone. Unknown servers and channels are ignored rather than
// created.
void ReadStateService::handleReadUpdateForServer(const QString &rawKey, const QString &channelId)
{
    const QString key = keyOf(rawKey);
    const auto server = m_servers.find(key);
    if (server == m_servers.end() || !server->channels.contains(channelId))
        return;
    const Visible before = visible(key);
    // Taken after the snapshot, so operator[] separates the map from it first and `before` keeps
    // the old counts.
    ChannelUnread &record = server->channels[channelId];
    record.unreadCount = 0;
    record.mentionCount = 0;
    notifyIfChanged(key, before);
}

// ---- delayed refreshes and forgetting -------------------------------------------------------

void ReadStateService::scheduleMentionRefreshForServer(const QString &rawKey)
{
    const QString serverKey = keyOf(rawKey);
    if (auto previous = m_refreshTimers.value(serverKey))
        previous->cancel();
    m_refreshTimers.insert(serverKey, m_services.timers.start(this, kRefreshDelay, [this, serverKey] {
        async::detach(this, fetchUnreadCountsForServer(serverKey), "unread refresh");
    }));
}

// Forgets counts, flags, holds and the throttle's state for a server. With no entry left, isListed
// lets every channel through again until the next reply.
void ReadStateService::clearForServer(const QString &rawKey)
{
    const QString serverKey = keyOf(rawKey);
    const Visible before = visible(serverKey);
    if (const auto it = m_servers.find(serverKey); it != m_servers.end()) {
        // Cancelled before the entry goes: a timer left running could end a hold set later, if the
        // same server is added again.
        for (const auto &timer : std::as_const(it->markedReadTimers))
            timer->cancel();
        m_servers.erase(it);
    }
    m_serverMuted.remove(serverKey);
    m_serverMentionsOnly.remove(serverKey);
    m_throttle->reset(serverKey);
    notifyIfChanged(serverKey, before);
}

// ---- mute and mentions-only -----------------------------------------------------------------

bool ReadStateService::isChannelMutedForServer(const QString &rawKey, const QString &channelId) const
{
    const QString serverKey = keyOf(rawKey);
    const auto server = m_servers.constFind(serverKey);
    return server != m_servers.constEnd() && server->muted.contains(channelId);
}

bool ReadStateService::isChannelMentionsOnlyForServer(const QString &rawKey, const QString &channelId) const
{
    const auto server = m_servers.constFind(keyOf(rawKey));
    return server != m_servers.constEnd() && server->mentionsOnly.contains(channelId);
}

bool ReadStateService::isServerMuted(const QString &rawKey) const
{
    const QString serverKey = keyOf(rawKey);
    return m_serverMuted.contains(serverKey);
}

bool ReadStateService::isServerMentionsOnly(const QString &rawKey) const
{
    const QString serverKey = keyOf(rawKey);
    return m_serverMentionsOnly.contains(serverKey);
}

// The channel switches differ just in flag and direction. They normalise the key here because
// switchChannelFlag uses it unchanged.
QCoro::Task<bool> ReadStateService::muteChannelForServer(QString serverKey, QString channelId)
{
    return switchChannelFlag(keyOf(serverKey), std::move(channelId), ChannelFlag::muted, true);
}
QCoro::Task<bool> ReadStateService::setChannelMentionsOnlyForServer(QString serverKey, QString channelId)
{
    return switchChannelFlag(keyOf(serverKey), std::move(channelId), ChannelFlag::mentionsOnly, true);
}
QCoro::Task<bool> ReadStateService::unmuteChannelForServer(QString serverKey, QString channelId)
{
    return switchChannelFlag(keyOf(serverKey), std::move(channelId), ChannelFlag::muted, false);
}
QCoro::Task<bool> ReadStateService::unsetChannelMentionsOnlyForServer(QString serverKey, QString channelId)
{
    return switchChannelFlag(keyOf(serverKey), std::move(channelId), ChannelFlag::mentionsOnly, false);
}

// Switches one channel flag at once and takes it back if the server refuses. Muted and
// mentions-only exclude each other: muting a mentions-only channel clears mentions-only, while
// switching a flag off leaves the other as it was. Returns true when the change was kept. `key`
// must already be normalised.
QCoro::Task<bool> ReadStateService::switchChannelFlag(QString key, QString channelId, ChannelFlag flag, bool on)
{
    const Visible before = visible(key);
    ServerState &state = m_servers[key];
    // Both old values are remembered, not just the switched one, because switching on may clear
    // the other and the rollback has to restore the pair.
    const bool wasMuted = state.muted.contains(channelId);
    const bool wasMentionsOnly = state.mentionsOnly.contains(channelId);
    const auto applyFlags = [this, key, channelId](bool muted, bool mentionsOnly) {
        // Searches again on each run, as the rollback comes after a wait in which the server may
        // have been cleared; it must not be recreated then.
        const auto server = m_servers.find(key);
        if (server == m_servers.end())
            return;
        if (muted)
            server->muted.insert(channelId);
        else
            server->muted.remove(channelId);
        if (mentionsOnly)
            server->mentionsOnly.insert(channelId);
        else
            server->mentionsOnly.remove(channelId);
        // The flags are stored twice, in the sets and in the channel's record, and have to agree.
        // A channel without a record is held in the sets alone.
        if (const auto record = server->channels.find(channelId); record != server->channels.end()) {
            record->muted = muted;
            record->mentionsOnly = mentionsOnly;
        }
    };
    bool muted = wasMuted;
    bool mentionsOnly = wasMentionsOnly;
    if (flag == ChannelFlag::muted) {
        muted = on;
        if (on)
            mentionsOnly = false;
    } else {
        mentionsOnly = on;
        if (on)
            muted = false;
    }
    const QString path = readChannelPath(channelId, flag == ChannelFlag::muted ? "/mute" : "/mentions-only");
    const std::shared_ptr<ApiClient> api = apiFor(key);
    // Refused or unreachable: the flags go back to what they were.
    auto changing = optimistic::change<std::optional<Json>>(
        this, m_flagChanges, key + QLatin1Char('/') + channelId,
        {
            .apply =
                [this, key, before, applyFlags, muted, mentionsOnly] {
                    applyFlags(muted, mentionsOnly);
                    notifyIfChanged(key, before);
                },
            .send =
                [api, on, path] {
                    return quietWrite(api, on ? QByteArrayLiteral("PUT") : QByteArrayLiteral("DELETE"), path,
                                      std::nullopt);
                },
            .refused = [](const std::optional<Json> &reply) { return !reply; },
            .rollBack =
                [this, key, applyFlags, wasMuted, wasMentionsOnly] {
                    // A new snapshot is needed: the rollback usually restores exactly the state in
                    // `before`, so comparing with that one would find no difference and listeners
                    // would keep showing the refused flag.
                    const Visible afterChange = visible(key);
                    applyFlags(wasMuted, wasMentionsOnly);
                    notifyIfChanged(key, afterChange);
                },
        });
    const auto settled = co_await std::move(changing);
    co_return settled.outcome == optimistic::Outcome::kept;
}

QCoro::Task<bool> ReadStateService::muteServer(QString serverKey)
{
    return switchServerFlag(keyOf(serverKey), ServerFlag::muted, true);
}
QCoro::Task<bool> ReadStateService::setServerMentionsOnly(QString serverKey)
{
    return switchServerFlag(keyOf(serverKey), ServerFlag::mentionsOnly, true);
}
QCoro::Task<bool> ReadStateService::unmuteServer(QString serverKey)
{
    return switchServerFlag(keyOf(serverKey), ServerFlag::muted, false);
}
QCoro::Task<bool> ReadStateService::unsetServerMentionsOnly(QString serverKey)
{
    return switchServerFlag(keyOf(serverKey), ServerFlag::mentionsOnly, false);
}

// The server-wide counterpart of switchChannelFlag, with the same exclusion between the two flags.
// `serverKey` must already be normalised.
QCoro::Task<bool> ReadStateService::switchServerFlag(QString serverKey, ServerFlag flag, bool on)
{
    const Visible before = visible(serverKey);
    const bool wasMuted = m_serverMuted.contains(serverKey);
    const bool wasMentionsOnly = m_serverMentionsOnly.contains(serverKey);
    // These sets stand apart from m_servers, so a flag can be kept for a server whose channels
    // were never loaded, and no lookup is needed.
    const auto applyFlags = [this, serverKey](bool muted, bool mentionsOnly) {
        if (muted)
            m_serverMuted.insert(serverKey);
        else
            m_serverMuted.remove(serverKey);
        if (mentionsOnly)
            m_serverMentionsOnly.insert(serverKey);
        else
            m_serverMentionsOnly.remove(serverKey);
    };
    bool muted = wasMuted;
    bool mentionsOnly = wasMentionsOnly;
    if (flag == ServerFlag::muted) {
        muted = on;
        if (on)
            mentionsOnly = false;
    } else {
        mentionsOnly = on;
        if (on)
            muted = false;
    }
    // The path names no server; the client from apiFor is what aims the request at the right one.
    const QString path =
        flag == ServerFlag::muted ? QStringLiteral("/server/mute") : QStringLiteral("/server/mentions-only");
    const std::shared_ptr<ApiClient> api = apiFor(serverKey);
    auto changing = optimistic::change<std::optional<Json>>(
        this, m_flagChanges, serverKey,
        {
            .apply =
                [this, serverKey, before, applyFlags, muted, mentionsOnly] {
                    applyFlags(muted, mentionsOnly);
                    notifyIfChanged(serverKey, before);
                },
            .send =
                [api, on, path] {
                    return quietWrite(api, on ? QByteArrayLiteral("PUT") : QByteArrayLiteral("DELETE"), path,
                                      std::nullopt);
                },
            .refused = [](const std::optional<Json> &reply) { return !reply; },
            .rollBack =
                [this, serverKey, applyFlags, wasMuted, wasMentionsOnly] {
                    // Taken after the change, not reused from above, so that undoing it shows up
                    // as a difference and is announced.
                    const Visible afterChange = visible(serverKey);
                    applyFlags(wasMuted, wasMentionsOnly);
                    notifyIfChanged(serverKey, afterChange);
                },
        });
    const auto settled = co_await std::move(changing);
    co_return settled.outcome == optimistic::Outcome::kept;
}

QCoro::Task<> ReadStateService::loadServerMuteState(QString serverKey)
{
    return loadServerFlag(keyOf(serverKey), ServerFlag::muted);
}

QCoro::Task<> ReadStateService::loadServerMentionsOnlyState(QString serverKey)
{
    return loadServerFlag(keyOf(serverKey), ServerFlag::mentionsOnly);
}

// Brings a server up to date: the counts on every call, the server-wide flags only when
// MuteStateReloads grants it. The requests run one after another, with the guard checked before
// the service is used again.
QCoro::Task<> ReadStateService::refreshServer(QString rawKey)
{
    const QString serverKey = keyOf(rawKey);
    async::OwnerGuard guard(this);
    auto counts = fetchUnreadCountsForServer(serverKey);
    co_await std::move(counts);
    if (!guard || server_urls::isPendingUrl(serverKey))
        co_return;
    const QString userId = m_services.identity.userId.value_or(QString());
    // Claimed before the loads start, so a second refresh arriving meanwhile does not repeat them.
    // The claim stands even if a load fails.
    if (!m_services.muteStateReloads().claim(userId, serverKey, m_services.clock.nowMs()))
        co_return;
    auto muted = loadServerMuteState(serverKey);
    co_await std::move(muted);
    if (!guard)
        co_return;
    auto mentionsOnly = loadServerMentionsOnlyState(serverKey);
    co_await std::move(mentionsOnly);
}

// Grants a reload to one user and server at most once per kInterval and records the time when it
// does. A refusal leaves the old time in place, so frequent calls cannot push the next reload
// further away.
bool MuteStateReloads::claim(const QString &userId, const QString &serverKey, qint64 nowMs)
{
    // The user is part of the key, so switching accounts reloads the flags at once instead of
    // waiting out the other user's interval.
    const QString key = userId + QLatin1Char('|') + serverKey;
    const auto it = m_loadedAt.constFind(key);
    if (it != m_loadedAt.constEnd() && nowMs - *it < std::chrono::milliseconds(kInterval).count())
        return false;
    // Reaching kMaxEntries starts a sweep and is no hard cap: entries still within their interval
    // stay. The ones removed are past it and would be granted anyway, so dropping them changes no
    // answer.
    if (m_loadedAt.size() >= kMaxEntries)
        m_loadedAt.removeIf([nowMs](const auto &entry) {
            return nowMs - entry.value() >= std::chrono::milliseconds(kInterval).count();
        });
    m_loadedAt.insert(key, nowMs);
    return true;
}

// Reads one server-wide flag and takes the server's word for it. A failed request leaves the flag
// as it was, whereas a reply without a boolean true clears it.
QCoro::Task<> ReadStateService::loadServerFlag(QString serverKey, ServerFlag flag)
{
    if (server_urls::isPendingUrl(serverKey))
        co_return;
    const bool muted = flag == ServerFlag::muted;
    async::OwnerGuard guard(this);
    auto read = quietGet(apiFor(serverKey),
                         muted ? QStringLiteral("/server/mute") : QStringLiteral("/server/mentions-only"), QString());
    const std::optional<Json> reply = co_await std::move(read);
    if (!guard || !reply)
        co_return;
    // Taken after the wait, so changes made by others in the meantime are not announced a second
    // time here.
    const Visible before = visible(serverKey);
    const bool set = reply->is_object() && isTrue(*reply, muted ? "muted" : "mentions_only");
    QSet<QString> &target = muted ? m_serverMuted : m_serverMentionsOnly;
    if (set)
        target.insert(serverKey);
    else
        target.remove(serverKey);
    notifyIfChanged(serverKey, before);
}
