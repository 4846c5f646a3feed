/*
 * Keeps at most one running call per conversation in m_calls and answers every query from that
 * list. Three sources feed it: refresh() replaces the whole list from the server, the socket
 * frames that start() subscribes to go through apply(), and a successful join() hands its call to
 * apply() too. Ended call ids gather in m_ended until stop(), so a late list or frame can't revive
 * a finished call, while m_declined silences a ring on this device without dropping the call.
 * Request coroutines that touch members afterwards check an OwnerGuard first, because the service
 * may be destroyed while they wait.
 */
#include "core/dm/dm_call_service.h"

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/log.h"
#include "core/models/record_rules.h"
#include "core/services/app_mode.h"

namespace dm {
namespace {

// A missing key and a JSON null both give a null string, so the parsers below accept incomplete
// objects instead of raising.
QString textOf(const Json &object, const char *key)
{
    const Json *value = rules::value(object, key);
    if (!value || value->is_null())
        return QString();
    return rules::plainText(*value);
}

// The conversation id is escaped as one path segment, and the tail is appended as given, so it
// must bring its own leading slash.
QString callPath(const QString &conversationId, const char *tail)
{
    return QStringLiteral("/dm/conversations/") + api::pathSegment(conversationId) + QLatin1String(tail);
}

// caught() turns a raised failure into a value, which is only logged. That is why leave() and
// decline() finish normally even when the request fails. The client is held by shared pointer so
// that it outlives the wait.
QCoro::Task<> postQuietly(std::shared_ptr<ApiClient> core, QString path, QString name)
{
    if (!core)
        co_return;
    auto posting = caught(core->post(path, Json::object()));
    const Caught<Json> posted = co_await std::move(posting);
    if (posted.error)
        qCInfo(lcApi).noquote() << QStringLiteral("Error in ") + name + QStringLiteral(": ") +
                                       failureText(posted.error);
}

} // namespace

DmCallMember DmCallMember::fromJson(const Json &object)
{
    DmCallMember m;
    m.userId = textOf(object, "user_id");
    m.state = textOf(object, "state");
    // Only a real JSON true counts as being in the room; a number, a string or a missing key reads
    // as false.
    const Json *inRoom = rules::value(object, "in_room");
    m.inRoom = inRoom && inRoom->is_boolean() && inRoom->get<bool>();
    return m;
}

DmCall DmCall::fromJson(const Json &object)
{
    DmCall c;
    c.id = textOf(object, "id");
    c.conversationId = textOf(object, "conversation_id");
    c.startedBy = textOf(object, "started_by");
    // Any value other than null marks the call as ended, since hasEnded() only asks whether
    // endedAt is set.
    if (const Json *ended = rules::value(object, "ended_at"); ended && !ended->is_null())
        c.endedAt = rules::plainText(*ended);
    // Entries that aren't objects are skipped, so one malformed member doesn't cost the rest of
    // the call.
    if (const Json *members = rules::value(object, "members"); members && members->is_array())
        for (const Json &m : *members)
            if (m.is_object())
                c.members.append(DmCallMember::fromJson(m));
    return c;
}

std::optional<DmCallMember> DmCall::member(const QString &userId) const
{
    for (const DmCallMember &m : members)
        if (m.userId == userId)
            return m;
    return std::nullopt;
}

QStringList DmCall::inRoomIds() const
{
    QStringList out;
    for (const DmCallMember &m : members)
        if (m.inRoom)
            out.append(m.userId);
    return out;
}

QStringList DmCall::ringingIds() const
{
    QStringList out;
    for (const DmCallMember &m : members)
        if (m.state == QLatin1String("ringing"))
            out.append(m.userId);
    return out;
}

DmCallService::DmCallService(ApiClients &api, const AppModeState &mode,
                             std::function<std::optional<QString>()> ownUserId)
    : m_api(api), m_mode(mode), m_ownUserId(std::move(ownUserId))
{}

DmCallService::~DmCallService()
{
    m_stateSub.cancel();
    m_connectionSub.cancel();
}

// Asked anew at each query instead of being stored, so ringing is judged by whoever is signed in
// at that moment.
std::optional<QString> DmCallService::currentUserId() const
{
    return m_ownUserId();
}

// Replaces the known calls with the server's list. A 404 switches calls off and empties the list;
// any other failure is logged and leaves both the flag and the calls as they were.
QCoro::Task<> DmCallService::refresh()
{
    const std::shared_ptr<ApiClient> core = m_api.coreApi;
    if (!core)
        co_return;
    async::OwnerGuard guard(this);
    auto fetching = caught(core->get(QStringLiteral("/dm/calls")));
    const Caught<Json> answer = co_await std::move(fetching);
    // After the wait this object may be gone, so no member may be touched before this check.
    if (!guard)
        co_return;
    const std::exception_ptr error = answer.error;
    if (error) {
        if (describeFailure(error).isRefusal(404)) { // calls are off on this server
            m_enabled = false;
            m_calls.clear();
            Q_EMIT changed();
            co_return;
        }
        qCInfo(lcApi).noquote() << QStringLiteral("Error in refreshCalls: ") + failureText(error);
        co_return;
    }
    const std::optional<Json> &reply = answer.value;
    const Json *enabled = rules::value(*reply, "enabled");
    m_enabled = enabled && enabled->is_boolean() && enabled->get<bool>();
    m_calls.clear();
    if (const Json *calls = rules::value(*reply, "calls"); calls && calls->is_array())
        for (const Json &item : *calls) {
            if (!item.is_object())
                continue;
            const DmCall call = DmCall::fromJson(item);
            // The server may have built its answer before a call ended, so an id already in
            // m_ended is refused even if the list still shows it running.
            if (call.hasEnded() || m_ended.contains(call.id))
                continue;
            // Holds the rule of one call per conversation: if the answer lists two for the same
            // one, the later entry wins.
            m_calls.removeIf([&](const DmCall &c) { return c.conversationId == call.conversationId; });
            m_calls.append(call);
        }
    Q_EMIT changed();
}

// Subscribes before the first refresh, so that a frame arriving while the list is being fetched is
// still heard. Cancelling the old subscriptions first lets it be called again without handling
// each frame twice.
QCoro::Task<> DmCallService::start()
{
    if (m_mode.offgrid() || !m_api.coreWs)
        co_return;
    const std::shared_ptr<WsClient> ws = m_api.coreWs;
    m_stateSub.cancel();
    m_stateSub = ws->on(QStringLiteral("call_state")).listen(this, [this](const Json &frame) {
        const Json *call = rules::value(frame, "call");
        if (call && call->is_object())
            apply(DmCall::fromJson(*call));
    });
    m_connectionSub.cancel();
    m_connectionSub = ws->connectionStateStream().listen(this, [this](const WsConnectionState &state) {
        // Frames sent while the socket was down are lost to this client, so every new connection
        // fetches the full list again.
        if (state == WsConnectionState::connected)
            async::detach(this, refresh(), "refreshing calls");
    });
    auto refreshing = refresh();
    co_await std::move(refreshing);
}

// Forgets the declined and ended ids along with the calls, so a following start() begins with no
// memory of earlier ones.
void DmCallService::stop()
{
    m_stateSub.cancel();
    m_connectionSub.cancel();
    m_calls.clear();
    m_declined.clear();
    m_ended.clear();
    m_enabled = false;
    Q_EMIT changed();
}

// Takes one call's newest state, from a frame or a join. A running call replaces whatever its
// conversation held, in place, so the order that incoming() walks stays stable.
void DmCallService::apply(const DmCall &call)
{
    if (call.hasEnded()) {
        // Recorded before the lookup, so the end counts even for a call that was never listed. If
        // call A ends after call B began in the same conversation, A's id is noted here and B
        // stays, because the ids differ.
        m_ended.insert(call.id);
        const auto it = std::find_if(m_calls.begin(), m_calls.end(),
                                     [&](const DmCall &c) { return c.conversationId == call.conversationId; });
        if (it == m_calls.end() || it->id != call.id)
            return; // the end of an older call leaves a newer one alone
        m_calls.erase(it);
        m_declined.remove(call.id);
        Q_EMIT changed();
        return;
    }
    if (m_ended.contains(call.id))
        return;
    const auto it = std::find_if(m_calls.begin(), m_calls.end(),
                                 [&](const DmCall &c) { return c.conversationId == call.conversationId; });
    if (it != m_calls.end())
        *it = call;
    else
        m_calls.append(call);
    Q_EMIT changed();
}

// Raises when there is no client or the request fails, unlike leave() and decline(). If the
// service dies during the request, the caller still gets the token and address, but the call list
// is left untouched.
QCoro::Task<std::optional<DmCallJoin>> DmCallService::join(QString conversationId)
{
    const std::shared_ptr<ApiClient> core = m_api.coreApi;
    if (!core)
        throw NetworkException(QStringLiteral("no client"));
    async::OwnerGuard guard(this);
    auto posting = core->post(callPath(conversationId, "/call"), Json::object());
    const Json reply = co_await std::move(posting);
    std::optional<DmCallJoin> out = joinOf(reply);
    if (out && guard)
        apply(out->call);
    co_return out;
}

std::optional<DmCallJoin> DmCallService::joinOf(const Json &reply)
{
    const Json *call = rules::value(reply, "call");
    const Json *token = rules::value(reply, "token");
    const Json *url = rules::value(reply, "url");
    if (!call || !call->is_object() || !token || !token->is_string() || !url || !url->is_string())
        return std::nullopt;
    return DmCallJoin{DmCall::fromJson(*call), rules::plainText(*token), rules::plainText(*url)};
}

QCoro::Task<> DmCallService::leave(QString conversationId)
{
    auto posting = postQuietly(m_api.coreApi, callPath(conversationId, "/call/leave"), QStringLiteral("leaveCall"));
    co_await std::move(posting);
}

// The decline is noted by call id, not by conversation, so the next call in the same conversation
// rings again. It is noted before the request, which is sent even when no call is known here.
QCoro::Task<> DmCallService::decline(QString conversationId)
{
    if (const std::optional<DmCall> call = callIn(conversationId)) {
        m_declined.insert(call->id);
        Q_EMIT changed();
    }
    auto posting = postQuietly(m_api.coreApi, callPath(conversationId, "/call/decline"), QStringLiteral("declineCall"));
    co_await std::move(posting);
}

std::optional<DmCall> DmCallService::callIn(const QString &conversationId) const
{
    for (const DmCall &c : m_calls)
        if (c.conversationId == conversationId)
            return c;
    return std::nullopt;
}

std::optional<DmCall> DmCallService::ringingIn(const QString &conversationId,
                                               const std::optional<QString> &callId) const
{
    return ringingMatch(callIn(conversationId), callId, m_declined, currentUserId());
}

// Static and fed only by its arguments, so the decision needs no service. A null or empty callId
// accepts whichever call the conversation has; otherwise the ids must match, ignoring case.
std::optional<DmCall> DmCallService::ringingMatch(const std::optional<DmCall> &call,
                                                  const std::optional<QString> &callId, const QSet<QString> &declined,
                                                  const std::optional<QString> &userId)
{
    if (!call || !userId || call->hasEnded() || declined.contains(call->id))
        return std::nullopt;
    if (callId && !callId->isEmpty() && callId->compare(call->id, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const std::optional<DmCallMember> me = call->member(*userId);
    if (!me || me->state != QLatin1String("ringing"))
        return std::nullopt;
    return call;
}

// Answers the first call in list order that rings for this user and wasn't declined. It needs no
// check for ended calls, because refresh() and apply() never put one in m_calls.
std::optional<DmCall> DmCallService::incoming() const
{
    const std::optional<QString> me = currentUserId();
    if (!me)
        return std::nullopt;
    for (const DmCall &c : m_calls) {
        if (m_declined.contains(c.id))
            continue;
        const std::optional<DmCallMember> member = c.member(*me);
        if (member && member->state == QLatin1String("ringing"))
            return c;
    }
    return std::nullopt;
}

} // namespace dm
