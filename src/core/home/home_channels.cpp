// Selecting a channel of the open server: shown or joined, the question before leaving another
// voice channel, saving the selection, marking a text channel read.
#include "core/api/community_target.h"
#include "core/base/async.h"
#include "core/home/home_controller.h"
#include "core/home/voice_session.h"
#include "core/l10n/translations.h"
#include "core/services/messaging/read_state_service.h"

// Shows a channel and, for a voice channel, joins it unless its text chat is what was asked for.
// The channel is held by value, because the work may pause for a question and for a disconnect.
QCoro::Task<> HomeController::onChannelSelected(Channel channel, std::function<void()> onSelectionChanged,
                                                bool openChat)
{
    async::OwnerGuard guard(this);
    // The channel is one of the server open now, whatever is open once a question is answered.
    const std::optional<Server> server = m_state.selectedServer;
    const bool isVoice = channel.type() == QLatin1String("voice");
    const auto select = [&channel](HomeState &s) {
        // A pending message is highlighted only if it was meant for this channel. With "c1"
        // pending, choosing "c2" clears the highlight, and the pending pair is dropped either way.
        const bool pending = s.pendingChannelId == channel.id();
        s.selectedChannel = channel;
        s.highlightMessageId = pending ? s.pendingMessageId : std::nullopt;
        s.pendingChannelId.reset();
        s.pendingMessageId.reset();
    };
    // The chat is shown without joining when it is asked for outright, or when it was open already
    // and this channel is the pending one.
    if (isVoice &&
        (openChat || (m_state.openVoiceChats.contains(channel.id()) && m_state.pendingChannelId == channel.id()))) {
        setState([&](HomeState &s) {
            s.openVoiceChats.insert(channel.id());
            select(s);
        });
        saveAppState();
        if (onSelectionChanged)
            onSelectionChanged();
        co_return;
    }
    // Choosing the voice channel itself puts its text chat away, so the room is shown.
    if (isVoice && m_state.openVoiceChats.contains(channel.id()))
        setState([&](HomeState &s) { s.openVoiceChats.remove(channel.id()); });
    // Choosing the channel the user is already connected to asks nothing and falls through to the
    // selection.
    if (isVoice && m_voice.isConnected() && m_voice.channelId() != channel.id()) {
        const std::optional<Json> current = m_voice.channel();
        const Json *name = current ? json::member(*current, "name") : nullptr;
        const QString currentName = name && name->is_string() ? QString::fromStdString(name->get<std::string>())
                                                              : i18n::tr(QStringLiteral("unknown"));
        home::Confirmation question;
        question.id = QStringLiteral("switch_voice");
        question.titleKey = QStringLiteral("switch_voice_channel");
        question.bodyKey = QStringLiteral("switch_voice_confirm");
        question.args = {{QStringLiteral("current"), currentName}, {QStringLiteral("target"), channel.name()}};
        question.confirmKey = QStringLiteral("switch_btn");
        auto asking = m_view.confirm(question);
        const bool switchChannel = co_await std::move(asking);
        // Declining keeps the selected channel and the voice connection as they were.
        if (!guard || !switchChannel)
            co_return;
        // The old channel is left completely before the selection changes, because the join at the
        // end is skipped while still connected.
        co_await disconnectVoice();
        if (!guard)
            co_return;
    }
    setState(select);
    saveAppState();
    if (onSelectionChanged)
        onSelectionChanged();
    // Uses the server copied at the start, so the read mark goes to the channel's own server even
    // if another was opened meanwhile.
    if (channel.type() == QLatin1String("text") && m_session && server)
        m_session->readState().markReadForServer(ReadStateService::keyOf(CommunityTarget::of(*server).baseUrl),
                                                 channel.id(), std::nullopt, true);
    // Detached, so the selection is finished without waiting for the join. An existing connection
    // or a join in progress is left alone.
    if (isVoice && !m_voice.isConnected() && !m_voice.isJoining())
        async::detach(this, connectVoice(channel.toJson(), server ? CommunityTarget::of(*server) : CommunityTarget()),
                      "home voice join");
}
