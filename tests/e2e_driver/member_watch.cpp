/*
 * Prints member and connection events heard on one community socket as JSON, and carries out one
 * moderation command at a time as a request to the server. listen holds the subscriptions and
 * swaps them as a set when another socket is given. moderate first asks voiceAction whether the
 * command is a voice act; if not, it picks one HTTP request by action name. Both roads end in a
 * "moderated" event, an unknown action in an "error" event, and nothing is printed if the object
 * is destroyed while a request is under way.
 */
#include "member_watch.h"

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/request_failure.h"
#include "core/api/ws_client.h"
#include "core/base/caught.h"
#include "core/context/session_context.h"
#include "core/voice/voice_moderation.h"

namespace e2e {

namespace {
// A missing key and a value that has no text form both come back as an empty string, so callers
// cannot tell them from a field that was sent empty.
QString fieldText(const Json &object, const char *key)
{
    const Json *value = json::member(object, key);
    return value ? json::text(*value).value_or(QString()) : QString();
}

const char *stateName(WsConnectionState state)
{
    switch (state) {
    case WsConnectionState::connected:
        return "connected";
    case WsConnectionState::connecting:
        return "connecting";
    // Leaves the switch for the shared return below, which also gives a value outside the
    // enumerators a name. With no default label, a compiler can warn when a new state is added.
    case WsConnectionState::disconnected:
        break;
    }
    return "disconnected";
}
} // namespace

MemberWatch::MemberWatch(SessionContext &session, Emit print, QObject *parent)
    : QObject(parent), m_session(session), m_emit(std::move(print))
{}

void MemberWatch::listen(const std::shared_ptr<WsClient> &socket)
{
    // A null socket does not stop the listening: the earlier socket stays subscribed. Handing in
    // the same socket again changes nothing.
    if (!socket || socket == m_socket)
        return;
    // The old handlers are cancelled before the new ones are added, so the output does not mix the
    // events of two sockets.
    for (reactive::Subscription &s : m_listening)
        s.cancel();
    m_listening.clear();
    // Shared ownership keeps the socket alive while it is listened to, and keeps its address from
    // being reused, which the pointer comparison above relies on.
    m_socket = socket;
    m_listening.push_back(socket->on(QStringLiteral("member_updated")).listen(this, [this](const Json &frame) {
        const Json *member = json::member(frame, "member");
        // A frame without "member" is still printed, with an empty object, so a reader of the
        // event finds the key either way.
        m_emit(Json{{"event", "member_updated"}, {"member", member ? *member : Json::object()}});
    }));
    m_listening.push_back(socket->on(QStringLiteral("member_removed")).listen(this, [this](const Json &frame) {
        m_emit(Json{{"event", "member_removed"},
                    {"user_id", fieldText(frame, "user_id")},
                    {"reason", fieldText(frame, "reason")}});
    }));
    m_listening.push_back(socket->connectionStateStream().listen(this, [this](const WsConnectionState &state) {
        m_emit(Json{{"event", "socket"}, {"state", stateName(state)}});
    }));
}

std::optional<voice::MemberAction> MemberWatch::voiceAction(const Json &command)
{
    const QString action = fieldText(command, "action");
    const QString user = fieldText(command, "user_id");
    // Only a JSON true counts. A missing key, 1 or "true" reads as false, so "voice_mute" without
    // "muted" becomes serverMute(user, false).
    const auto flag = [&command](const char *key) {
        const Json *value = json::member(command, key);
        return value && value->is_boolean() && value->get<bool>();
    };
    if (action == QLatin1String("voice_mute"))
        return voice::MemberAction::serverMute(user, flag("muted"));
    if (action == QLatin1String("voice_deafen"))
        return voice::MemberAction::serverDeafen(user, flag("deafened"));
    if (action == QLatin1String("voice_disconnect"))
        return voice::MemberAction::disconnect(user);
    if (action == QLatin1String("voice_move"))
        return voice::MemberAction::move(user, fieldText(command, "channel_id"));
    // No value sends moderate on to its HTTP actions; it is not an error yet.
    return std::nullopt;
}

// The target and the command are taken by value because a coroutine keeps its parameters in its
// own frame; references could dangle once the caller goes on after the first suspension.
QCoro::Task<> MemberWatch::moderate(CommunityTarget target, Json command)
{
    const QString action = fieldText(command, "action");
    const QString user = fieldText(command, "user_id");
    const QString role = fieldText(command, "role_id");
    // Voice acts take the road of the member menus: the one moderation request.
    if (std::optional<voice::MemberAction> voiceAct = voiceAction(command)) {
        // The object may be deleted while the request is awaited, and m_emit is its member, so it
        // is touched afterwards only if this pointer is still set.
        QPointer<MemberWatch> self(this);
        auto sending = voice::moderateMember(m_session.moderation(), target, std::move(*voiceAct));
        const bool taken = co_await std::move(sending);
        if (self)
            m_emit(Json{{"event", "moderated"},
                        {"action", action},
                        {"status", taken ? 200 : 0},
                        {"code", taken ? "" : "refused"}});
        co_return;
    }
    const std::shared_ptr<ApiClient> client = m_session.api().clientFor(target);
    // Stays empty until a branch matches, which is how an unknown action is recognised after the
    // chain.
    std::optional<QCoro::Task<Json>> request;
    if (action == QLatin1String("kick")) {
        request.emplace(client->del(QStringLiteral("/members/") + user));
    } else if (action == QLatin1String("ban")) {
        request.emplace(client->post(QStringLiteral("/bans"), Json{{"user_id", user}}));
    } else if (action == QLatin1String("unban")) {
        request.emplace(client->del(QStringLiteral("/bans/") + user));
    } else if (action == QLatin1String("timeout")) {
        const Json *seconds = json::member(command, "duration_seconds");
        // The duration is passed on as it stands in the command, whatever its JSON type. Without
        // one, a timeout for user "7" posts {"duration_seconds":60} to /members/7/timeout.
        request.emplace(client->post(QStringLiteral("/members/%1/timeout").arg(user),
                                     Json{{"duration_seconds", seconds ? *seconds : Json(60)}}));
    } else if (action == QLatin1String("clear_timeout")) {
        request.emplace(client->del(QStringLiteral("/members/%1/timeout").arg(user)));
    } else if (action == QLatin1String("give_role")) {
        // The two-argument form of arg fills both places in one pass, so a "%2" inside the user id
        // would not be replaced by the role.
        request.emplace(client->put(QStringLiteral("/members/%1/roles/%2").arg(user, role)));
    } else if (action == QLatin1String("take_role")) {
        request.emplace(client->del(QStringLiteral("/members/%1/roles/%2").arg(user, role)));
    } else if (action == QLatin1String("edit_role")) {
        request.emplace(client->patch(QStringLiteral("/roles/") + role, Json{{"name", fieldText(command, "name")}}));
    } else if (action == QLatin1String("move_role")) {
        request.emplace(client->post(QStringLiteral("/roles/%1/move").arg(role),
                                     Json{{"below_id", fieldText(command, "below_id")}}));
    } else if (action == QLatin1String("nickname")) {
        request.emplace(client->patch(QStringLiteral("/members/%1/nickname").arg(user),
                                      Json{{"nickname", fieldText(command, "nickname")}}));
    }
    if (!request) {
        m_emit(Json{{"event", "error"}, {"what", "unknown moderation action"}});
        co_return;
    }
    QPointer<MemberWatch> self(this);
    // Turns a thrown failure into a value, so that the outcome can be examined after the await
    // without a try block around it.
    auto sending = caught(std::move(*request));
    const Caught<Json> sent = co_await std::move(sending);
    if (!self)
        co_return;
    if (!sent.error) {
        m_emit(Json{{"event", "moderated"}, {"action", action}, {"status", 200}, {"code", ""}});
        co_return;
    }
    const RequestFailure failure = describeFailure(sent.error);
    // Only a refusal carries the server's own status and code. A 403 without a code prints 403 and
    // "", while other kinds of failure print 0 and "transport".
    const bool answered = failure.kind == RequestFailure::Kind::refused;
    m_emit(Json{{"event", "moderated"},
                {"action", action},
                {"status", answered ? failure.status : 0},
                {"code", answered ? failure.code.value_or(QString()) : QStringLiteral("transport")}});
}

} // namespace e2e
