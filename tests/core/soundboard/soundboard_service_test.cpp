// The soundboard service against the scripted peer: the play message out, played events in and
// what each one does to the now-playing map and to playback, attach counting and the change
// events. Timers are manual; the sound output is a fake channel.
#include <QtTest>

#include "await.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/soundboard/soundboard_service.h"
#include "manual_timers.h"
#include "session_fixture.h"
#include "sound_fakes.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using sbtest::FakeSoundChannel;
using soundboard::SoundboardService;
using testsupport::await;

namespace {

// Builds a token in the JWT form of header, claims and signature joined by dots. The signature is
// the plain word "signature", not computed from the other two parts, so the token only works where
// it is not verified. The subject is the same "me" that currentUserId returns in the wirings
// below.
QString longLivedToken()
{
    // JWT parts are base64url without padding, an alphabet that has no dot, so the separators stay
    // unambiguous.
    const auto part = [](const QByteArray &bytes) {
        return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    const Json claims = {{"sub", "me"}, {"exp", 4102444800}};
    return QString::fromLatin1(part(json::dump(Json{{"alg", "HS256"}, {"typ", "JWT"}})) + '.' +
                               part(json::dump(claims)) + '.' + part("signature"));
}

// The frame carries no server id. The entry a test later finds under "s1" gets that id from the
// service's attachment to the server, not from the peer.
QString playedFrame(const char *channel, const char *sound, const char *user)
{
    return QString::fromUtf8(json::dump(
        Json{{"type", "soundboard_played"}, {"channel_id", channel}, {"sound_id", sound}, {"user_id", user}}));
}

} // namespace

// Runs a real service, player and socket between a scripted peer on one side and a fake sound
// channel on the other. QtTest calls init and cleanup around every test function and data row, so
// each starts with new objects and an unattached service. Frames from the peer arrive through the
// event loop, hence the QTRY checks after them; calls made straight on the service are checked at
// once.
class TestSoundboardService : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;
    std::unique_ptr<testsupport::ManualTimers> timers;
    std::unique_ptr<testpeer::TestPeer> peer;
    std::unique_ptr<FakeSoundChannel> channel;
    std::unique_ptr<media::SoundOutput> output;
    std::unique_ptr<soundboard::SoundboardPlayer> player;
    std::shared_ptr<WsClient> socket;
    std::unique_ptr<SoundboardService> service;
    // Only its address matters: callOn puts the same pointer in every call, so two calls on one
    // channel compare as the same call.
    int room = 0;
    int serverWaits = 0; // the server list's load: "late" is known only after it

    // The server is fixed to "s1"; tests vary the channel alone.
    SoundboardCall callOn(const char *channelId)
    {
        return {QStringLiteral("s1"), QString::fromLatin1(channelId), &room};
    }

    // The user ids of the now-playing map.
    QStringList playing() const
    {
        // Sorted, so that comparisons do not depend on the order in which the map yields its keys.
        QStringList ids = service->nowPlaying().value().keys();
        ids.sort();
        return ids;
    }
    // Waits until every frame the peer sent so far reached the service's listeners.
    void sendAndSettle(const QString &frame) { peer->sendFrame(frame); }

private Q_SLOTS:
    // Builds from the bottom up, as each object keeps references or pointers to earlier ones. A
    // failed check here makes QtTest skip the test function.
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
        // Tests fire timers through this object, while the service, player and socket are given
        // app().timers(). It is made before those three and released after them.
        timers = std::make_unique<testsupport::ManualTimers>();
        peer = std::make_unique<testpeer::TestPeer>();
        QVERIFY(peer->listen());
        // Awaited, so the token is in place before a test connects the socket.
        await(testsupport::app().tokens().setTokens(longLivedToken(), QStringLiteral("refresh")));
        // The one sound of the server's own. It ends at 900 ms and has no start, which gives the
        // 900 ms window that anotherChannelShowsEntryOnly fires.
        peer->route(
            "GET", QStringLiteral("/soundboard"),
            testpeer::Reply::json(
                200, json::dump(Json{
                         {"sounds",
                          Json::array(
                              {Json{{"id", "snd1"}, {"name", "Boop"}, {"url", "http://x/boop.mp3"}, {"end_ms", 900}}})},
                         {"can_use", true}})));
        channel = std::make_unique<FakeSoundChannel>();
        // The fetch answers with fixed bytes, so the sound's http address is not contacted. The
        // lambda captures nothing, so its coroutine cannot be left with a dangling capture.
        output = std::make_unique<media::SoundOutput>(
            *channel, [](QUrl) -> QCoro::Task<QByteArray> { co_return QByteArray("bytes"); },
            media::SoundOutput::DeviceId{});
        // The bytes of the two built-ins used below are in the cache, under their asset paths,
        // before anything plays.
        output->cache().put(QStringLiteral("assets/sounds/soundboard/airhorn.mp3"), QByteArray("horn"));
        output->cache().put(QStringLiteral("assets/sounds/soundboard/rimshot.mp3"), QByteArray("shot"));
        player = std::make_unique<soundboard::SoundboardPlayer>(testsupport::app().timers(), output.get(),
                                                                soundboard::SoundboardPlayer::FallbackFactory{});
        socket = std::make_shared<WsClient>(testsupport::app().timers(), testsupport::app().tokens(), peer->baseUrl());
        SoundboardService::Wiring wiring;
        const QString base = peer->baseUrl();
        // QtTest uses one test object for all functions, so a plain member keeps its value between
        // them. Without this reset the exact counts in restCalls would depend on what ran before.
        serverWaits = 0;
        // Three cases: "s1" is known from the start, "late" only once waitForServers has run, and
        // other ids such as "s2" or "s9" stay unknown.
        wiring.apiUrlOf = [this, base](const QString &id) -> std::optional<QString> {
            if (id == QLatin1String("s1") || (id == QLatin1String("late") && serverWaits > 0))
                return base;
            return std::nullopt;
        };
        // Finishes at once; the count both records the wait and makes "late" known.
        wiring.waitForServers = [this]() -> QCoro::Task<> {
            ++serverWaits;
            co_return;
        };
        wiring.apiClientFor = [this](const QString &url) { return fx->session().api().clientFor(url); };
        wiring.communitySocket = [this] { return socket; };
        // The same address that apiUrlOf gives for "s1", so that server and the community socket
        // belong together.
        wiring.communitySocketUrl = [base] { return base; };
        wiring.currentUserId = [] { return QStringLiteral("me"); };
        service = std::make_unique<SoundboardService>(testsupport::app().timers(), std::move(wiring), *player);
    }
    // Releases in the reverse order of init: the service refers to the player, the player to the
    // output and the output to the channel. Left to the next init, fx would be replaced first,
    // while the old service's wiring still reached into it.
    void cleanup()
    {
        service.reset();
        socket.reset();
        player.reset();
        output.reset();
        channel.reset();
        peer.reset();
        timers.reset();
        fx.reset();
    }

    void playSendsOneFrame()
    {
        // The socket exists but has not connected yet, so play throws instead of queueing the
        // frame.
        QVERIFY_THROWS_EXCEPTION(soundboard::SoundboardNotConnected,
                                 service->play(QStringLiteral("s1"), QStringLiteral("c1"), QStringLiteral("snd1")));
        await(socket->connect());
        QVERIFY(peer->waitForFrames(1)); // its sign-in
        service->play(QStringLiteral("s1"), QStringLiteral("c1"), QStringLiteral("vebrin:airhorn"));
        QVERIFY(peer->waitForFrames(2));
        // Index 0 is the sign-in, so the play is at 1. Comparing parsed objects ignores key order,
        // yet a missing or extra field still fails.
        QCOMPARE(Json::parse(peer->frames().value(1).toStdString()),
                 (Json{{"type", "soundboard_play"}, {"channel_id", "c1"}, {"sound_id", "vebrin:airhorn"}}));
        // A server the list does not hold has no socket.
        QVERIFY_THROWS_EXCEPTION(soundboard::SoundboardNotConnected,
                                 service->play(QStringLiteral("s2"), QStringLiteral("c1"), QStringLiteral("snd1")));
        // The part after the last dot decides, in any case: "a.b.MP3" counts as mp3. A bare "wav"
        // has no dot and gives nothing.
        QCOMPARE(soundboard::mimeForFilename(QStringLiteral("a.b.MP3")),
                 std::optional<QString>(QStringLiteral("audio/mpeg")));
        QVERIFY(!soundboard::mimeForFilename(QStringLiteral("wav")));
    }

    void playedInCallPlaysAndClears()
    {
        await(socket->connect());
        // Attaching makes the service listen to the server's events; the call state then decides
        // whether a played event sounds or only shows. Both have to be set before the frame is
        // sent.
        service->attach(QStringLiteral("s1"));
        service->setCallState(callOn("c1"), false);
        peer->sendFrame(playedFrame("c1", "vebrin:airhorn", "u1"));
        QTRY_VERIFY(channel->last("play"));
        QCOMPARE(playing(), QStringList{QStringLiteral("u1")});
        QCOMPARE(
            service->nowPlaying().value().value(QStringLiteral("u1")),
            (SoundboardPlaying{QStringLiteral("s1"), QStringLiteral("vebrin:airhorn"), QStringLiteral("Air horn")}));
        // The expected volume is the product 0.665. QCOMPARE compares doubles with a small
        // tolerance, so rounding in the multiplication does no harm.
        QCOMPARE(channel->last("play")->arguments["volume"].get<double>(), 0.7 * 0.95);
        QCOMPARE(peer->count("GET", QStringLiteral("/soundboard")), 0); // a built-in needs no load
        // The id ties the end of a sound to its entry. No timer is fired here: in the member's own
        // call the entry goes when the sound ends.
        channel->ended(channel->last("play")->arguments["id"].get<qint64>());
        QTRY_VERIFY(playing().isEmpty());
    }

    void anotherChannelShowsEntryOnly()
    {
        await(socket->connect());
        service->attach(QStringLiteral("s1"));
        service->setCallState(callOn("c1"), false);
        // The member is in c1 and the event is for c2, so the entry appears but no sound starts.
        peer->sendFrame(playedFrame("c2", "snd1", "u2"));
        QTRY_COMPARE(playing(), QStringList{QStringLiteral("u2")});
        QCOMPARE(peer->count("GET", QStringLiteral("/soundboard")), 1); // resolved by a load
        QCOMPARE(service->nowPlaying().value().value(QStringLiteral("u2")).name, QStringLiteral("Boop"));
        // With no sound to end, the timer of the sound's own length takes the entry out.
        QVERIFY(timers->fire(900ms));
        QVERIFY(playing().isEmpty());
        QVERIFY(channel->calls.empty());
        // An id neither the server nor the built-ins hold is dropped.
        peer->sendFrame(playedFrame("c1", "nope", "u3"));
        // The list was already loaded for "snd1", yet an unknown id asks the server again, which
        // raises the count from 1 to 2.
        QTRY_COMPARE(peer->count("GET", QStringLiteral("/soundboard")), 2);
        QVERIFY(playing().isEmpty());
    }

    void twoPlaysInARowAndDeafen()
    {
        await(socket->connect());
        service->attach(QStringLiteral("s1"));
        service->setCallState(callOn("c1"), false);
        peer->sendFrame(playedFrame("c1", "vebrin:airhorn", "u1"));
        // Counted rather than looked up with last, since a second play has to be told from the
        // first.
        QTRY_COMPARE(channel->methods().count(QStringLiteral("play")), 1);
        peer->sendFrame(playedFrame("c1", "vebrin:rimshot", "u1"));
        QTRY_COMPARE(channel->methods().count(QStringLiteral("play")), 2);
        // The map holds one entry per user, so the second play replaces the first entry although
        // both sounds are running.
        QCOMPARE(service->nowPlaying().value().value(QStringLiteral("u1")).soundId, QStringLiteral("vebrin:rimshot"));
        // The first sound's end leaves the newer entry alone.
        const qint64 first = channel->calls.at(0).arguments["id"].get<qint64>();
        // Drops the running count from 2 to 1. If the end were matched by user alone, it would
        // wrongly remove the rimshot entry too.
        channel->ended(first);
        QTRY_COMPARE(player->runningCount(), 1);
        QCOMPARE(playing(), QStringList{QStringLiteral("u1")});
        // Deafening stops the sound at once and its entry goes with it.
        service->setCallState(callOn("c1"), true);
        QTRY_VERIFY(playing().isEmpty());
        QCOMPARE(channel->last("stop")->arguments["id"], channel->calls.back().arguments["id"]);
        QCOMPARE(player->runningCount(), 0);
        // Deafened: the entry shows for the window, nothing plays.
        const int sent = int(channel->calls.size());
        // The number of channel calls so far was noted just before, so that one more call of
        // whatever kind would show at the end.
        peer->sendFrame(playedFrame("c1", "vebrin:rimshot", "u4"));
        QTRY_COMPARE(playing(), QStringList{QStringLiteral("u4")});
        QVERIFY(timers->fire(1072ms));
        QTRY_VERIFY(playing().isEmpty());
        QCOMPARE(int(channel->calls.size()), sent);
    }

    // Who waits on the call (the add-sound dialog of a clip) hears of a joined, changed or left call
    // once each, and never of a deafen or a repeat of the same call.
    void callChangesAreToldOnce()
    {
        QList<bool> told;
        const reactive::Subscription watch =
            service->callChanged().listen(this, [&told](const bool &inCall) { told << inCall; });
        service->setCallState(callOn("c1"), false);
        service->setCallState(callOn("c1"), false);
        service->setCallState(callOn("c1"), true);
        service->setCallState(callOn("c2"), true);
        service->setCallState(std::nullopt, false);
        // Joining c1 tells true, the repeat and the deafen tell nothing, moving to c2 tells true
        // again, and leaving tells false.
        QCOMPARE(told, (QList<bool>{true, true, false}));
    }

    void attachCountsAndChanges()
    {
        await(socket->connect());
        QStringList changed;
        service->changed().listen(this, [&changed](const QString &id) { changed.push_back(id); });
        service->attach(QStringLiteral("s1"));
        service->attach(QStringLiteral("s1"));
        service->detach(QStringLiteral("s1"));
        // Two attaches and one detach leave a count of one, so the service still listens.
        QVERIFY(service->attached(QStringLiteral("s1")));
        // Another member's update must not be told. Frames arrive in order, so once the
        // soundboard_updated after it has been told, a single entry in the list proves this one
        // was passed over.
        peer->sendFrame(QStringLiteral("{\"type\":\"member_updated\",\"user_id\":\"other\"}"));
        peer->sendFrame(QStringLiteral("{\"type\":\"soundboard_updated\"}"));
        QTRY_COMPARE(changed, QStringList{QStringLiteral("s1")});
        // The same event about the member themselves does count as a change.
        peer->sendFrame(QStringLiteral("{\"type\":\"member_updated\",\"user_id\":\"me\"}"));
        QTRY_COMPARE(changed.size(), 2);
        service->detach(QStringLiteral("s1"));
        QVERIFY(!service->attached(QStringLiteral("s1")));
        bool rolesArrived = false;
        // Listens on the socket directly, since the detached service can no longer show that a
        // frame has arrived. When this one is seen, the played frame sent before it has been
        // delivered too.
        socket->on(QStringLiteral("roles_updated")).listen(this, [&rolesArrived](const Json &) {
            rolesArrived = true;
        });
        peer->sendFrame(playedFrame("c1", "vebrin:airhorn", "u1"));
        peer->sendFrame(QStringLiteral("{\"type\":\"roles_updated\"}"));
        QTRY_VERIFY(rolesArrived); // unheard by the service: it was detached
        service->attach(QStringLiteral("s1"));
        peer->sendFrame(QStringLiteral("{\"type\":\"soundboard_block\"}"));
        // Exactly three: the roles_updated sent while detached has added nothing, and attaching
        // again does not replay what was missed.
        QTRY_COMPARE(changed.size(), 3);
        QVERIFY(playing().isEmpty());
    }

    // The member's own timeout: from the events for them only, over when it runs out; one past
    // what a timer can count is armed again in steps, never ended at once.
    void timeoutFromEventsAndSteps()
    {
        // The clock is a local that the test moves by hand. The service reads it by reference
        // through nowMs, so it is declared before the board and outlives it.
        qint64 now = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        SoundboardService::Wiring wiring;
        const QString base = peer->baseUrl();
        wiring.apiUrlOf = [base](const QString &) -> std::optional<QString> { return base; };
        wiring.communitySocket = [this] { return socket; };
        wiring.communitySocketUrl = [base] { return base; };
        wiring.currentUserId = [] { return QStringLiteral("me"); };
        wiring.nowMs = [&now] { return now; };
        // A second service next to the member one, because it needs its own clock. The member
        // service is not attached here and takes no part.
        SoundboardService board(*timers, std::move(wiring), *player);
        await(socket->connect());
        board.attach(QStringLiteral("s1"));
        int changes = 0;
        board.timeoutChanged().listen(this, [&changes](const QString &) { ++changes; });
        const auto timedOutFor = [&](const char *user, qint64 ms) {
            // ISODate drops milliseconds. The clock starts on a full second and the lengths used
            // are whole seconds, so the end survives the text form exactly.
            const QString until = QDateTime::fromMSecsSinceEpoch(now + ms, Qt::UTC).toString(Qt::ISODate);
            peer->sendFrame(QString::fromUtf8(json::dump(
                Json{{"type", "member_timed_out"}, {"user_id", user}, {"until", until}, {"reason", "spam"}})));
        };
        int updates = 0;
        board.changed().listen(this, [&updates](const QString &) { ++updates; });
        timedOutFor("other", 60000);
        peer->sendFrame(QStringLiteral("{\"type\":\"soundboard_updated\"}")); // arrives after it
        QTRY_COMPARE(updates, 1);
        QCOMPARE(changes, 0);
        QVERIFY(!board.timedOut(QStringLiteral("s1")));
        // Thirty days: the first timer waits the longest step, then the rest.
        timedOutFor("me", qint64(30) * 24 * 3600 * 1000);
        QTRY_VERIFY(board.timedOut(QStringLiteral("s1")));
        // The clock moves before the timer fires, because the service compares it with the end to
        // choose between ending and arming again.
        now += SoundboardService::kTimeoutStep.count();
        QVERIFY(timers->fire(SoundboardService::kTimeoutStep));
        QVERIFY(board.timedOut(QStringLiteral("s1")));
        // Thirty days are 2,592,000,000 ms, more than a signed 32-bit count holds (2,147,483,647).
        // Starting the product with qint64 keeps it from overflowing int. Firing exactly this rest
        // checks the length of the second timer.
        const std::chrono::milliseconds rest(qint64(30) * 24 * 3600 * 1000 - SoundboardService::kTimeoutStep.count());
        now += rest.count();
        QVERIFY(timers->fire(rest));
        QVERIFY(!board.timedOut(QStringLiteral("s1")));
        // Cleared early, and an event without a readable end clears it too.
        timedOutFor("me", 60000);
        QTRY_VERIFY(board.timedOut(QStringLiteral("s1")));
        peer->sendFrame(QStringLiteral("{\"type\":\"member_timeout_cleared\",\"user_id\":\"me\"}"));
        QTRY_VERIFY(!board.timedOut(QStringLiteral("s1")));
        timedOutFor("me", 60000);
        QTRY_VERIFY(board.timedOut(QStringLiteral("s1")));
        peer->sendFrame(QStringLiteral("{\"type\":\"member_timed_out\",\"user_id\":\"me\",\"until\":\"soon\"}"));
        QTRY_VERIFY(!board.timedOut(QStringLiteral("s1")));
    }

    void restCalls()
    {
        // A colon may stand in a path either escaped or as it is, so both spellings are routed and
        // the sum below asks for exactly one request in either.
        for (const char *path : {"/soundboard/defaults/vebrin%3Aairhorn", "/soundboard/defaults/vebrin:airhorn",
                                 "/soundboard/blocks/..%2Fu1%3Fx"})
            peer->route("PUT", QString::fromLatin1(path), testpeer::Reply::json(200, "{}"));
        await(service->setDefaultHidden(QStringLiteral("s1"), QStringLiteral("vebrin:airhorn"), true));
        QCOMPARE(peer->count("PUT", QStringLiteral("/soundboard/defaults/vebrin%3Aairhorn")) +
                     peer->count("PUT", QStringLiteral("/soundboard/defaults/vebrin:airhorn")),
                 1);
        // The slash and the question mark in the id must go out as %2F and %3F. Unescaped, they
        // would split the path or start a query and so reach a different address.
        await(service->setBlocked(QStringLiteral("s1"), QStringLiteral("../u1?x"), true));
        QCOMPARE(peer->count("PUT", QStringLiteral("/soundboard/blocks/..%2Fu1%3Fx")), 1);
        const SoundboardState state = await(service->load(QStringLiteral("s1")));
        // The peer's reply holds one sound; the other 15 are the built-ins the service adds.
        QCOMPARE(state.sounds.size(), 16);
        QVERIFY(service->cached(QStringLiteral("s1")));
        QCOMPARE(serverWaits, 0);
        // A server the list does not hold yet is asked for again once the list has loaded.
        QCOMPARE(await(service->load(QStringLiteral("late"))).sounds.size(), 16);
        QCOMPARE(serverWaits, 1);
        // The id is still unknown after one more wait, so the load throws instead of waiting
        // again: the count goes from 1 to 2 and no further.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(service->load(QStringLiteral("s9"))));
        QCOMPARE(serverWaits, 2);
    }

    void downloadsAreBounded_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("bytes"); // of the body, which the peer begins with one byte of its own
        QTest::addColumn<bool>("announced");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("a sound") << 200 << qint64(5000) << true << true;
        QTest::newRow("at the bound") << 200 << qint64(media::SoundBytesCache::kBytes) << true << true;
        QTest::newRow("past it") << 200 << qint64(media::SoundBytesCache::kBytes + 1) << true << false;
        // With no length announced the download cannot be refused up front; the bound has to hold
        // on the bytes as they arrive.
        QTest::newRow("past it, length untold") << 200 << qint64(media::SoundBytesCache::kBytes + 1) << false << false;
        QTest::newRow("not found") << 404 << qint64(10) << true << false;
    }
    void downloadsAreBounded()
    {
        QFETCH(int, status);
        QFETCH(qint64, bytes);
        QFETCH(bool, announced);
        QFETCH(bool, fetched);
        // The peer puts one byte of its own first, so 5000 wanted bytes are asked for as 4999.
        peer->route("GET", QStringLiteral("/files/s.mp3"), testpeer::Reply::stream(status, bytes - 1, announced));
        QObject owner;
        const media::SoundOutput::Fetch fetch = media::SoundOutput::httpFetch(&owner);
        const QUrl url(peer->baseUrl() + QStringLiteral("/files/s.mp3"));
        if (fetched) {
            // The full size is compared, so a body cut short at the bound would fail rather than
            // pass as fetched.
            QCOMPARE(await(fetch(url)).size(), bytes);
        } else {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(fetch(url)));
        }
    }
};

VEBRIN_TEST(TestSoundboardService)
#include "soundboard_service_test.moc"
