// Outside JSON into the channel chat state: each input is read as a page reply (the first page or
// an older one) and handed as a socket frame to every handler of the open channel (new, edited,
// deleted and purged messages, pins, thread state, timeouts, typing); then the list's grouping
// rules run over the result and every message's content goes through the hat-tip marker, whose
// written form must read back to the same written form. Nobody is signed in, so the state's own requests fail at once.
// Every sanitizer report, every escaping exception and every failed read-back is a finding.
#include "core/chat/channel_chat_state.h"
#include "core/chat/chat_grouping.h"
#include "core/chat/hat_tip_marker.h"
#include "core/context/session_context.h"
#include "core/context/state_services.h"
#include "core/services/messaging/message_service.h"
#include "core/sound/sound_notification_service.h"
#include "fuzz_support.h"

#include <cstdlib>

namespace {

class SilentSink final : public SoundSink
{
public:
    void play(const QString &, const sounds::SoundSource &, double, bool) override {}
    void stop(const QString &) override {}
};

SessionContext &session()
{
    static SessionContext *made = [] {
        AppContext &app = fuzzing::appContext();
        app.sounds().setSink(std::make_shared<SilentSink>());
        return &app.session();
    }();
    return *made;
}

void checkMarker(const QString &content)
{
    const std::optional<HatTipMarker> marker = HatTipMarker::parse(content);
    if (!marker)
        return;
    // The written form trims the name, so it is the written form that must come back unchanged.
    const QString written = marker->encode();
    const std::optional<HatTipMarker> again = HatTipMarker::parse(written);
    if (!again || again->encode() != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::initialise();
    if (size < 1)
        return 0;
    const uint8_t setup = data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    checkMarker(QString::fromUtf8(bytes));
    const auto parsed = json::parse(bytes);
    if (!parsed)
        return 0;
    const Json &input = *parsed;
    SessionContext &s = session();
    // No server: every call of the state fails at once.
    ChannelChatState state(channelChatServicesOf(s), CommunityTarget::atUrl(QString(), QStringLiteral("s1")));
    state.open({QStringLiteral("c1")});
    if (setup & 0x1)
        state.onScroll(500, 1000);

    try {
        MessagePage page;
        QHash<QString, Message> targets;
        const messaging::PageRead read = messaging::readPage(input, page, targets, MessageService::kPageLimit);
        page.messages = read.raw;
        page.hasMore = read.hasMore;
        state.acceptPage(page, setup & 0x2);
    } catch (...) {
        // A reply the reader refuses is a failed page; the state never sees it.
    }

    const QString channel = QStringLiteral("c1");
    if (auto message = messaging::messageOfChannel(input, channel)) {
        state.onNewMessage(*message);
        state.onMessageUpdated(*message);
    }
    if (auto id = messaging::deletedOfChannel(input, channel))
        state.onMessageDeleted(*id);
    if (auto ids = messaging::purgedOfChannel(input, channel))
        state.onMessagesPurged(*ids);
    if (auto typing = messaging::typingOfChannel(input, channel))
        state.onTyping(*typing);
    state.onRawFrame(input);
    if (input.is_object()) {
        if (const Json *message = json::member(input, "message"))
            state.onNewMessage(*message);
    }

    const QList<ChatMessage> &messages = state.messages();
    chat_grouping::mediaGroups(messages);
    chat_grouping::unreadSeparatorIndex(messages, setup >> 4, QStringLiteral("me"));
    for (qsizetype i = 0; i < messages.size(); ++i) {
        chat_grouping::startsAuthorBlock(messages[i], i > 0 ? &messages[i - 1] : nullptr);
        checkMarker(messages[i].content());
    }
    state.close();
    s.chatStore().clearCached(channel);
    // The failed first-page load ends on the event loop; nothing is left for the next input.
    QCoreApplication::processEvents();
    return 0;
}
