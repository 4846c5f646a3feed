// The soundboard in the running program: the voice engine tells the session's soundboard about
// its call, so a "soundboard_played" of the room plays through the routed output and marks the
// member, deafening or leaving stops it; and the session's own soundboard follows the voice
// socket it is handed.
#include <QtTest>

#include "await.h"
#include "core/api/ws_client.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/home/voice_room_feed.h"
#include "core/services/voice_presence_service.h"
#include "core/soundboard/clip_controller.h"
#include "core/soundboard/clip_opt_out.h"
#include "core/soundboard/soundboard_player.h"
#include "core/soundboard/soundboard_service.h"
#include "core/voice/engine_fixture.h"
#include "core/voice_view/room_inputs.h"
#include "session_fixture.h"
#include "sound_fakes.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using sbtest::FakeSoundChannel;
using soundboard::SoundboardService;
using testsupport::await;

namespace {

// Builds the event as the text that the peer sends over the socket. It carries ids alone, so the
// sound's name has to be found on the receiving side.
QString playedIn(const char *channel, const char *sound, const char *user)
{
    return QString::fromUtf8(json::dump(
        Json{{"type", "soundboard_played"}, {"channel_id", channel}, {"sound_id", sound}, {"user_id", user}}));
}

QString hookupToken()
{
    // A JWT's parts are base64url without padding, which is why both flags are needed: plain
    // base64 could put "+", "/" or "=" into the token.
    const auto part = [](const QByteArray &bytes) {
        return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    // The signature is just the text "sig", so the token serves where it is read but not verified.
    // `exp` lies far ahead, so it does not count as expired during a run.
    return QString::fromLatin1(part(json::dump(Json{{"alg", "HS256"}, {"typ", "JWT"}})) + '.' +
                               part(json::dump(Json{{"sub", "me"}, {"exp", 4102444800}})) + '.' + part("sig"));
}

// The buffer's calls as text.
class RecordingClipBuffer final : public soundboard::ClipBuffer
{
public:
    // The logged calls finish without suspending, so the entries stand in the order in which the
    // calls were made. supported() and snapshot() leave no entry.
    QStringList calls;
    QCoro::Task<bool> supported() override { co_return true; }
    QCoro::Task<> start() override
    {
        calls << QStringLiteral("start");
        co_return;
    }
    QCoro::Task<> stop() override
    {
        calls << QStringLiteral("stop");
        co_return;
    }
    QCoro::Task<> setLocalMuted(bool muted) override
    {
        calls << QStringLiteral("muted=%1").arg(int(muted));
        co_return;
    }
    QCoro::Task<> setIncludeLocal(bool on) override
    {
        calls << QStringLiteral("local=%1").arg(int(on));
        co_return;
    }
    QCoro::Task<> setIncluded(QStringList sids) override
    {
        // Sorted so that the entry does not depend on the order of the tracks: t3, t2 and t2, t3
        // both give "included=t2,t3".
        sids.sort();
        calls << QStringLiteral("included=") + sids.join(u',');
        co_return;
    }
    QCoro::Task<QVector<float>> snapshot() override { co_return QVector<float>(); }
};

// A consent held on the device alone (offgrid), "true" at first.
soundboard::ClipOptOutStore deviceConsent(QHash<QString, QString> &stored)
{
    stored.insert(QStringLiteral("voice_allow_clip"), QStringLiteral("true"));
    soundboard::ClipOptOutStore s;
    // This lambda and writeLocal keep a reference to the caller's hash, so the hash has to outlive
    // the returned store.
    s.readLocal = [&stored](QString key) -> QCoro::Task<std::optional<QString>> {
        if (!stored.contains(key))
            co_return std::nullopt;
        co_return stored.value(key);
    };
    s.writeLocal = [&stored](QString key, QString value) -> QCoro::Task<bool> {
        stored.insert(key, value);
        co_return true;
    };
    // The core side has no value and drops what is written to it, so the hash is the one place an
    // answer can come from.
    s.readCore = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    s.writeCore = [](QString) -> QCoro::Task<> { co_return; };
    s.offgrid = [] { return true; };
    return s;
}

} // namespace

// Every test gets a new chain: the service drives the player, the player the output, the output
// the fake channel, while the peer plays the server. A frame sent by the peer can thus be followed
// down to the calls recorded in the channel.
class TestSoundboardHookup : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;
    std::unique_ptr<testpeer::TestPeer> peer;
    std::unique_ptr<FakeSoundChannel> channel;
    std::unique_ptr<media::SoundOutput> output;
    std::unique_ptr<soundboard::SoundboardPlayer> player;
    std::shared_ptr<WsClient> socket;
    std::unique_ptr<SoundboardService> service;

    // Counts from init() on and is not reset in between, so a second play within one test is
    // expected as 2.
    int count(const char *method) const { return int(channel->methods().count(QString::fromLatin1(method))); }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
        peer = std::make_unique<testpeer::TestPeer>();
        QVERIFY(peer->listen());
        await(testsupport::app().tokens().setTokens(hookupToken(), QStringLiteral("refresh")));
        peer->route("GET", QStringLiteral("/soundboard"),
                    testpeer::Reply::json(200, json::dump(Json{{"sounds", Json::array()}, {"can_use", true}})));
        channel = std::make_unique<FakeSoundChannel>();
        output = std::make_unique<media::SoundOutput>(
            *channel, [](QUrl) -> QCoro::Task<QByteArray> { co_return QByteArray("bytes"); },
            media::SoundOutput::DeviceId{});
        // The key is the built-in's asset path with "assets/" in front. With the bytes already
        // there, the play does not depend on reading the real file.
        output->cache().put(QStringLiteral("assets/sounds/soundboard/airhorn.mp3"), QByteArray("horn"));
        // The fallback factory is empty, so a sound can show itself only as a "play" on the
        // channel.
        player = std::make_unique<soundboard::SoundboardPlayer>(testsupport::app().timers(), output.get(),
                                                                soundboard::SoundboardPlayer::FallbackFactory{});
        socket = std::make_shared<WsClient>(testsupport::app().timers(), testsupport::app().tokens(), peer->baseUrl());
        SoundboardService::Wiring wiring;
        // The server's address comes from the call alone.
        wiring.apiClientFor = [this](const QString &url) { return fx->session().api().clientFor(url); };
        wiring.voiceSocket = [this] { return socket; };
        service = std::make_unique<SoundboardService>(testsupport::app().timers(), std::move(wiring), *player);
    }
    void cleanup()
    {
        // Released from the top down: the service was given the player, the player a pointer to
        // the output, the output a reference to the channel. In another order an object could
        // still reach for one that is gone.
        service.reset();
        socket.reset();
        player.reset();
        output.reset();
        channel.reset();
        peer.reset();
        fx.reset();
    }

    // The room's sound plays and marks its player; deafen stops it at once; leaving stops the
    // next one and lets the server go.
    void engineCallPlaysMarksAndStops()
    {
        // Connected before the join, so the frames sent further down have an open socket to arrive
        // on.
        await(socket->connect());
        voicetest::Fixture call;
        // Set before the join, because the join is what attaches the server and gives the service
        // its call, as the checks below expect.
        call.services.soundboardService = service.get();
        const CommunityTarget server = CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1"));
        call.join(voicetest::kLounge, server);
        QVERIFY(call.joined());
        QVERIFY(service->attached(QStringLiteral("s1")));
        QVERIFY(service->call());
        QCOMPARE(service->call()->channelId, QStringLiteral("c1"));
        // The room is compared by address. It is part of a call's identity, so the same channel
        // joined through another room object is a different call.
        QCOMPARE(service->call()->room, static_cast<const void *>(call.engine->room()));

        peer->sendFrame(playedIn("c1", "vebrin:airhorn", "u2"));
        // The frame crosses a real socket and is handled by the event loop, so the check has to
        // keep that loop turning until the play appears.
        QTRY_COMPARE(count("play"), 1);
        QCOMPARE(service->nowPlaying().value().value(QStringLiteral("u2")).name, QStringLiteral("Air horn"));
        // The member's tile carries the mark (identity "id-u2" is user "u2").
        voice::VoiceSessionState state;
        state.target = voice::VoiceTargetInfo{voice::VoiceTargetInfo::Kind::Channel, QStringLiteral("c1"), {}, {}};
        state.connected = true;
        state.participants = {voice::VoiceParticipant{.identity = QStringLiteral("id-u2")},
                              voice::VoiceParticipant{.identity = QStringLiteral("id-u3")}};
        // This part does not use the live engine: state and room are filled by hand. The sound is
        // kept by user id and the tiles by identity, so the result has to go back from "u2" to
        // "id-u2"; "id-u3" has no sound and gets no entry.
        voice_room::ChannelRoom room;
        room.channelId = QStringLiteral("c1");
        room.identityToUserId = {{QStringLiteral("id-u2"), QStringLiteral("u2")},
                                 {QStringLiteral("id-u3"), QStringLiteral("u3")}};
        room.soundboardPlaying = {{QStringLiteral("u2"), QStringLiteral("Air horn")}};
        const voice_view::RoomInputs inputs = voice_view::channelRoomInputs(state, room, QStringLiteral("s1"));
        QCOMPARE(inputs.members.soundboardPlaying,
                 (QHash<QString, QString>{{QStringLiteral("id-u2"), QStringLiteral("Air horn")}}));

        // Deafening stops the sound at once; its entry goes with it.
        call.engine->toggleDeafen();
        // The flag is checked without waiting, so it has to change within toggleDeafen(); the stop
        // and the cleared entry may take some turns of the event loop.
        QVERIFY(service->deafened());
        QTRY_COMPARE(count("stop"), 1);
        QTRY_VERIFY(service->nowPlaying().value().isEmpty());
        // Undone before the next frame, because a deafened play sends nothing to the channel and
        // the second "play" would not come.
        call.engine->toggleDeafen();

        peer->sendFrame(playedIn("c1", "vebrin:airhorn", "u3"));
        QTRY_COMPARE(count("play"), 2);
        call.leave();
        // Both the engine's state and the service are checked after the leave: the sound of "u3"
        // is still running then, so its stop is the second one.
        QVERIFY(!call.state().connected);
        QTRY_COMPARE(count("stop"), 2);
        QVERIFY(!service->call());
        QVERIFY(!service->attached(QStringLiteral("s1")));
    }

    // The engine builds the clip's call from its room: the others who allow it by their
    // microphone tracks, the member's own consent read at the join, and the member's attributes
    // published on the room; a withdrawal and the leave reach the buffer.
    void engineDrivesTheClip()
    {
        peer->route("GET", QStringLiteral("/soundboard"),
                    testpeer::Reply::json(200, json::dump(Json{{"sounds", Json::array()}, {"can_add", true}})));
        QHash<QString, QString> stored;
        soundboard::ClipOptOut consent(testsupport::app().timers(), deviceConsent(stored));
        RecordingClipBuffer buffer;
        soundboard::ClipController clip(buffer, testsupport::app().timers(), {});
        // Declared after the consent, the buffer and the controller, so it is destroyed before
        // them. Its services hold plain pointers to these objects.
        voicetest::Fixture call;
        call.services.soundboardService = service.get();
        call.services.clipConsentOf = &consent;
        call.services.clipControllerOf = &clip;
        call.join(voicetest::kLounge, CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1")));
        QVERIFY(call.joined());
        QTRY_VERIFY(clip.running());
        voicetest::FakeRoom *room = call.media.room();
        room->others = {voice::VoiceParticipant{.identity = QStringLiteral("id-u2")},
                        voice::VoiceParticipant{.identity = QStringLiteral("id-u3")}};
        room->remote = {{QStringLiteral("id-u2"), QStringLiteral("t2")},
                        {QStringLiteral("id-u3"), QStringLiteral("t3")}};
        // The two members differ on purpose. "id-u2" has "vebrin.clip" and so its track t2 is
        // included; "id-u3" has just "vebrin.clipping", so t3 stays out, but it is what makes
        // othersClipping() true.
        room->clipRemote = {{QStringLiteral("id-u2"), {{QStringLiteral("vebrin.clip"), QStringLiteral("1")}}},
                            {QStringLiteral("id-u3"), {{QStringLiteral("vebrin.clipping"), QStringLiteral("1")}}}};
        // The fake room's fields are plain data that announce nothing. They are filled first and
        // the signal sent last, so the engine reads a complete picture.
        Q_EMIT room->changed();
        QTRY_VERIFY(buffer.calls.contains(QStringLiteral("included=t2")));
        QVERIFY(buffer.calls.contains(QStringLiteral("local=1")));
        QTRY_VERIFY(clip.availableState().value());
        QVERIFY(clip.othersClipping().value());
        // The stored "true" has become the member's own attribute "1", the same form in which the
        // others' consent arrives.
        QCOMPARE(room->clipOwn.value(QStringLiteral("vebrin.clip")), QStringLiteral("1"));

        await(consent.set(false));
        // QHash::value() gives an empty string for an absent key, so the check holds whether the
        // attribute was emptied or removed.
        QTRY_COMPARE(room->clipOwn.value(QStringLiteral("vebrin.clip")), QString());
        // Checked as the last entry, not merely as present: the member's own voice has to be off
        // once the consent is withdrawn.
        QCOMPARE(buffer.calls.last(), QStringLiteral("local=0"));

        call.leave();
        // The leave has to end in "stop"; a further call to the buffer after it would make this
        // check fail.
        QTRY_COMPARE(buffer.calls.last(), QStringLiteral("stop"));
        QVERIFY(!clip.running());
        QVERIFY(!clip.availableState().value());
        QVERIFY(!clip.othersClipping().value());
    }

    // The session makes one soundboard on first use; it hears the voice socket it is handed.
    void sessionSoundboardFollowsTheVoiceSocket()
    {
        SessionContext &session = fx->session();
        SoundboardService &board = session.soundboard();
        QCOMPARE(&session.soundboard(), &board);
        // There is no call in this test to bring the server's address, so it is given by hand
        // before the attach.
        board.rememberApiUrl(QStringLiteral("s1"), peer->baseUrl());
        board.attach(QStringLiteral("s1"));
        auto voiceSocket =
            std::make_shared<WsClient>(testsupport::app().timers(), testsupport::app().tokens(), peer->baseUrl());
        await(voiceSocket->connect());
        // The socket is set after the board was made and attached, so the board has to notice the
        // change and cannot rely on what it found at the start.
        session.voicePresence().defaultWs().set(voiceSocket);
        // No call was joined, so "c9" is not the member's channel. The check asks for the mark of
        // "u7" alone, not for a sound.
        peer->sendFrame(playedIn("c9", "vebrin:airhorn", "u7"));
        QTRY_VERIFY(board.nowPlaying().value().contains(QStringLiteral("u7")));
        // Takes the socket out of the session again before the local pointer ends and cleanup()
        // removes the peer.
        session.voicePresence().defaultWs().set(nullptr);
    }
};

VEBRIN_TEST(TestSoundboardHookup)
#include "soundboard_hookup_test.moc"
