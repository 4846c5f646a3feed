/*
 * Puts together the centre of the selected voice channel and the callbacks a voice room or a
 * conversation's call runs on. `centre` picks the text chat or the room and `build` makes the
 * room: it fills one set of actions, moves it into a new view, then hooks up `sync`, which pushes
 * a fresh snapshot (`roomOf`, then `inputsFor`) into the view whenever the home state, the voice
 * record or the soundboard changes. The callbacks hold guarded pointers and look the state up when
 * they run, so a gone controller gives an empty answer or nothing. Soundboard actions go to the
 * call's server, while names, ranks and hats come from the open one.
 */
#include "features/home/home_voice_room.h"
#include "features/emoji/emoji_picker_dialog.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/community_target.h"
#include "core/base/async.h"
#include "core/utils/permissions/member_rank.h"
#include "core/context/session_context.h"
#include "core/pets/pet_states.h"
#include "core/home/home_controller.h"
#include "core/home/voice_room_feed.h"
#include "core/home/voice_session.h"
#include "core/l10n/translations.h"
#include "core/services/messaging/read_state_service.h"
#include "core/base/caught.h"
#include "core/soundboard/clip_controller.h"
#include "core/soundboard/clip_settings_launcher.h"
#include "core/soundboard/soundboard_player.h"
#include "core/soundboard/soundboard_service.h"
#include "core/voice_view/member_menu.h"
#include "core/voice_view/room_inputs.h"
#include "features/home/home_voice_games.h"
#include "features/shell/shell_hooks.h"
#include "features/soundboard/add_sound_dialog.h"
#include "features/soundboard/clip/clip_indicator.h"
#include "features/soundboard/soundboard_board.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "features/voice/activities/voice_activity_view.h"
#include "features/voice/voice_channel.h"
#include "features/voice/voice_chat_bar.h"
#include "features/voice/voice_chat_button.h"

namespace home_voice_room {

namespace {

// The sounds members of `serverId` play now, by user id.
QHash<QString, QString> soundboardPlayingOn(SessionContext &session, const QString &serverId)
{
    QHash<QString, QString> names;
    // This refers to the live table and is read out at once; the result is a copy, so later
    // changes to the table do not touch a snapshot already handed to the view.
    const QHash<QString, SoundboardPlaying> &playing = session.soundboard().nowPlaying().value();
    for (auto it = playing.cbegin(); it != playing.cend(); ++it)
        if (it->serverId == serverId)
            names.insert(it.key(), it->name);
    return names;
}

// Builds the snapshot from nothing on each call. Whatever is not loaded yet stays at its default,
// so a half-loaded server gives a room with fewer names and ranks, and a later sync fills it in.
voice_room::ChannelRoom roomOf(HomeController &controller, const Channel &channel)
{
    const HomeState &s = controller.state();
    voice_room::ChannelRoom room;
    room.channelId = channel.id();
    room.channelName = channel.name();
    // True only while the join under way is for this very channel; a join to another channel
    // leaves this room unmarked.
    room.joiningHere = s.connectingVoiceChannelId == channel.id();
    // Presence may not have been read yet. Once it has, a channel without an entry gives a default
    // value, which reads as an empty room.
    if (s.selectedVoicePresence)
        room.presence = s.selectedVoicePresence->value(channel.id());
    room.avatars = s.voiceAvatars;
    room.botNames = s.voiceBotNames;
    room.identityToUserId = controller.voice().identityToUserId();
    if (SessionContext *session = controller.session())
        room.selfUserId = session->identity().userId.value_or(QString());
    if (s.selectedServer) {
        // Playing marks are gathered only while the voice session is connected, and only those of
        // the open server.
        if (SessionContext *session = controller.session(); session && controller.voice().isConnected())
            room.soundboardPlaying = soundboardPlayingOn(*session, s.selectedServer->id());
        room.ownerId = s.selectedServer->ownerId();
        // The member list is loaded apart from the selection and can still be another server's.
        // With server B open and the list of A loaded, the ranks, names and hats all stay empty;
        // without the check, people would get their names and ranks from A.
        if (s.loadedMembers && s.loadedMembersServerId == s.selectedServer->id()) {
            room.topPositions = permissions::topPositionsOfMembers(*s.loadedMembers);
            for (const Member &member : *s.loadedMembers) {
                // An empty id cannot name anyone, and all such members would overwrite each other
                // under the same key.
                if (member.userId().isEmpty())
                    continue;
                // A member without a name gets no entry, so a missing key and not an empty text
                // tells the room that the name is unknown.
                if (!member.effectiveName().isEmpty())
                    room.memberNames.insert(member.userId(), member.effectiveName());
                if (const std::optional<QString> hat = member.wornHat())
                    room.memberHats.insert(member.userId(), *hat);
            }
        }
    }
    return room;
}

// Joins the voice session's own record with the channel's snapshot. With no server open the server
// id is passed on as nullopt and not as an empty text.
voice_view::RoomInputs inputsFor(HomeController &controller, const Channel &channel)
{
    const HomeState &s = controller.state();
    std::optional<QString> serverId;
    if (s.selectedServer)
        serverId = s.selectedServer->id();
    return voice_view::channelRoomInputs(controller.voice().voiceState().state(), roomOf(controller, channel),
                                         serverId);
}

// The server the voice session's channel belongs to: the one it joined on, else the open one.
// Adding a sound from the board: a file (picked or dropped) or a clip of the call, each in the
// add-sound dialog over the board's window.
void addSoundActions(SoundboardBoard::Context &board, SessionContext &session, QPointer<QWidget> where)
{
    // The callbacks set below stay with the board and can run after the session is gone, so they
    // hold it through a guarded pointer and test it on each use.
    QPointer<SessionContext> owner(&session);
    // Makes a new dialog context each time it is called, so the audio output is the one in use
    // when the dialog opens. The board's fields are captured as copies because `board` refers to
    // the caller's local, which is moved away right after this function returns.
    const auto dialogContext = [owner, service = board.service, serverId = board.serverId,
                                channelId = board.channelId, name = board.serverName] {
        soundboard_view::AddSoundDialog::Context c;
        c.service = service;
        c.serverId = serverId;
        c.channelId = channelId;
        c.serverName = name;
        c.audio = soundboard_view::routedAddSoundAudio(owner ? owner->soundboard().player().output() : nullptr);
        c.pickEmoji = [owner](QWidget *parent) { return CustomEmojiPickerDialog::pickStandard(parent, owner, true); };
        return c;
    };
    // Shows a toast near the board's anchor, or nothing when the anchor is gone or has no
    // messenger. The settings button is added only when asked for and while the session is there.
    const auto toast = [where](const QString &key, bool toSettings, QPointer<SessionContext> s) {
        ToastMessenger *toasts = where ? ToastMessenger::of(where) : nullptr;
        if (!toasts)
            return;
        Toast t{i18n::tr(key)};
        t.duration = std::chrono::seconds(4);
        if (toSettings && s) {
            t.actionLabel = i18n::tr(QStringLiteral("soundboard_clip_settings"));
            t.onAction = [s] {
                // Checked again because the button can be pressed seconds after the toast was
                // made.
                if (s)
                    s->clipSettings().open();
            };
        }
        toasts->show(t);
    };
    board.upload = [where, dialogContext] { soundboard_view::showAddSoundDialog(where, dialogContext()); };
    board.drop = [where, dialogContext](const DroppedFile &file) {
        soundboard_view::showAddSoundDialog(where, dialogContext(), std::nullopt, file);
    };
    board.clipAvailable = [owner] { return owner && owner->clipController().availableState().value(); };
    board.clip = [owner, where, dialogContext, toast] {
        if (!owner || !where)
            return;
        soundboard::ClipController &clip = owner->clipController();
        // With no voices there is nothing to take, so this stops before the snapshot is asked for
        // and offers the clip settings instead.
        if (!clip.hasVoices()) {
            toast(QStringLiteral("soundboard_clip_nobody"), true, owner);
            return;
        }
        // The call is noted before the wait, so that it can be compared with the call found
        // afterwards.
        const std::optional<SoundboardCall> call = owner->soundboard().call();
        // The coroutine is a lambda without captures and gets everything as parameters. Parameters
        // are copied into the coroutine's own frame, while captures would live in the temporary
        // lambda, which is destroyed at the end of this statement, long before the snapshot may
        // arrive.
        async::detach(
            where,
            [](QPointer<SessionContext> owner, QPointer<QWidget> where, std::optional<SoundboardCall> call,
               decltype(dialogContext) make, decltype(toast) toast) -> QCoro::Task<> {
                // `caught` turns a thrown error into a value, so a failed snapshot goes on below
                // and ends in a toast instead of leaving the coroutine.
                auto taking = caught(owner->clipController().snapshot());
                const Caught<QVector<float>> taken = co_await std::move(taking);
                if (taken.error)
                    qDebug().noquote() << QStringLiteral("[Clip] snapshot failed: ") + async::describe(taken.error);
                // The member left or changed calls meanwhile: nothing more.
                if (!owner || !where || owner->soundboard().call() != call)
                    co_return;
                // The error is tested first because the value is read only when there is none.
                // Samples open the dialog; an error and an empty recording each get their own
                // message below.
                if (!taken.error && !taken.value->isEmpty()) {
                    soundboard_view::showAddSoundDialog(where, make(), *taken.value);
                    co_return;
                }
                toast(taken.error ? QStringLiteral("soundboard_clip_failed") : QStringLiteral("soundboard_clip_empty"),
                      false, owner);
            }(owner, where, call, dialogContext, toast),
            "soundboard clip");
    };
}

std::optional<CommunityTarget> voiceServer(const HomeController &controller)
{
    return home_voice_games::callServer(controller);
}

// A ready answer for the plain lambdas in `build`, which are not coroutines themselves and so need
// a task to return when there is no controller to ask.
QCoro::Task<bool> refused()
{
    co_return false;
}

// The error comes out when the task is awaited, so a caller handles a missing server the same way
// as a failed request.
QCoro::Task<> noServer()
{
    throw std::runtime_error("no server");
    // Not reached, but it is what makes this a coroutine: the throw is kept in the task instead of
    // leaving at the call.
    co_return;
}

// Gives nullopt and not an empty set, because no server was asked and so nothing is known about
// who is blocked.
QCoro::Task<std::optional<QSet<QString>>> noBlocks()
{
    co_return std::nullopt;
}

// The channel's unread and mention counts on the open server.
std::pair<int, int> chatCounts(const QPointer<HomeController> &guard, const QString &channelId)
{
    if (!guard || !guard->session() || !guard->state().selectedServer)
        return {0, 0};
    // Read states are kept per server under a key made from its base URL, so the channel id alone
    // would not find the entry.
    const QString key = ReadStateService::keyOf(CommunityTarget::of(*guard->state().selectedServer).baseUrl);
    const std::optional<ChannelUnread> unread = guard->session()->readState().channel(key, channelId);
    // A channel without a record counts as fully read.
    return unread ? std::pair{unread->unreadCount, unread->mentionCount} : std::pair{0, 0};
}

} // namespace

// The order matters: every action is set before the set is moved into the view, and the view
// exists before `sync` is connected and first run.
QWidget *build(HomeController &controller, const Channel &channel, QWidget *chatButton)
{
    const QPointer<HomeController> guard(&controller);
    VoiceChannelActions actions;
    // The channel is captured by value, since the reference handed to `build` need not live as
    // long as the pane.
    actions.join = [guard, channel] {
        if (guard)
            async::detach(guard, guard->onChannelSelected(channel), "voice room join");
    };
    actions.leave = [guard] {
        if (guard)
            async::detach(guard, guard->leaveVoice(), "voice room leave");
    };
    // Turns a VoiceSession method without arguments into a callback.
    // `forward(&VoiceSession::toggleMic)` gives a function that finds the controller's voice
    // session at the time of the press and calls toggleMic on it, or does nothing when the
    // controller is gone.
    const auto forward = [guard](void (VoiceSession::*toggle)()) {
        return [guard, toggle] {
            if (guard)
                (guard->voice().*toggle)();
        };
    };
    actions.toggleMic = forward(&VoiceSession::toggleMic);
    actions.toggleDeafen = forward(&VoiceSession::toggleDeafen);
    actions.toggleCamera = forward(&VoiceSession::toggleCamera);
    actions.toggleScreenShare = forward(&VoiceSession::toggleScreenShare);
    actions.changeShareQuality = forward(&VoiceSession::changeScreenShareQuality);
    actions.changeShareSource = forward(&VoiceSession::changeScreenShareSource);
    actions.resumeAudio = forward(&VoiceSession::resumeAudioPlayback);
    actions.setUserVolume = [guard](const QString &userId, double volume) {
        if (guard)
            guard->voice().setUserVolume(userId, volume);
    };
    // Answers nullopt when no server is open or there is no session, which is different from a
    // plain no. The ranks are worked out anew on each question, so a role change in the loaded
    // members counts at once.
    actions.canModerateUser = [guard](const QString &userId) -> std::optional<bool> {
        if (!guard || !guard->state().selectedServer || !guard->session())
            return std::nullopt;
        const HomeState &s = guard->state();
        // Stays empty while the loaded members belong to another server; `top` then gives nullopt
        // for everyone, as it does for a member who is not in the list.
        std::optional<QHash<QString, qint64>> tops;
        if (s.loadedMembers && s.loadedMembersServerId == s.selectedServer->id())
            tops = permissions::topPositionsOfMembers(*s.loadedMembers);
        const auto top = [&tops](const QString &id) -> std::optional<qint64> {
            if (!tops)
                return std::nullopt;
            if (const auto found = tops->constFind(id); found != tops->cend())
                return *found;
            return std::nullopt;
        };
        const QString self = guard->session()->identity().userId.value_or(QString());
        return voice_room::canModerateVoiceUser(s.selectedServer->ownerId(), userId, top(userId), self, top(self));
    };
    // One road for every moderation act: the session sends it to its call's server.
    const auto moderate = [guard](voice::MemberAction action) -> QCoro::Task<bool> {
        if (!guard)
            return refused();
        return guard->voice().moderateMember(std::move(action));
    };
    actions.serverMute = [moderate](QString userId, bool muted) {
        return moderate(voice::MemberAction::serverMute(std::move(userId), muted));
    };
    actions.serverDeafen = [moderate](QString userId, bool deafened) {
        return moderate(voice::MemberAction::serverDeafen(std::move(userId), deafened));
    };
    actions.disconnect = [moderate](QString userId) {
        return moderate(voice::MemberAction::disconnect(std::move(userId)));
    };
    // The server is looked up before the checks because `voiceServer` needs a live controller.
    // With none, the task fails through `noServer`, so the caller does not take the block as done.
    actions.setSoundboardBlocked = [guard](QString userId, bool blocked) -> QCoro::Task<> {
        const std::optional<CommunityTarget> server = guard ? voiceServer(*guard) : std::nullopt;
        if (!guard || !guard->session() || !server)
            return noServer();
        return voice_view::setSoundboardBlocked(guard->session()->api(), *server, userId, blocked);
    };
    actions.soundboardBlockedUsers = [guard]() -> QCoro::Task<std::optional<QSet<QString>>> {
        const std::optional<CommunityTarget> server = guard ? voiceServer(*guard) : std::nullopt;
        if (!guard || !guard->session() || !server)
            return noBlocks();
        return voice_view::soundboardBlockedUsers(guard->session()->api(), *server);
    };
    // The room's topics only while the session is in this channel.
    actions.roomTopics = [guard, id = channel.id()]() -> media::room::DataTopics * {
        // Fails both when the session is in no channel and when it is in another one, so a room
        // that is only being looked at never gets the topics of a different call.
        if (!guard || guard->voice().channelId() != std::optional(id))
            return nullptr;
        return guard->voice().roomTopics();
    };

    // The games go to the call's server, whichever server is open.
    actions.activity = home_voice_games::services(controller, channel);

    // The session's watched shares and pictures, so a share stays watched across its screens.
    actions.streams = &controller.voice().streamWatch();
    // Like the line above, this is a plain pointer into the controller's voice session and is
    // owned there; the view only borrows it.
    actions.frames = &controller.voice().shareFrames();
    actions.viewerSource = [guard](const QString &identity) {
        return guard ? guard->voice().viewerSource(identity) : screen_share::ShareViewerSource{};
    };
    // The soundboard of the call's server: its button and board.
    if (SessionContext *session = controller.session()) {
        // The service belongs to the session, which can end while the pane is still shown, so it
        // is guarded on its own beside the controller.
        QPointer<soundboard::SoundboardService> board(&session->soundboard());
        // The look is worked out on each call from what the service holds then, so mutes and
        // timeouts show after the next `sync`. nullopt means that there is no call server to have
        // a board for.
        actions.soundboardButton = [guard, board]() -> std::optional<soundboard::ButtonLook> {
            const std::optional<CommunityTarget> server = guard ? voiceServer(*guard) : std::nullopt;
            if (!board || !server)
                return std::nullopt;
            return soundboard::buttonLook(board->cached(server->serverId), board->serverMuted(),
                                          board->timedOut(server->serverId));
        };
        QPointer<SessionContext> owner(session);
        actions.clipIndicator = [owner](QWidget *parent) -> QWidget * {
            if (!owner)
                return nullptr;
            return new ClipIndicator(owner->app().timers(), owner->clipController(), owner->clipSettings(), parent);
        };
        // A live `server` implies a live controller, as it can only have come from one; that is
        // why `guard` is used below without a test of its own.
        actions.openSoundboard = [guard, board, channelId = channel.id()](QWidget *anchor) {
            const std::optional<CommunityTarget> server = guard ? voiceServer(*guard) : std::nullopt;
            if (!board || !server || !guard->session())
                return;
            // Stays empty when the call's server is not in the server list.
            QString name;
            for (const Server &s : guard->state().servers)
                if (s.id() == server->serverId)
                    name = s.name();
            QPointer<QWidget> where(anchor);
            SoundboardBoard::Context context{board, &guard->app().deviceSettings(), server->serverId, channelId, name,
                                             false, [where](const QString &text) {
                                                 if (ToastMessenger *toasts = where ? ToastMessenger::of(where) : nullptr)
                                                     toasts->show(Toast{text});
                                             }};
            // Has to come before the context is moved into the board on the next line, because it
            // fills in the upload, drop and clip callbacks.
            addSoundActions(context, *guard->session(), where);
            async::detach(anchor, soundboard_view::showSoundboard(anchor, std::move(context), soundboard::kFullBoardWidth),
                          "soundboard board");
        };
    }
    // The call's server's pet sits in the room while it is summoned there.
    if (SessionContext *session = controller.session())
        actions.pets = &session->pets();
    auto *view = new VoiceChannel(controller.app(), &controller.voice().viewModes(), std::move(actions));
    view->setObjectName(QStringLiteral("voice-room-") + channel.id());
    // Absent in the narrow layout, where the bar above the room switches to the chat instead.
    if (chatButton)
        view->setChatButton(chatButton);
    // The plain `view` pointer holds because the connections below name the view as their context
    // and end with it.
    const auto sync = [guard, view, channel] {
        if (!guard)
            return;
        const voice::VoiceSessionState &state = guard->voice().voiceState().state();
        // View modes belong to the call and not to this pane: they get the join key of the
        // connected target, and nullopt as soon as the session is not connected.
        guard->voice().viewModes().setRoom(state.connected && state.target ? std::optional(state.target->joinKey())
                                                                           : std::nullopt);
        view->setInputs(inputsFor(*guard, channel));
        // The bots of the room are named once their names came; asked after this frame.
        for (const voice::VoiceParticipant &p : state.participants)
            if (voice_room::botIdToLoad(p.identity) && !guard->state().voiceBotNames.contains(p.identity))
                QTimer::singleShot(0, view, [guard, identity = p.identity] {
                    if (guard)
                        async::detach(guard, guard->fetchVoiceBotName(identity), "loading a bot's voice name");
                });
    };
    QObject::connect(&controller, &HomeController::changed, view, sync);
    QObject::connect(&controller.voice().voiceState(), &voice::VoiceStateRecord::changed, view, sync);
    // A member's playing mark comes and goes with the sound.
    if (SessionContext *session = controller.session()) {
        session->soundboard().nowPlaying().listen(view, [sync](const QHash<QString, SoundboardPlaying> &) { sync(); });
        session->soundboard().loaded().listen(view, [sync](const QString &) { sync(); });
        session->soundboard().timeoutChanged().listen(view, [sync](const QString &) { sync(); });
    }
    // The signals tell only of later changes, so the view is filled once by hand.
    sync();
    return view;
}

// Three cases: a narrow window puts the chat, or a room without a button, under the bar; a wide
// one with a chat gives the chat back as it is; a wide one without a chat gives the room with the
// button in its header.
QWidget *centre(HomeController &controller, const Channel &channel, bool narrow, QWidget *chat,
                std::function<void(bool)> showChat)
{
    const bool chatOpen = controller.state().openVoiceChats.contains(channel.id());
    const QPointer<HomeController> guard(&controller);
    // Handed over as a function and not as numbers, so the bar or the button can ask again after
    // messages arrive.
    const VoiceChatCounts counts = [guard, id = channel.id()] { return chatCounts(guard, id); };
    if (narrow)
        return VoiceChatBar::above(chat ? chat : build(controller, channel, nullptr), chatOpen, std::move(showChat),
                                   counts, controller.session());
    if (chat)
        return chat;
    auto *button = new VoiceChatButton(chatOpen, counts, controller.session());
    // The open state is read at the click and not taken from `chatOpen`, so the button asks for
    // the opposite of what holds then.
    QObject::connect(button, &QPushButton::clicked, button, [guard, id = channel.id(), showChat] {
        if (guard)
            showChat(!guard->state().openVoiceChats.contains(id));
    });
    return build(controller, channel, button);
}

// The voice session goes along as a plain pointer and stays the controller's, while placing and
// leaving a call go through the guarded controller and do nothing once it is gone.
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
