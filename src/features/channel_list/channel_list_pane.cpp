/*
 * Ties the home controller, the list state and the painted view together. The controller's
 * changes, the voice state, the sounds playing, the pet and the speaking marks all lead to sync,
 * which gathers one set of parameters and hands it to the list state and the view. Clicks go the
 * other way, from the view through hooks to the controller. The callbacks hold guarded pointers
 * and read the selected server when they run, so they follow the server open at that moment.
 * m_syncing keeps a speaking update made during a sync from starting another one.
 */
#include "features/channel_list/channel_list_pane.h"

#include <QVBoxLayout>

#include <memory>

#include "core/base/async.h"
#include "core/channel_list/channel_list_state.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/state_services.h"
#include "core/home/home_controller.h"
#include "core/home/voice_session.h"
#include "core/pets/pet_states.h"
#include "core/soundboard/soundboard_service.h"
#include "core/voice/volume_controls.h"
#include "core/voice_view/member_list.h"
#include "core/voice_view/room_speaking.h"
#include "features/channel_list/channel_list_view.h"
#include "features/channel_list/voice_invite_dialog.h"
#include "features/home/invite_dialog.h"
#include "features/home/server_menu.h"
#include "features/reports/report_dialog.h"
#include "features/server_settings/open_settings.h"

namespace {

// A task that ends at once without a code. It gives both arms of the conditional in the voice
// invite hook the same type.
QCoro::Task<std::optional<QString>> noInviteCode()
{
    co_return std::nullopt;
}

// Watches the member's share once the session is in `channelId`: at once when it is there, when
// the join under way lands there, never when the join ends anywhere else (refused, declined).
void watchOnceIn(QObject *owner, QPointer<HomeController> controller, QString channelId, QString userId)
{
    VoiceSession &voice = controller->voice();
    // Connected alone is not enough: the user may be in another channel's call.
    const auto landed = [&voice, channelId] { return voice.isConnected() && voice.channelId() == channelId; };
    if (landed()) {
        voice.streamWatch().watch(userId);
        return;
    }
    // Neither in the channel nor on the way to it, so there is nothing to wait for.
    if (!voice.isJoining())
        return;
    // The wait ends with the join, or with the list.
    auto *waiter = new QObject(owner);
    auto ended = std::make_shared<bool>(false); // later changes before the waiter goes count for nothing
    // The waiter is the connection's context object, so deleting it, or the owner above it, also
    // ends the connection.
    QObject::connect(&voice.voiceState(), &voice::VoiceStateRecord::changed, waiter,
                     [waiter, ended, controller, channelId, userId] {
                         if (*ended)
                             return;
                         // Three outcomes: in the wanted channel, the share is watched and the
                         // wait ends; still joining, the wait goes on; anything else, a vanished
                         // controller included, ends the wait without watching.
                         if (controller) {
                             VoiceSession &v = controller->voice();
                             if (v.isConnected() && v.channelId() == channelId)
                                 v.streamWatch().watch(userId);
                             else if (v.isJoining())
                                 return;
                         }
                         *ended = true;
                         // Deletion is put off because this code runs inside a slot that belongs
                         // to the waiter. Until the event loop gets to it the signal can fire
                         // again, which is what the flag is for.
                         waiter->deleteLater();
                     });
}

// Joins the channel (the controller asks before leaving another call), then watches that
// member's share once the user is in it.
QCoro::Task<> joinAndWatch(QPointer<QObject> owner, QPointer<HomeController> controller, Channel channel,
                           QString userId, std::function<void()> onPicked)
{
    // The arguments are taken by value, so the coroutine keeps its own copies while it is
    // suspended. Both guarded pointers are tested again after the wait, since the pane or the
    // controller may be gone by then.
    if (!controller)
        co_return;
    auto joining = controller->onChannelSelected(channel, std::move(onPicked));
    co_await std::move(joining);
    if (owner && controller)
        watchOnceIn(owner, controller, channel.id(), userId);
}

} // namespace

ChannelListPane::ChannelListPane(SessionContext &session, HomeController &controller, std::function<void()> onPicked,
                                 QWidget *parent)
    : QWidget(parent), m_session(&session), m_controller(&controller), m_onPicked(std::move(onPicked))
{
    setObjectName(QStringLiteral("home-channel-list"));
    QPointer<ChannelListPane> self(this);
    // One handler serves two sources: a click in the view and a channel the list state picks by
    // itself.
    const auto pick = [self](const Channel &channel) {
        if (!self || !self->m_controller)
            return;
        async::detach(self, self->m_controller->onChannelSelected(channel, self->m_onPicked), "home channel selection");
    };
    ChannelListCallbacks callbacks;
    callbacks.onChannelSelected = pick;
    callbacks.onPermissionsChanged = [self](qint64 bits) {
        if (self && self->m_controller)
            self->m_controller->onPermissionsChanged(bits);
    };
    callbacks.onVoicePresenceChanged = [self](const QList<Channel> &channels, const QHash<QString, QList<Json>> &map) {
        if (self && self->m_controller)
            self->m_controller->onVoicePresenceChanged(channels, map);
    };
    callbacks.onVoiceAvatars = [self](const QHash<QString, QString> &avatars) {
        if (self && self->m_controller)
            self->m_controller->onVoiceAvatars(avatars);
    };
    // The view keeps a reference to the state, so the state has to exist first.
    m_state = std::make_unique<ChannelListState>(channelListServicesOf(session), callbacks);
    m_view = new ChannelListView(session, *m_state, this);
    m_view->setOnChannelSelected(pick);
    ChannelListHooks hooks;
    hooks.offgrid = controller.isOffgrid();
    // The server hooks look up selectedServer at the click. The list can outlive a change of
    // server, so nothing about the server is captured here.
    hooks.openServerSettings = [self] {
        if (self && self->m_controller && self->m_controller->state().selectedServer)
            server_settings::openFromHome(self, *self->m_controller, *self->m_controller->state().selectedServer);
    };
    hooks.reportServer = [self] {
        if (!self || !self->m_controller || !self->m_controller->state().selectedServer ||
            !self->m_controller->session())
            return;
        reports::showReportDialog(self, *self->m_controller->session(),
                                  {QStringLiteral("server"), self->m_controller->state().selectedServer->id()});
    };
    hooks.invitePeople = [self] {
        if (!self || !self->m_controller || !self->m_controller->state().selectedServer)
            return;
        HomeController &c = *self->m_controller;
        async::detach(
            self, home_menu::showInviteDialog(&c, *c.state().selectedServer, self->m_state->permissions(), self.data()),
            "channel list invite");
    };
    hooks.inviteToVoice = [self](const Channel &channel) {
        if (!self || !self->m_controller || !self->m_controller->state().selectedServer ||
            !self->m_controller->session())
            return;
        SessionContext &session = *self->m_controller->session();
        QPointer<SessionContext> sessionGuard(&session);
        // The code is fetched later through deps.code, possibly after the user has moved to
        // another server or the session has ended. The server is therefore copied now and the
        // session guarded.
        VoiceInviteDialog::Deps deps;
        // A live invite of the user's is reused, else one lasting 7 days is made, on the server
        // the channel belongs to.
        const CommunityTarget server = CommunityTarget::of(*self->m_controller->state().selectedServer);
        deps.code = [sessionGuard, server]() -> QCoro::Task<std::optional<QString>> {
            return sessionGuard ? InviteDialog::inviteCodeFor(*sessionGuard, server) : noInviteCode();
        };
        async::detach(self,
                      openVoiceInvite(self.data(), session, *self->m_controller->state().selectedServer, channel,
                                      std::move(deps)),
                      "channel list voice invite");
    };
    hooks.leaveServer = [self] {
        if (self && self->m_controller && self->m_controller->state().selectedServer)
            self->m_controller->removeServerFromList(self->m_controller->state().selectedServer->id());
    };
    // The same call as a plain pick except for the last argument, which asks for the voice
    // channel's chat.
    hooks.openVoiceChat = [self](const Channel &channel) {
        if (self && self->m_controller)
            async::detach(self, self->m_controller->onChannelSelected(channel, self->m_onPicked, true),
                          "channel list voice chat");
    };
    hooks.leaveVoice = [self] {
        if (self && self->m_controller)
            async::detach(self, self->m_controller->leaveVoice(), "channel list voice leave");
    };
    hooks.toggleMic = [self] {
        if (self && self->m_controller)
            self->m_controller->voice().toggleMic();
    };
    hooks.toggleDeafen = [self] {
        if (self && self->m_controller)
            self->m_controller->voice().toggleDeafen();
    };
    // For a share in the call the user is already in; joinAndWatch below is the road from outside
    // it.
    hooks.watchShare = [self](const QString &userId) {
        if (self && self->m_controller)
            self->m_controller->voice().streamWatch().watch(userId);
    };
    hooks.joinAndWatch = [self](const Channel &channel, const QString &userId) {
        if (self && self->m_controller)
            async::detach(self, joinAndWatch(self.data(), self->m_controller, channel, userId, self->m_onPicked),
                          "channel list join and watch");
    };
    m_view->setHooks(std::move(hooks));
    server_settings::installPetSettingsHook(this, controller);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);
    // SpeakingRoom calls back when a mark changes. That can happen inside its own update, which
    // liveMembers calls during a sync, and syncing again from there would recurse.
    m_speaking = std::make_unique<voice_view::SpeakingRoom>(session.app().timers(), this, [this](const QString &) {
        // A mark's hold ran out (a change while syncing is in the rows being built).
        if (!m_syncing)
            sync();
    });
    connect(&controller, &HomeController::changed, this, &ChannelListPane::sync);
    connect(&controller.voice().voiceState(), &voice::VoiceStateRecord::changed, this, &ChannelListPane::sync);
    // A member's soundboard glow comes and goes with the sound.
    m_soundsPlaying =
        session.soundboard().nowPlaying().listen(this, [this](const QHash<QString, SoundboardPlaying> &) { sync(); });
    // The home state may already be settled, in which case no change would come to start the list.
    sync();
}

ChannelListPane::~ChannelListPane()
{
    // The state is stopped here, while the pane's other members still exist.
    if (m_state)
        m_state->stop();
}

// Safe to call at any time and as often as needed: it reads everything afresh and keeps no partial
// result. Until a server is selected and its channels have loaded it returns early, leaving the
// view and the state as they were.
void ChannelListPane::sync()
{
    if (!m_controller)
        return;
    const HomeState &s = m_controller->state();
    // The list starts once the open server's channel is decided (its address is in force then).
    if (!s.selectedServer || s.channelsLoading)
        return;
    ChannelListParams params;
    params.serverId = s.selectedServer->id();
    params.target = CommunityTarget::of(*s.selectedServer);
    params.ownerId = s.selectedServer->ownerId();
    if (s.selectedChannel)
        params.selectedChannelId = s.selectedChannel->id();
    params.pendingChannelId = s.pendingChannelId;
    VoiceSession &voice = m_controller->voice();
    // Only a finished connection names a channel here; during a join the id stays empty.
    if (voice.isConnected())
        params.connectedVoiceChannelId = voice.channelId();
    std::optional<VoicePanelState> panel;
    const voice::VoiceSessionState &live = voice.voiceState().state();
    // Either sign of a connection shows the panel, while the channel id above relies on
    // isConnected() alone.
    if (voice.isConnected() || live.connected) {
        VoicePanelState shown;
        // A channel without a name, or with one that isn't text, gives an empty name.
        if (const std::optional<Json> channel = m_controller->voicePanelChannel())
            shown.channelName = json::text(json::member(*channel, "name") ? *json::member(*channel, "name") : Json())
                                    .value_or(QString());
        // The presence-only session has no audio to switch.
        shown.hasMedia = dynamic_cast<PresenceVoiceSession *>(&voice) == nullptr;
        // With push-to-talk the panel shows whether the key is held, not whether the microphone is
        // on: micEnabled true with the key up reads as off.
        shown.micEnabled = live.pushToTalk ? live.pttActive : live.micEnabled;
        shown.deafened = live.deafened;
        shown.pushToTalk = live.pushToTalk;
        shown.pttMuted = live.pttMuted;
        shown.pttActive = live.pttActive;
        shown.cameraEnabled = live.cameraEnabled;
        panel = shown;
    }
    // An empty panel is passed on too; that is how the view learns to hide it after a call.
    m_view->setVoicePanel(panel);
    params.liveVoiceMembers = liveMembers();
    params.username = s.displayName;
    params.voiceChatOpenIds = s.openVoiceChats;
    params.petSpot = petSpot(params.serverId);
    m_view->setServer(*s.selectedServer);
    // The first complete set of parameters starts the state and later ones update it. The flag is
    // set before start(), so a sync that start() itself brings about goes to update().
    if (!m_started) {
        m_started = true;
        m_state->start(params);
    } else {
        m_state->update(params);
    }
}

std::optional<PetSpot> ChannelListPane::petSpot(const QString &serverId)
{
    if (!m_session)
        return std::nullopt;
    // One watch is kept for each server shown. On a change of server the old subscription is
    // cancelled before the watch is replaced, so the former pet can no longer trigger a sync.
    if (!m_pet || m_pet->serverId() != serverId) {
        m_petState.cancel();
        m_pet = m_session->pets().watch(serverId);
        // The pet moving (or its name or coat changing) moves its mark: the rows are built again.
        m_petState = m_pet->state().watch(this, [this](const PetLoad &) {
            // petSpot itself runs inside sync, so the new sync is queued for the event loop and
            // not called from the notice. With the pane as receiver, a queued call is dropped if
            // the pane is destroyed first.
            if (!m_syncing)
                QMetaObject::invokeMethod(this, &ChannelListPane::sync, Qt::QueuedConnection);
        });
    }
    // Reads what is known now; if the pet loads later, the watch brings another sync.
    return petSpotOf(m_pet->state().read().view);
}

QHash<QString, channel_rows::LiveMember> ChannelListPane::liveMembers()
{
    const voice::VoiceSessionState &live = m_controller->voice().voiceState().state();
    // A named empty list lets the reference below bind to either list without a copy. Out of a
    // call there are no participants, so the speaking marks are updated with nobody and the result
    // is empty.
    const QList<voice::VoiceParticipant> none;
    const QList<voice::VoiceParticipant> &participants = m_controller->voice().isConnected() ? live.participants : none;
    QList<voice_view::SpeakingRoom::Member> speech;
    // The last field is true only for the user's own entry while the push-to-talk key is held.
    for (const voice::VoiceParticipant &p : participants)
        speech.append({p.identity, voice_view::speechOf(p), p.local && live.pttActive});
    // The flag covers just this call, the one place where the speaking callback can arrive in the
    // middle of a sync.
    m_syncing = true;
    m_speaking->update(speech);
    m_syncing = false;
    const QString serverId =
        m_controller->state().selectedServer ? m_controller->state().selectedServer->id() : QString();
    const QHash<QString, SoundboardPlaying> &playing = m_session->soundboard().nowPlaying().value();
    QHash<QString, channel_rows::LiveMember> out;
    for (const voice::VoiceParticipant &p : participants) {
        channel_rows::LiveMember m;
        m.speaking = m_speaking->speaking(p.identity);
        const auto sound = playing.constFind(p.identity);
        // A sound counts only when it plays on the open server; the same member's sound elsewhere
        // gives no glow here.
        m.playingSound = sound != playing.cend() && sound->serverId == serverId;
        // Volume is the listener's setting for other people, so the local member keeps the
        // default. A member without a stored volume gets 1.0.
        if (!p.local)
            if (const std::optional<QString> menuId = voice::voiceMenuUserId(p.identity, p.identity))
                m.volume = live.userVolumes.value(*menuId, 1.0);
        // Only the local member's deafened state is filled in from here. Example: push-to-talk on,
        // microphone closed and pttMuted false gives micOn true; with pttMuted true, micOn is
        // false.
        if (p.local) {
            // A push-to-talk microphone waiting for its key is gated, not off.
            m.micOn = p.micEnabled || (live.pushToTalk && !live.pttMuted);
            m.deafened = live.deafened;
        } else if (p.micEnabled) {
            m.micOn = true;
        }
        // Keyed by identity, so a second entry with the same identity would replace the first.
        out.insert(p.identity, m);
    }
    return out;
}
