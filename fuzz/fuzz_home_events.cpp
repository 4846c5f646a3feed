// Outside JSON into the home state's reactions, over a recording window and voice session: each
// input is handed as a socket frame to every handler (a message of the open server, of another
// server and of a direct conversation, a removal, a member change, a Sparks gift, a voice presence
// update) and as a notification's payload, with the state set up from the first byte (home or a
// server shown, voice connected or not, the open server listed or not). Every sanitizer report and
// every escaping exception is a finding.
#include "core/home/home_controller.h"
#include "core/sound/sound_notification_service.h"
#include "core/services/voice_presence_service.h"
#include "fuzz_support.h"
#include "home/fake_home_view.h"
#include "home/fake_voice_session.h"

namespace {

class SilentSink final : public SoundSink
{
public:
    void play(const QString &, const sounds::SoundSource &, double, bool) override {}
    void stop(const QString &) override {}
};

struct Home
{
    testsupport::FakeHomeView view;
    testsupport::FakeVoiceSession voice;
    HomeController controller;

    explicit Home(SessionContext &session) : controller(session, view, voice) {}
};

Home &theHome()
{
    static Home *made = [] {
        AppContext &app = fuzzing::appContext();
        app.sounds().setSink(std::make_shared<SilentSink>());
        return new Home(app.session());
    }();
    return *made;
}

Server serverOf(const char *id)
{
    return Server::fromJson(
        Json{{"id", id}, {"name", id}, {"api_url", std::string("https://") + id + ".example"}, {"online", true}});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::initialise();
    if (size < 1)
        return 0;
    const uint8_t setup = data[0];
    const auto parsed = json::parse(QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    if (!parsed)
        return 0;
    Home &h = theHome();
    h.view.frameCallbacks.clear();
    h.voice.connected = setup & 0x4;
    h.controller.setChannelListMounted(setup & 0x8);
    h.controller.setState([setup](HomeState &s) {
        s.showHome = setup & 0x1;
        s.servers = {serverOf("s1"), serverOf("s2")};
        s.selectedServer = (setup & 0x2) ? std::optional<Server>(serverOf("s1")) : std::nullopt;
        s.voiceServerId = (setup & 0x10) ? std::optional<QString>(QStringLiteral("s1")) : std::nullopt;
        s.kickedBanned.clear();
        if (s.voicePresenceByServer.size() > 64)
            s.voicePresenceByServer.clear();
    });

    const QList<Json> frames = [&] {
        QList<Json> list{*parsed};
        if (parsed->is_array())
            for (const Json &member : *parsed)
                list.append(member);
        return list;
    }();
    for (const Json &frame : frames) {
        h.controller.onCommunityNewMessage(frame);
        h.controller.onPoolNewMessage(QStringLiteral("https://s2.example"), frame);
        h.controller.onDirectMessage(frame);
        h.controller.onMemberRemoved(frame, (setup & 0x20) ? QStringLiteral("s1") : QString());
        h.controller.onMemberUpdated(frame);
        h.controller.onSparksReceived(frame);
        h.controller.onSparksCredited(frame);
        h.controller.applyPushPayload(frame);
        if (const auto update = VoicePresenceService::parseUpdate(frame))
            h.controller.onVoicePresenceUpdate(update->first, update->second);
        const VoicePresence presence = VoicePresenceService::parsePresence(frame);
        (void)h.controller.presenceWithoutStaleSelf(presence.channels, QStringLiteral("s1"));
    }
    (void)h.controller.hasAnyUnread();
    h.view.runFrame();
    // What the payloads started (loads that fail at once with nobody signed in) ends here.
    QCoreApplication::processEvents();
    h.view.runFrame();
    // The recording window keeps nothing from one input to the next.
    h.view.snacks.clear();
    h.view.confirmations.clear();
    h.view.notices.clear();
    h.view.kickedBannedDialogs.clear();
    h.view.sparksOpened.clear();
    h.view.announcedResults.clear();
    h.view.resultViewActions.clear();
    h.view.resultCards.clear();
    h.view.settingsOpened.clear();
    return 0;
}
