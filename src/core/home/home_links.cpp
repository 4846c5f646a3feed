// Message links, the settings openers, the pet's egg-game hook and the push-to-talk key of the home state: the slots
// other features reach the main window through, filled at start and emptied at stop (only while
// they still hold this state's callbacks); also where the round results of the global game come in.
#include "core/api/api_clients.h"
#include "core/api/community_target.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/home/home_view.h"
#include "core/home/round_results.h"
#include "core/home/voice_session.h"
#include "core/pets/pet_hooks.h"
#include "core/services/community/channel_service.h"
#include "core/utils/links/internal_links.h"

namespace {

using namespace std::chrono_literals;

// Carries the key and each named argument over unchanged and sets the standard duration, so a
// message worked out as plain data can go straight to showSnack.
home::Snack snackOf(const home::KeyedText &text)
{
    home::Snack snack{text.key, {}, home::Snack::kDuration};
    for (const auto &[name, value] : text.args)
        snack.args.insert(name, value);
    return snack;
}

} // namespace

// Every callback handed out here holds a QPointer to the controller instead of the bare pointer,
// because the slots can be called after it is gone; it then does nothing, and the message link
// opener returns false. The token and the shared pointers are kept in members since stopLinks
// needs the same ones to take the callbacks out again.
void HomeController::startLinks()
{
    const QPointer<HomeController> self(this);
    m_messageLinkToken = links::installMessageLinkOpener(
        [self](const QString &slug, const QString &channelId, const QString &messageId) {
            return self && self->openMessageLink(slug, channelId, messageId);
        });
    m_kessoTrailHook = std::make_shared<const std::function<void(QString)>>([self](QString serverId) {
        if (self)
            async::detach(self, self->playKessoTrail(std::move(serverId)), "starting the egg game");
    });
    petHooks(m_app).setPlayKessoTrail(m_kessoTrailHook);
    // The emoji picker, the clip controls and the Sparks features open the settings on their page.
    const auto settingsOpener = [self](const char *tab) {
        return std::make_shared<const std::function<void()>>([self, tab] {
            if (self)
                self->m_view.openSettings(QString::fromLatin1(tab));
        });
    };
    m_emojiSettingsOpener = settingsOpener(home::settings_tab::emojis);
    EmojiSettingsLauncher::setOpener(m_emojiSettingsOpener);
    m_clipSettingsOpener = settingsOpener(home::settings_tab::voice);
    ClipSettingsLauncher::setOpener(m_clipSettingsOpener);
    m_sparksSettingsOpener = settingsOpener(home::settings_tab::sparks);
    SparksSettingsLauncher::setOpener(m_sparksSettingsOpener);

    // Round results of the global game: pushed on the core socket, and the unseen ones asked for
    // once the window has drawn.
    if (m_session && m_session->api().coreWs)
        m_roundResultsSub =
            m_session->api().coreWs->on(QStringLiteral("quorin_world_result")).listen(this, [self](const Json &event) {
                // The first event also builds the presenter if nothing has asked for it before.
                if (self)
                    self->roundResults().onEvent(event);
            });
    // The controller may have been stopped by the time the frame is drawn; checkRoundResults tests
    // m_stopped itself.
    m_view.afterFirstFrame([self] {
        if (self)
            async::detach(self, self->checkRoundResults(), "checking round results");
    });
}

void HomeController::stopLinks()
{
    links::removeMessageLinkOpener(m_messageLinkToken);
    m_messageLinkToken = 0;
    petHooks(m_app).resetPlayKessoTrail(m_kessoTrailHook);
    m_kessoTrailHook.reset();
    EmojiSettingsLauncher::unregister(m_emojiSettingsOpener);
    ClipSettingsLauncher::unregister(m_clipSettingsOpener);
    SparksSettingsLauncher::unregister(m_sparksSettingsOpener);
    m_roundResultsSub.cancel();
    // Tests the member instead of calling roundResults(), which would build a presenter just to
    // dispose of it.
    if (m_roundResults)
        m_roundResults->dispose();
}

// The result tells whether the slug belongs to a listed server, not whether the message was found:
// the jump itself runs on detached after the return.
bool HomeController::openMessageLink(const QString &slug, const QString &channelId, const QString &messageId)
{
    const std::optional<Server> server = home::serverForSlug(m_state.servers, slug);
    if (!server)
        return false;
    // A link into the open server skips openServer, which would clear the selected channel and
    // fetch the server again.
    if (m_state.selectedServer && m_state.selectedServer->id() == server->id()) {
        async::detach(this, jumpWithinServer(channelId, messageId), "jumping to a linked message");
        return true;
    }
    // Set before openServer starts. Without a given channel, openServer leaves both ids alone, so
    // they are still there when the channel for the server is chosen.
    setState([&](HomeState &s) {
        s.pendingChannelId = channelId;
        s.pendingMessageId = messageId;
    });
    async::detach(this, openServer(*server, false), "opening a linked server");
    return true;
}

// Takes its strings by value because it runs detached: the references openMessageLink received may
// be gone after the first suspension.
QCoro::Task<> HomeController::jumpWithinServer(QString channelId, QString messageId)
{
    if (m_state.selectedChannel && m_state.selectedChannel->id() == channelId) {
        // Cleared first and set on the next frame, so the chat view highlights it again.
        setState([](HomeState &s) { s.highlightMessageId.reset(); });
        const QPointer<HomeController> self(this);
        m_view.afterFirstFrame([self, messageId] {
            if (self)
                self->setState([&messageId](HomeState &s) { s.highlightMessageId = messageId; });
        });
        co_return;
    }
    if (!m_state.selectedServer || !m_session)
        co_return;
    async::OwnerGuard guard(this);
    // openServer raises this number for each opening. If it is 4 here and the user opens another
    // server during the load, it is 5 afterwards and the loaded list is dropped.
    const quint64 generation = m_openGeneration;
    auto loading = m_session->channels().loadChannelsResult(CommunityTarget::of(*m_state.selectedServer));
    const ChannelLoadResult loaded = co_await std::move(loading);
    // A list of a server that is no longer the open one says nothing about the open one.
    if (!guard || generation != m_openGeneration)
        co_return;
    const auto it = std::find_if(loaded.channels.cbegin(), loaded.channels.cend(),
                                 [&channelId](const Channel &c) { return c.id() == channelId; });
    // A channel that is not in the list ends the jump before any pending id is written, so nothing
    // is left over for a later selection.
    if (it == loaded.channels.cend())
        co_return;
    m_state.pendingChannelId = channelId;
    m_state.pendingMessageId = messageId;
    auto selecting = onChannelSelected(*it, {}, true);
    co_await std::move(selecting);
}

// A call on another server stops this before the view mode is touched. Without a call the mode is
// still switched, and the user is then asked to join voice. With a call on the given server the
// window moves to that call's channel.
QCoro::Task<> HomeController::playKessoTrail(QString serverId)
{
    // The stored voice server counts only while a call has a channel. When not connected,
    // voiceServer is empty even if the state still names one, so the check for another call passes
    // and the join message below is reached.
    const std::optional<QString> voiceChannel = m_voice.isConnected() ? m_voice.channelId() : std::nullopt;
    const std::optional<QString> voiceServer = voiceChannel ? m_state.voiceServerId : std::nullopt;
    if (voiceServer && *voiceServer != serverId) {
        m_view.showSnack(snackOf(home::otherCallMessage(m_state.servers, *voiceServer)));
        co_return;
    }
    async::OwnerGuard guard(this);
    auto switching = m_view.requestVoiceViewMode(voice_view::VoiceViewMode::kessoTrail);
    co_await std::move(switching);
    if (!guard)
        co_return;
    m_view.closeWindowsAbove();
    // Looked up after the wait, since the server list may have changed while the view mode was
    // being switched.
    const auto server = std::find_if(m_state.servers.cbegin(), m_state.servers.cend(),
                                     [&serverId](const Server &s) { return s.id() == serverId; });
    if (!voiceServer || server == m_state.servers.cend()) {
        m_view.showSnack({QStringLiteral("pet_none_join_voice"), {}, home::Snack::kDuration});
        co_return;
    }
    // voiceChannel has a value here, because voiceServer is filled only when it does and an empty
    // voiceServer has already returned.
    const QString channelId = *voiceChannel;
    // Done before the check below, so it also takes effect when the call's channel is already
    // selected.
    setState([&channelId](HomeState &s) {
        s.openVoiceChats.remove(channelId);
        s.showHome = false;
    });
    if (m_state.selectedServer && m_state.selectedServer->id() == serverId && m_state.selectedChannel &&
        m_state.selectedChannel->id() == channelId)
        co_return;
    setState([&channelId](HomeState &s) { s.pendingChannelId = channelId; });
    const Server target = *server;
    auto opening = openServer(target, false);
    co_await std::move(opening);
}

// Gathers the current state into one input and leaves the decision to pttKeyEffect. The result
// tells the caller whether the key was used up.
bool HomeController::handleKeyEvent(int key, home::KeyPhase phase, bool textFieldFocused)
{
    home::PttKeyInput input;
    input.voiceConnected = m_voice.isConnected();
    // Also false when there is no push-to-talk object. The activate and deactivate cases use that
    // object directly, so pttKeyEffect has to keep those two answers for when this is true.
    input.pttMode = m_pushToTalk && m_pushToTalk->pttMode();
    input.pttKeyId = m_state.pttKeyId;
    input.textFieldFocused = textFieldFocused;
    input.key = key;
    input.phase = phase;
    switch (home::pttKeyEffect(input)) {
    case home::PttKeyEffect::notHandled:
        return false;
    case home::PttKeyEffect::activate:
        m_pushToTalk->activate();
        return true;
    case home::PttKeyEffect::deactivate:
        m_pushToTalk->deactivate();
        return true;
    // Reported as handled although the microphone state is not touched, so the key goes no
    // further.
    case home::PttKeyEffect::swallowed:
        return true;
    }
    return false;
}
