#include "features/home/home_voice_room.h"

#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include "core/api/community_target.h"
#include "core/base/async.h"
#include "core/utils/permissions/member_rank.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/home/voice_room_feed.h"
#include "core/home/voice_session.h"
#include "core/services/community/moderation_service.h"
#include "core/l10n/translations.h"
#include "features/voice/voice_chat_bar.h"
#include "features/voice/voice_room_view.h"

namespace home_voice_room {

namespace {

voice_room::RoomInputs inputsFor(HomeController &controller, const Channel &channel)
{
    const HomeState &s = controller.state();
    voice_room::ChannelRoom room;
    room.channelId = channel.id();
    room.channelName = channel.name();
    room.joiningHere = s.connectingVoiceChannelId == channel.id();
    if (s.selectedVoicePresence)
        room.presence = s.selectedVoicePresence->value(channel.id());
    room.avatars = s.voiceAvatars;
    room.botNames = s.voiceBotNames;
    room.identityToUserId = controller.voice().identityToUserId();
    if (SessionContext *session = controller.session())
        room.selfUserId = session->identity().userId.value_or(QString());
    if (s.selectedServer) {
        room.ownerId = s.selectedServer->ownerId();
        if (s.loadedMembers && s.loadedMembersServerId == s.selectedServer->id())
            room.topPositions = permissions::topPositionsOfMembers(*s.loadedMembers);
    }
    return voice_room::channelRoomInputs(controller.voice().voiceState().state(), room);
}

// The server the voice session's channel belongs to: the one it joined on, else the open one.
std::optional<CommunityTarget> voiceServer(const HomeController &controller)
{
    const HomeState &s = controller.state();
    if (s.voiceServerId) {
        const auto found = std::find_if(s.servers.cbegin(), s.servers.cend(),
                                        [&s](const Server &server) { return server.id() == *s.voiceServerId; });
        if (found != s.servers.cend())
            return CommunityTarget::of(*found);
    }
    if (s.selectedServer)
        return CommunityTarget::of(*s.selectedServer);
    return std::nullopt;
}

QCoro::Task<bool> refused()
{
    co_return false;
}

} // namespace

QWidget *build(HomeController &controller, const Channel &channel, QWidget *chatButton)
{
    const QPointer<HomeController> guard(&controller);
    VoiceRoomActions actions;
    actions.join = [guard, channel] {
        if (guard)
            async::detach(guard, guard->onChannelSelected(channel), "voice room join");
    };
    actions.leave = [guard] {
        if (guard)
            async::detach(guard, guard->leaveVoice(), "voice room leave");
    };
    const auto forward = [guard](void (VoiceSession::*toggle)()) {
        return [guard, toggle] {
            if (guard)
                (guard->voice().*toggle)();
        };
    };
    actions.toggleMic = forward(&VoiceSession::toggleMic);
    actions.toggleDeafen = forward(&VoiceSession::toggleDeafen);
    actions.toggleCamera = forward(&VoiceSession::toggleCamera);
    actions.resumeAudio = forward(&VoiceSession::resumeAudioPlayback);
    actions.setVolume = [guard](const QString &userId, int percent) {
        if (guard)
            guard->voice().setUserVolume(userId, percent / 100.0);
    };
    using Moderate = std::function<QCoro::Task<bool>(ModerationService &, CommunityTarget)>;
    const auto moderate = [guard](Moderate call) -> QCoro::Task<bool> {
        if (!guard || !guard->session())
            return refused();
        const std::optional<CommunityTarget> server = voiceServer(*guard);
        if (!server)
            return refused();
        return call(guard->session()->moderation(), *server);
    };
    actions.serverMute = [moderate](QString userId, bool muted) {
        return moderate([userId, muted](ModerationService &m, CommunityTarget server) {
            return m.voiceServerMute(server, userId, muted);
        });
    };
    actions.serverDeafen = [moderate](QString userId, bool deafened) {
        return moderate([userId, deafened](ModerationService &m, CommunityTarget server) {
            return m.voiceServerDeafen(server, userId, deafened);
        });
    };
    actions.disconnect = [moderate](QString userId) {
        return moderate(
            [userId](ModerationService &m, CommunityTarget server) { return m.voiceDisconnect(server, userId); });
    };

    auto *view = new VoiceRoomView(controller.app(), std::move(actions));
    view->setObjectName(QStringLiteral("voice-room-") + channel.id());
    if (chatButton)
        view->setHeaderWidget(chatButton);
    const auto sync = [guard, view, channel] {
        if (!guard)
            return;
        view->setInputs(inputsFor(*guard, channel));
        // The bots of the room are named once their names came; asked after this frame.
        for (const voice::VoiceParticipant &p : guard->voice().voiceState().state().participants)
            if (voice_room::botIdToLoad(p.identity) && !guard->state().voiceBotNames.contains(p.identity))
                QTimer::singleShot(0, view, [guard, identity = p.identity] {
                    if (guard)
                        async::detach(guard, guard->fetchVoiceBotName(identity), "loading a bot's voice name");
                });
    };
    QObject::connect(&controller, &HomeController::changed, view, sync);
    QObject::connect(&controller.voice().voiceState(), &voice::VoiceStateRecord::changed, view, sync);
    sync();
    return view;
}

QWidget *centre(HomeController &controller, const Channel &channel, bool narrow, QWidget *chat,
                std::function<void(bool)> showChat)
{
    const bool chatOpen = controller.state().openVoiceChats.contains(channel.id());
    if (narrow)
        return VoiceChatBar::above(chat ? chat : build(controller, channel, nullptr), chatOpen, std::move(showChat));
    if (chat)
        return chat;
    auto *button = new QPushButton(i18n::tr(QStringLiteral("messages")));
    button->setObjectName(QStringLiteral("voice-chat-toggle"));
    const QPointer<HomeController> guard(&controller);
    QObject::connect(button, &QPushButton::clicked, button, [guard, id = channel.id(), showChat] {
        if (guard)
            showChat(!guard->state().openVoiceChats.contains(id));
    });
    return build(controller, channel, button);
}

dm_view::DmCallHost callHost(HomeController &controller)
{
    const QPointer<HomeController> guard(&controller);
    return {&controller.voice(),
            [guard](const Conversation &conversation, bool video) {
                if (guard)
                    async::detach(guard, guard->startDmCall(conversation, video), "starting a call");
            },
            [guard] {
                if (guard)
                    async::detach(guard, guard->leaveVoice(), "leaving a call");
            }};
}

} // namespace home_voice_room
