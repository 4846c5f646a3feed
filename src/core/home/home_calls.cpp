// Calls between users in the home window: the session's call service runs while the window does;
// the call that rings for the user is the card's call; calls are placed and answered through the
// voice session with the conversation as its target; the ring and ringback tones follow the card
// and the outgoing call; a call that vanished while the user was in it ends the session with
// "dm_call_ended"; a notification's call opens through openCallFromPush.
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/dm/dm_call_service.h"
#include "core/dm/dm_call_text.h"
#include "core/dm/dm_service.h"
#include "core/home/conversations_source.h"
#include "core/home/home_controller.h"
#include "core/home/voice_session.h"
#include "core/l10n/translations.h"
#include "core/sound/call_sounds.h"
#include "core/sound/sound_notification_service.h"

namespace {

// Reads a member as text and also accepts a whole number, so an id sent as 42 comes back as "42".
// An absent member or one of another kind gives none.
std::optional<QString> textMember(const Json &payload, std::string_view key)
{
    const Json *value = json::member(payload, key);
    if (!value)
        return std::nullopt;
    std::optional<QString> text = json::text(*value);
    if (!text && value->is_number_integer())
        text = QString::number(value->get<qint64>());
    return text;
}

} // namespace

// Does nothing without a session or in offgrid mode. `stopCalls` is the counterpart that undoes
// the two connections made here.
void HomeController::startCalls()
{
    if (!m_session || isOffgrid())
        return;
    dm::DmCallService &calls = m_session->dmCalls();
    // Connected before the service starts, so a change announced during its start already reaches
    // the controller.
    m_callsChanged = connect(&calls, &dm::DmCallService::changed, this, &HomeController::onDmCallsChanged);
    m_voiceStateChanged =
        connect(&m_voice.voiceState(), &voice::VoiceStateRecord::changed, this, &HomeController::updateCallTone);
    // An opener that is set already is kept; the default one runs `openCallFromPush` detached, so
    // whoever calls it does not wait.
    if (!m_callOpener)
        m_callOpener = [this](const Json &payload, bool accept) {
            async::detach(this, openCallFromPush(payload, accept), "opening a call from a notification");
        };
    async::detach(this, calls.start(), "starting the call service");
}

void HomeController::stopCalls()
{
    disconnect(m_voiceStateChanged);
    // Stopped ahead of the early return, so a tone ends even when the service's signal was never
    // connected.
    m_app.callRingtone().stop();
    // The connection tells whether `startCalls` got through; once disconnected it tests false, so
    // a second call ends here.
    if (!m_callsChanged)
        return;
    disconnect(m_callsChanged);
    if (m_session)
        m_session->dmCalls().stop();
}

QString HomeController::conversationTitle(const Conversation &conversation) const
{
    const QString me = m_session ? m_session->identity().userId.value_or(QString()) : QString();
    return dm::callConversationTitle(conversation, me);
}

// The conversation whose call the voice session is aimed at; none when there is no target or it is
// an ordinary channel. The target can be set before the connection stands, so callers test
// `connected` themselves.
std::optional<QString> HomeController::callConversationId() const
{
    const std::optional<voice::VoiceTargetInfo> &target = m_voice.voiceState().state().target;
    if (!target || !target->isCall())
        return std::nullopt;
    return target->id;
}

// Runs when the service reports a change, and is called directly by `startDmCall`. It ends a
// session whose call is gone, brings the card in line with the incoming call, then settles the
// tone.
void HomeController::onDmCallsChanged()
{
    if (!m_session || m_stopped)
        return;
    dm::DmCallService &calls = m_session->dmCalls();
    // A reference to the live state, whereas `inCall` is a copy taken before leaving starts, so
    // the comparison further down still knows which conversation it was.
    const voice::VoiceSessionState &voice = m_voice.voiceState().state();
    const std::optional<QString> inCall = callConversationId();
    // The call the user is in is gone: the session ends with it.
    if (inCall && voice.connected && !voice.connecting && !voice.rejoining && !calls.callIn(*inCall)) {
        async::detach(this, leaveVoice(), "leaving an ended call");
        m_view.showSnack({QStringLiteral("dm_call_ended"), {}, home::Snack::kDuration});
    }
    // An incoming call of the conversation the user is in already is not announced.
    std::optional<dm::DmCall> incoming = calls.incoming();
    if (incoming && inCall && incoming->conversationId == *inCall)
        incoming.reset();
    // An empty stored id differs from any call's id, so the first call counts as new; a repeated
    // report of the same call does not.
    const bool newCall = incoming && m_state.incomingCallId != incoming->id;
    setState([&incoming, newCall](HomeState &s) {
        // While the same call keeps ringing nothing is reset, so the conversation already loaded
        // for the card is kept. A new call clears it, so the card cannot show the previous
        // caller's.
        if (!incoming || newCall) {
            s.incomingCallId = incoming ? std::optional(incoming->id) : std::nullopt;
            s.incomingCallConversation.reset();
        }
    });
    // Started after the new id is stored, because the loader compares that id with its own call
    // before filling the card.
    if (newCall)
        async::detach(this, loadIncomingCallConversation(incoming->id, incoming->conversationId),
                      "loading a call's conversation");
    updateCallTone();
}

// Works out the one tone that should sound from the current state, so it can be called after any
// change. An incoming call comes before ringback.
void HomeController::updateCallTone()
{
    if (!m_session || m_stopped)
        return;
    CallRingtone &tone = m_app.callRingtone();
    dm::DmCallService &calls = m_session->dmCalls();
    // The card rings, unless notification sounds are muted.
    if (m_state.incomingCallId && calls.incoming()) {
        if (m_app.sounds().notificationSoundsMuted())
            tone.stop();
        else
            tone.start(CallTone::ring);
        return;
    }
    // The caller hears ringback while somebody is rung and nobody else is in the room yet.
    const std::optional<QString> inCall = callConversationId();
    const std::optional<dm::DmCall> call = inCall ? calls.callIn(*inCall) : std::nullopt;
    const QString me = m_session->identity().userId.value_or(QString());
    bool ringback = false;
    if (call && m_voice.voiceState().state().connected && !call->ringingIds().isEmpty()) {
        const QStringList inRoom = call->inRoomIds();
        // True when nobody but the user is in the room, an empty room included. With the user and
        // one other inside, ringback stops even if a third person is still being rung.
        ringback = std::none_of(inRoom.cbegin(), inRoom.cend(), [&me](const QString &id) { return id != me; });
    }
    if (ringback)
        tone.start(CallTone::ringback);
    else
        tone.stop();
}

// Joins the conversation's call through the voice session. A failure is shown as a snack and not
// thrown on, so awaiting callers carry on normally.
QCoro::Task<> HomeController::startDmCall(Conversation conversation, bool video)
{
    // A join already under way wins; a second request is dropped without a message.
    if (!m_session || m_voice.isJoining() || m_voice.voiceState().state().connecting)
        co_return;
    async::OwnerGuard guard(this);
    const QString id = conversation.id();
    const std::optional<QString> avatar =
        m_state.communityAvatarUrl ? m_state.communityAvatarUrl : m_state.profileAvatarUrl;
    auto joining = caught([&] { return m_voice.connectToCall(id, conversationTitle(conversation), avatar); });
    const Caught<void> joined = co_await std::move(joining);
    // The controller or the session may have gone during the wait, so both are tested before any
    // member is used.
    if (!guard || !m_session)
        co_return;
    if (joined.error) {
        qCWarning(lcVoice).noquote() << "[VOICE] a call did not start:" << async::describe(joined.error);
        m_view.showSnack({QStringLiteral("dm_call_failed"), {}, home::Snack::kDuration});
        co_return;
    }
    const voice::VoiceSessionState &voice = m_voice.voiceState().state();
    // A join can return without an error and still not leave the user in this call, for example
    // when the target has changed meanwhile; then nothing more is touched.
    if (callConversationId() != id || !voice.connected)
        co_return;
    setState([](HomeState &s) { s.voiceServerId.reset(); }); // a call belongs to no server
    // Connected, but the service knows no such call any more: the change handler is run by hand to
    // apply its rule for a vanished call.
    if (!m_session->dmCalls().callIn(id)) {
        onDmCallsChanged();
        co_return;
    }
    // The call toggles, so the camera must be known to be off, or a video call would switch it
    // off.
    if (video && !voice.cameraEnabled && voice.canUseCamera())
        m_voice.toggleCamera();
    updateCallTone();
}

// Fills in the card's conversation after the card is already up. The ids are taken by value, so
// they outlive the caller's variables across the wait.
QCoro::Task<> HomeController::loadIncomingCallConversation(QString callId, QString conversationId)
{
    async::OwnerGuard guard(this);
    const std::shared_ptr<home::ConversationsSource> source = sharedConversations();
    if (!source)
        co_return;
    auto loading = source->conversationById(conversationId);
    const std::optional<Conversation> loaded = co_await std::move(loading);
    // Dropped when the card moved on to another call, or went, meanwhile.
    if (!guard || !loaded || m_state.incomingCallId != callId)
        co_return;
    setState([&loaded](HomeState &s) { s.incomingCallConversation = *loaded; });
}

// Opens the ringing call's conversation and joins it. None means nothing was opened: no session,
// no incoming call, or a conversation that could not be loaded.
QCoro::Task<std::optional<Conversation>> HomeController::acceptIncomingCall(bool video)
{
    if (!m_session)
        co_return std::nullopt;
    const std::optional<dm::DmCall> call = m_session->dmCalls().incoming();
    if (!call)
        co_return std::nullopt;
    async::OwnerGuard guard(this);
    std::optional<Conversation> conversation = m_state.incomingCallConversation;
    // The card's conversation may not have loaded yet or may belong to another call, so its id is
    // checked; only then is the list asked.
    if (!conversation || conversation->id() != call->conversationId) {
        const std::shared_ptr<home::ConversationsSource> source = sharedConversations();
        if (!source)
            co_return std::nullopt;
        auto loading = source->conversationById(call->conversationId);
        conversation = co_await std::move(loading);
        if (!guard || !conversation)
            co_return std::nullopt;
    }
    // The card goes and the conversation opens in one state change, before the join, so the card
    // is not left up while connecting.
    setState([this, &conversation](HomeState &s) {
        s.incomingCallId.reset();
        s.incomingCallConversation.reset();
        showConversation(s, *conversation);
    });
    m_app.callRingtone().stop();
    saveAppState();
    auto starting = startDmCall(*conversation, video);
    co_await std::move(starting);
    // Returned even when the join failed, because the conversation is open by then.
    co_return conversation;
}

// Clears the card at once without waiting for the service to finish declining; the tone is then
// worked out anew, since ringback may still be due.
void HomeController::declineIncomingCall()
{
    if (!m_session)
        return;
    dm::DmCallService &calls = m_session->dmCalls();
    const std::optional<dm::DmCall> call = calls.incoming();
    if (!call)
        return;
    async::detach(&calls, calls.decline(call->conversationId), "declining a call");
    setState([](HomeState &s) {
        s.incomingCallId.reset();
        s.incomingCallConversation.reset();
    });
    updateCallTone();
}

// Opens the conversation a notification names and joins its call if asked to. A payload without a
// usable "conversation_id" does nothing, and a conversation that cannot be found leaves the
// selection alone.
QCoro::Task<> HomeController::openCallFromPush(Json payload, bool accept, bool trusted)
{
    const std::optional<QString> conversationId = textMember(payload, "conversation_id");
    if (!conversationId || conversationId->isEmpty() || !m_session)
        co_return;
    async::OwnerGuard guard(this);
    // A weak pointer to the session as it was at the start: it turns null if that session is
    // destroyed during a wait.
    QPointer<SessionContext> session = m_session;
    bool join = accept;
    if (accept && !trusted) {
        // A stale notification opens the conversation without joining.
        auto refreshing = caught([&] { return session->dmCalls().refresh(); });
        co_await std::move(refreshing);
        if (!guard || !session)
            co_return;
        // After the refresh the call must still be ringing in this conversation; "call_id" is
        // passed along when the payload has one. Otherwise `join` turns false and only the
        // conversation opens.
        join = session->dmCalls().ringingIn(*conversationId, textMember(payload, "call_id")).has_value();
    }
    const std::shared_ptr<home::ConversationsSource> source = sharedConversations();
    if (!source)
        co_return;
    auto loading = source->conversationById(*conversationId);
    const std::optional<Conversation> conversation = co_await std::move(loading);
    if (!guard || !conversation || !session)
        co_return;
    setState([this, &conversation](HomeState &s) { showConversation(s, *conversation); });
    saveAppState();
    // Without a join the calls are refreshed in the background.
    if (!join) {
        async::detach(this, session->dmCalls().refresh(), "refreshing the calls");
        co_return;
    }
    auto starting = startDmCall(*conversation);
    co_await std::move(starting);
}

std::optional<Json> HomeController::voicePanelChannel() const
{
    const voice::VoiceSessionState &voice = m_voice.voiceState().state();
    // A call has no channel record, so a small one is built from the target's join key and a
    // translated title; otherwise the voice session's own channel is returned.
    if (voice.target && voice.target->isCall())
        return Json{
            {"id", voice.target->joinKey()},
            {"name", i18n::trArgs(QStringLiteral("dm_call_title"), {{QStringLiteral("name"), voice.target->title}})}};
    return m_voice.channel();
}
