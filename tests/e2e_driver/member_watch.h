#pragma once
// The chat driver's own membership of a community server: what its community socket tells it
// about members (printed as JSON lines) and moderation requests it makes itself, answered with
// the server's status and code so that a test sees a refusal exactly as the server gave it.
//
//   {"cmd":"moderate","action":"<action>", ...}
//       -> {"event":"moderated","action":"<action>","status":n,"code":"..."} (a 2xx status: done;
//          0 with "code":"transport" when no answer came)
//   actions and their keys:
//       "kick" (user_id), "ban" (user_id), "unban" (user_id), "timeout" (user_id, duration_seconds),
//       "clear_timeout" (user_id), "give_role" / "take_role" (user_id, role_id),
//       "edit_role" (role_id, name), "move_role" (role_id, below_id), "nickname" (user_id, nickname)
//   voice acts, sent the way the member menus send them (voice::moderateMember: status 200 when
//   taken, else 0 with "code":"refused"):
//       "voice_mute" (user_id, muted), "voice_deafen" (user_id, deafened), "voice_disconnect"
//       (user_id), "voice_move" (user_id, channel_id)
// Heard, once signed in to a community: {"event":"member_updated","member":{...}},
// {"event":"member_removed","user_id","reason"} and {"event":"socket","state":"connected"|
// "connecting"|"disconnected"} on each change of the socket's state.
#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/api/community_target.h"
#include "core/base/json.h"
#include "core/base/reactive.h"
#include "core/voice/member_action.h"

class SessionContext;
class WsClient;

namespace e2e {

class MemberWatch : public QObject
{
public:
    using Emit = std::function<void(const Json &)>;

    MemberWatch(SessionContext &session, Emit print, QObject *parent = nullptr);

    // Prints what `socket` hears from now on (in place of a socket listened to before).
    void listen(const std::shared_ptr<WsClient> &socket);
    // One "moderate" command against the server of `target`.
    QCoro::Task<> moderate(CommunityTarget target, Json command);

private:
    // The voice act a "moderate" command names; none for the other actions.
    static std::optional<voice::MemberAction> voiceAction(const Json &command);

    SessionContext &m_session;
    Emit m_emit;
    std::shared_ptr<WsClient> m_socket;
    std::vector<reactive::Subscription> m_listening;
};

} // namespace e2e
