// The voice engine's pure rules: the session guard, the audio warm-up, the token cache, the
// refusals of calls, the watchdog, the reasons of lost rooms and the republish and rejoin waits.
#include "core/base/clock.h"
#include "core/voice/reconnect_rules.h"
#include "core/voice/voice_session_guard.h"
#include "core/voice/voice_targets.h"
#include "core/voice/voice_token_cache.h"
#include "manual_timers.h"
#include "test_registry.h"
#include "voice_fakes.h"

using namespace std::chrono_literals;
using namespace voice;

namespace {

// The room and name asked and the grant got, through the cache of one test.
struct TokenBench
{
    // Milliseconds, as the expiry test reads it: 1'000'000'000 here is second 1,000,000 of a
    // token's expiry.
    qint64 now = 0;
    // Reads `now` through `this` at every call, so a test moves the cache's time just by writing
    // to `now`. The captured pointer ties the clock to this one bench object.
    Clock clock{[this] { return now; }};
    // One entry for each request that reaches the fetcher. A grant served from the cache adds
    // nothing, so the size counts the misses.
    QStringList asked;
    bool withUrl = true;
    QString token = QStringLiteral("t");
    // Declared before the cache, which is given its address. Members are destroyed in reverse
    // order, so the cache is gone before the broadcast it was handed.
    reactive::Broadcast<AuthStatus> auth;
    VoiceTokenCache cache{
        clock,
        [this](CommunityTarget server, QString room, QString name) -> QCoro::Task<std::optional<Json>> {
            asked << server.baseUrl + QLatin1Char(' ') + room + QLatin1Char('/') + name;
            // The address is left out altogether rather than sent empty, which makes an answer
            // that holds a token but cannot be joined with.
            if (!withUrl)
                co_return Json{{"token", token.toStdString()}};
            co_return Json{{"token", token.toStdString()}, {"url", "wss://m"}};
        },
        &auth};

    // Gives the result as a plain value, without an event loop. This relies on the fetcher above
    // never suspending: the task runs to its end inside the call, so `got` is filled before it is
    // returned.
    std::optional<MediaGrant> get(const CommunityTarget &server, const QString &room,
                                  const QString &name = QStringLiteral("ada"))
    {
        std::optional<MediaGrant> got;
        // The lambda captures nothing and takes all it needs as parameters. A coroutine keeps its
        // parameters in its own frame, while captures would die with this temporary lambda. The
        // target and texts come by value; only the cache and the result are references.
        [](VoiceTokenCache &c, CommunityTarget t, QString r, QString n,
           std::optional<MediaGrant> &out) -> QCoro::Task<> {
            auto fetching = c.getOrFetch(t, r, n);
            out = co_await std::move(fetching);
        }(cache, server, room, name, got);
        return got;
    }
};

// A media token as the service signs it (only the claims are read), expiring at `expSecs`.
QString tokenExpiringAt(std::optional<qint64> expSecs)
{
    Json claims{{"sub", "u1"}, {"room", "channel_1"}, {"room_id", 7}, {"feed", 9}, {"janus", "j"}};
    // With no expiry given the claim is absent, not null, which is the case of the row "no expiry
    // in the claims".
    if (expSecs)
        claims["exp"] = *expSecs;
    // Token parts use the URL-safe alphabet without padding, so the body has to be encoded the
    // same way to be readable as one.
    const QByteArray body = QByteArray::fromStdString(claims.dump())
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // Only the middle part differs between tokens. The first and last are fixed, so this helper
    // suits only readers that do not check the signature.
    return QStringLiteral("e30.") + QString::fromLatin1(body) + QStringLiteral(".sig");
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in `_data` fills a table, and the slot
// of the same name without the ending runs once per row, taking its columns by name with QFETCH.
class TestVoiceRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theGuardKeepsTheNewestJoin()
    {
        VoiceSessionGuard guard;
        const int first = guard.beginJoin(QStringLiteral("a"), false);
        // The second join replaces the first without waiting for it to end, so "a" no longer
        // counts as being joined and asking for it again is not a duplicate.
        guard.beginJoin(QStringLiteral("b"), false);
        QVERIFY(!guard.isDuplicateJoin(QStringLiteral("a")));
        // The number from beginJoin works as a ticket. Here it is outdated, so ending the first
        // join must leave the "b" join in place; otherwise a slow old join could cancel the newer
        // one.
        guard.endJoin(first);
        QCOMPARE(guard.joiningKey(), std::optional(QStringLiteral("b")));
        QVERIFY(!guard.isCurrent(first));

        guard.setPermissions(0x180);
        // The old session ends while the join of "b" is still open, so the permissions stay. The
        // same call at the end of this test, with no join open, sets them to 0.
        guard.endSession();
        QCOMPARE(guard.permissions(), qint64(0x180)); // a join is filling them in
        guard.beginUserLeave();
        QVERIFY(guard.userLeaving() && !guard.joiningKey());
        // The second argument marks a rejoin. The two calls differ only in it: true leaves the
        // user's leave standing, false clears it as a fresh join by the user.
        guard.beginJoin(QStringLiteral("b"), true);
        QVERIFY(guard.userLeaving()); // a rejoin keeps the user's leave
        guard.beginJoin(QStringLiteral("b"), false);
        QVERIFY(!guard.userLeaving());
        // Uses the current generation, so this one does close the open join. Without it the
        // endSession below would keep 0x180 as it did above.
        guard.endJoin(guard.generation());
        guard.endSession();
        QCOMPARE(guard.permissions(), qint64(0));
    }

    void warmingSharesOneListing()
    {
        int listings = 0;
        // Holds the first listing open, so that the second warm() arrives while it is still
        // running and has to share it.
        voicetest::Gate<bool> gate;
        VoicePrewarm prewarm([&]() -> QCoro::Task<> {
            ++listings;
            auto waiting = gate.wait();
            co_await std::move(waiting);
            // Thrown after the wait, so both callers are already waiting on the listing when it
            // fails.
            throw std::runtime_error("no devices");
        });
        async::detach(prewarm.warm(), "warm");
        async::detach(prewarm.warm(), "warm");
        QVERIFY(!prewarm.warmed());
        gate.release(true);
        // Gives the resumed coroutines a turn of the event loop, so the failure has gone through
        // before warmed() is read.
        QCoreApplication::processEvents();
        QVERIFY(prewarm.warmed()); // a failure counts as done
        // A call after the end lists nothing either: three calls, one listing, even though that
        // one failed.
        async::detach(prewarm.warm(), "warm");
        QCOMPARE(listings, 1);
    }

    void tokensAreKeptPerServerRoomAndName()
    {
        TokenBench bench;
        const CommunityTarget one = CommunityTarget::atUrl(QStringLiteral("https://one"), QStringLiteral("s1"));
        const CommunityTarget two = CommunityTarget::atUrl(QStringLiteral("https://two"), QStringLiteral("s2"));
        const QString room = QStringLiteral("channel_1");
        QVERIFY(bench.get(one, room));
        // The repeat is answered from the cache, so the four calls here leave three requests.
        QVERIFY(bench.get(one, room));
        QVERIFY(bench.get(two, room));
        QVERIFY(bench.get(two, room, QStringLiteral("bo")));
        // Each server is asked for its own grant.
        QCOMPARE(bench.asked,
                 (QStringList{QStringLiteral("https://one channel_1/ada"), QStringLiteral("https://two channel_1/ada"),
                              QStringLiteral("https://two channel_1/bo")}));

        // A refused join forgets the room of its own server only, every name of it; a room whose
        // id starts like another's keeps its grants.
        bench.get(one, QStringLiteral("channel_12"));
        // Emptied so that the list shows only what is fetched after the invalidation. The grants
        // themselves stay in the cache.
        bench.asked.clear();
        // No name is passed, so both "ada" and "bo" go. Of the four calls below, the two to the
        // first server are still served from the cache and the two to the second are fetched
        // again.
        bench.cache.invalidate(two, room);
        bench.get(one, room);
        bench.get(one, QStringLiteral("channel_12"));
        bench.get(two, room);
        bench.get(two, room, QStringLiteral("bo"));
        QCOMPARE(bench.asked, (QStringList{QStringLiteral("https://two channel_1/ada"),
                                           QStringLiteral("https://two channel_1/bo")}));

        // Two servers listed without an address of their own are told apart by their ids.
        bench.asked.clear();
        bench.get(CommunityTarget::atUrl(QString(), QStringLiteral("s3")), room);
        bench.get(CommunityTarget::atUrl(QString(), QStringLiteral("s4")), room);
        // Only the number is compared, because the bench records the address and not the id, so
        // the entries cannot show which server was asked.
        QCOMPARE(bench.asked.size(), 2);

        // Signing out forgets everything.
        bench.asked.clear();
        bench.auth.add(AuthStatus::unauthenticated);
        QCoreApplication::processEvents();
        // This grant was still in the cache before the sign-out, as the calls after the
        // invalidation showed, so a request here proves that it was dropped.
        bench.get(one, room);
        QCOMPARE(bench.asked.size(), 1);

        // An answer without an address is none and is not kept.
        bench.asked.clear();
        bench.withUrl = false;
        QVERIFY(!bench.get(one, QStringLiteral("channel_9")));
        QVERIFY(!bench.get(one, QStringLiteral("channel_9")));
        // Two calls, two requests: the missing grant is not remembered, so a later correct answer
        // can still get through.
        QCOMPARE(bench.asked.size(), 2);
    }

    // A grant is used until its token's own expiry, never longer than the cache's lifetime.
    void aGrantIsKeptUntilItsTokenExpires_data()
    {
        // Taken from the cache itself so the rows follow it. They hold while the lifetime is at
        // least 600 s and at most 4000 s; outside that range the 600 s or 4000 s row needs new
        // numbers.
        const qint64 lifetimeMs = std::chrono::milliseconds(VoiceTokenCache::kLifetime).count();
        QTest::addColumn<QString>("token");
        QTest::addColumn<qint64>("keptMs"); // after the fetch at 1,000,000 s; 0: not kept
        const qint64 start = 1'000'000;
        QTest::newRow("expires in 600 s") << tokenExpiringAt(start + 600) << qint64(600'000);
        QTest::newRow("expires in 1 s") << tokenExpiringAt(start + 1) << qint64(1'000);
        QTest::newRow("expires after the lifetime") << tokenExpiringAt(start + 4000) << lifetimeMs;
        QTest::newRow("no expiry in the claims") << tokenExpiringAt(std::nullopt) << lifetimeMs;
        // A token whose expiry cannot be read is still a grant, kept for the full lifetime like
        // one without the claim.
        QTest::newRow("not a token the room reads") << QStringLiteral("opaque") << lifetimeMs;
        QTest::newRow("expired already") << tokenExpiringAt(start - 1) << qint64(0);
        QTest::newRow("expires as it arrives") << tokenExpiringAt(start) << qint64(0);
    }
    void aGrantIsKeptUntilItsTokenExpires()
    {
        QFETCH(QString, token);
        QFETCH(qint64, keptMs);
        TokenBench bench;
        // In milliseconds, the same instant as `start` in the rows, which is in seconds. Change
        // the two together.
        bench.now = 1'000'000'000;
        bench.token = token;
        const CommunityTarget one = CommunityTarget::atUrl(QStringLiteral("https://one"), QStringLiteral("s1"));
        const QString room = QStringLiteral("channel_1");
        // Holds for the expired rows too: the caller gets the token that was fetched, and only
        // keeping it is refused.
        QCOMPARE(bench.get(one, room)->token, token);
        if (keptMs > 0) {
            // Checks both sides of the limit. For 600 s the grant is still served at 1,000,599,999
            // ms and asked for again at exactly 1,000,600,000 ms. With 0 this block is skipped and
            // the second call, at the same instant, must already fetch.
            bench.now += keptMs - 1;
            bench.get(one, room);
            QCOMPARE(bench.asked.size(), 1);
            bench.now += 1;
        }
        bench.get(one, room);
        QCOMPARE(bench.asked.size(), 2);
    }

    // Whatever the server answers, an answer without a token and an address in text is none (a
    // reason the join names), never an error of its own, and is not kept.
    void answersWithoutAGrantAreNone_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("grants");
        QTest::newRow("token and address") << QByteArray("{\"token\":\"t\",\"url\":\"wss://m\"}") << true;
        // The object inside would be a full grant by itself, so this row shows that the cache does
        // not look into a list.
        QTest::newRow("a list") << QByteArray("[{\"token\":\"t\",\"url\":\"wss://m\"}]") << false;
        QTest::newRow("a text") << QByteArray("\"t\"") << false;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("a number for the token") << QByteArray("{\"token\":7,\"url\":\"wss://m\"}") << false;
    }
    void answersWithoutAGrantAreNone()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, grants);
        Clock clock;
        int asked = 0;
        VoiceTokenCache cache(clock, [&](CommunityTarget, QString, QString) -> QCoro::Task<std::optional<Json>> {
            ++asked;
            co_return json::parse(answer);
        });
        // The second round shows whether the first was kept: a grant leaves one request, anything
        // else leaves two.
        for (int i = 0; i < 2; ++i) {
            std::optional<MediaGrant> got;
            bool threw = false;
            // Catches inside the coroutine, so that an exception is told apart from an empty
            // result. Both would leave `out` empty.
            [](VoiceTokenCache &c, std::optional<MediaGrant> &out, bool &failed) -> QCoro::Task<> {
                try {
                    auto fetching = c.getOrFetch(CommunityTarget::atUrl(QStringLiteral("https://one")),
                                                 QStringLiteral("channel_1"), QStringLiteral("ada"));
                    out = co_await std::move(fetching);
                } catch (...) {
                    failed = true;
                }
            }(cache, got, threw);
            QVERIFY(!threw);
            QCOMPARE(got.has_value(), grants);
        }
        QCOMPARE(asked, grants ? 1 : 2);
    }

    void refusedCallsSayWhy_data()
    {
        QTest::addColumn<qint64>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("key");
        // The status wins over the code here: with BLOCKED_BY_YOU the answer is still the rate
        // limit.
        QTest::newRow("429 whatever the code")
            << qint64(429) << QStringLiteral("BLOCKED_BY_YOU") << QStringLiteral("dm_call_rate_limited");
        QTest::newRow("rate limited code")
            << qint64(400) << QStringLiteral("RATE_LIMITED") << QStringLiteral("dm_call_rate_limited");
        QTest::newRow("blocked by them") << qint64(403) << QStringLiteral("BLOCKED_BY_THEM")
                                         << QStringLiteral("dm_call_blocked");
        QTest::newRow("friends only") << qint64(403) << QStringLiteral("CALLS_FRIENDS_ONLY")
                                      << QStringLiteral("dm_call_friends_only");
        // The empty text becomes a missing code in the test below, so the status alone decides.
        QTest::newRow("503 without a known code") << qint64(503) << QString() << QStringLiteral("dm_call_unavailable");
        QTest::newRow("calls off") << qint64(400) << QStringLiteral("CALLS_OFF")
                                   << QStringLiteral("dm_call_unavailable");
        QTest::newRow("anything else") << qint64(500) << QStringLiteral("BOOM") << QStringLiteral("dm_call_failed");
    }
    void refusedCallsSayWhy()
    {
        QFETCH(qint64, status);
        QFETCH(QString, code);
        QFETCH(QString, key);
        QCOMPARE(DmCallTarget::refusalKey(status, code.isEmpty() ? std::nullopt : std::optional(code)), key);
    }

    void anEndedCallIsNotRungAgain()
    {
        bool exists = true;
        int joins = 0;
        DmCallPort port;
        port.join = [&](QString) -> QCoro::Task<std::optional<dm::DmCallJoin>> {
            ++joins;
            // The call itself is left at its defaults; the grant needs only the token and the
            // address.
            co_return dm::DmCallJoin{dm::DmCall(), QStringLiteral("t"), QStringLiteral("wss://m")};
        };
        // Reads the local variable at every call, so the test can end the call between two
        // fetches.
        port.exists = [&](const QString &) { return exists; };
        DmCallTarget target(QStringLiteral("dm1"), QStringLiteral("Bo"), port);
        QCOMPARE(target.joinKey(), QStringLiteral("dm:dm1"));
        const auto fetch = [&] {
            std::optional<MediaGrant> got;
            [](DmCallTarget &t, std::optional<MediaGrant> &out) -> QCoro::Task<> {
                auto fetching = t.fetchToken(QStringLiteral("Ada"));
                out = co_await std::move(fetching);
            }(target, got);
            return got;
        };
        QVERIFY(fetch());
        exists = false;
        // Refused before the port is asked, which is why `joins` stays at 1: joining again would
        // ring a call that is over.
        QVERIFY(!fetch());
        QCOMPARE(joins, 1);
        QVERIFY(target.ended());
    }

    void theWatchdogWantsFiveConnectedSecondsInARow_data()
    {
        QTest::addColumn<QString>("seen"); // one letter a tick: c connected, d not
        QTest::addColumn<int>("firesAt");  // 0: never
        QTest::newRow("connected at once") << QStringLiteral("ccccc") << 5;
        // The lost tick 5 starts the count anew, so it fires at 6 + 4 = 10. Counting connected
        // ticks in total would fire at 6.
        QTest::newRow("4 connected, 1 lost, 5 more") << QStringLiteral("ccccdccccc") << 10;
        QTest::newRow("never connected within 90 s") << QString(95, QLatin1Char('d')) << 0;
        // The five connected ticks would be enough by themselves, but they come after 90 ticks
        // without a connection, when the watchdog has already stopped.
        QTest::newRow("connects after giving up") << QString(90, QLatin1Char('d')) + QStringLiteral("ccccc") << 0;
    }
    void theWatchdogWantsFiveConnectedSecondsInARow()
    {
        QFETCH(QString, seen);
        QFETCH(int, firesAt);
        testsupport::ManualTimers timers;
        QObject context;
        int tick = 0;
        int fired = 0;
        // `tick` counts from 1 and is raised before the timer fires, so the probe reads the letter
        // of the current tick. The watchdog must not probe while arming, when `tick` is still 0
        // and the index would be -1.
        ReconnectWatchdog watchdog(&context, timers, [&] { return seen.at(tick - 1) == QLatin1Char('c'); });
        watchdog.arm([&] { fired = tick; });
        while (tick < seen.size()) {
            ++tick;
            // Nothing left to fire means the watchdog has stopped itself, by firing or by giving
            // up, so the remaining letters do not matter.
            if (!timers.fire(ReconnectWatchdog::kInterval))
                break;
        }
        QCOMPARE(fired, firesAt);
        QVERIFY(!watchdog.armed());
    }

    void lostRoomReasons_data()
    {
        QTest::addColumn<DisconnectReason>("reason");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<DisconnectEffect>("effect");
        using R = DisconnectReason;
        using E = DisconnectEffect;
        QTest::newRow("disconnected") << R::disconnected << true << E::rejoin;
        QTest::newRow("signalling") << R::signalingConnectionFailure << true << E::rejoin;
        QTest::newRow("media path") << R::mediaConnectionFailure << true << E::rejoin;
        QTest::newRow("attempts exceeded") << R::reconnectAttemptsExceeded << true << E::rejoin;
        QTest::newRow("server shutdown") << R::serverShutdown << true << E::rejoin;
        QTest::newRow("own disconnect") << R::clientInitiated << true << E::none;
        // The same reason as the next row; only the session differs. With none left there is
        // nothing to end, otherwise the user is taken to have moved elsewhere.
        QTest::newRow("no session left") << R::duplicateIdentity << false << E::none;
        QTest::newRow("twin") << R::duplicateIdentity << true << E::movedAway;
        QTest::newRow("removed") << R::participantRemoved << true << E::ended;
        QTest::newRow("room deleted") << R::roomDeleted << true << E::ended;
        QTest::newRow("unknown") << R::unknown << true << E::ended;
    }
    void lostRoomReasons()
    {
        QFETCH(DisconnectReason, reason);
        QFETCH(bool, exists);
        QFETCH(DisconnectEffect, effect);
        QCOMPARE(int(disconnectEffect(reason, exists)), int(effect));
    }

    // What ended a media room: under a joined call, always a rejoin (the media path's own reason
    // for a failed connection); at a first join, the line it ends with, and whether its time is
    // spent (no second try).
    void aFailedRoomsReasonAndLine_data()
    {
        // Carried as an int and turned back into the enum in the test, unlike the reason, which
        // has a column of its own type.
        QTest::addColumn<int>("failure");
        QTest::addColumn<DisconnectReason>("reason");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("spent");
        using F = media::room::RoomFailure;
        using R = DisconnectReason;
        QTest::newRow("stopped answering")
            << int(F::unanswered) << R::signalingConnectionFailure << "voice_server_no_answer" << true;
        QTest::newRow("unreachable") << int(F::unreachable) << R::signalingConnectionFailure
                                     << "voice_server_unreachable" << false;
        QTest::newRow("session ended") << int(F::ended) << R::signalingConnectionFailure << QString() << false;
        QTest::newRow("refused") << int(F::refused) << R::signalingConnectionFailure << QString() << false;
        QTest::newRow("connection failed") << int(F::media) << R::mediaConnectionFailure << QString() << false;
    }
    void aFailedRoomsReasonAndLine()
    {
        QFETCH(int, failure);
        QFETCH(DisconnectReason, reason);
        QFETCH(QString, line);
        QFETCH(bool, spent);
        const auto f = media::room::RoomFailure(failure);
        QCOMPARE(int(lostRoomReason(f)), int(reason));
        QCOMPARE(int(disconnectEffect(lostRoomReason(f), true)), int(DisconnectEffect::rejoin));
        // A missing key and an empty line count as the same here, so the rows with QString() mean
        // that the failure names no line of its own.
        QCOMPARE(joinFailureKey(f).value_or(QString()), line);
        QCOMPARE(joinTimeSpent(f), spent);
    }

    void waitsOfRejoinsAndRetries()
    {
        QList<qint64> rejoin;
        // Rounds count from 0 and the wait doubles: round 4 gives 16, round 5 would give 32 and is
        // held at 30. The retry waits below count their attempts from 1 instead.
        for (int round = 0; round < 8; ++round)
            rejoin << rejoinDelay(round).count();
        QCOMPARE(rejoin, (QList<qint64>{1, 2, 4, 8, 16, 30, 30, 30}));
        QCOMPARE(joinRetryDelay(1), 1s);
        QCOMPARE(joinRetryDelay(2), 2s);
        QCOMPARE(micRepublishRetryDelay(1), 1s);
        QCOMPARE(micRepublishRetryDelay(2), 2s);
    }

    void republishFailures_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("settled");
        QTest::addColumn<int>("attempt");
        QTest::addColumn<MicRepublishFailure>("failure");
        using F = MicRepublishFailure;
        QTest::newRow("reset, settled, first") << QStringLiteral("x: peerConnection is null") << true << 1 << F::retry;
        // The same kind of error as the row above, but the third attempt is the last. The
        // transceiver row shows that the second is still retried.
        QTest::newRow("reset, settled, third")
            << QStringLiteral("Publisher connection reset") << true << 3 << F::giveUp;
        // An unsettled connection is waited for rather than retried at once, although attempt 2
        // would still be allowed.
        QTest::newRow("reset, not settled") << QStringLiteral("publisher is closed") << false << 2 << F::waitForSettle;
        QTest::newRow("transceiver") << QStringLiteral("can't addTransceiver") << true << 2 << F::retry;
        QTest::newRow("not found") << QStringLiteral("peerConnection not found") << true << 1 << F::retry;
        // Not a publisher reset, so it is given up at the first attempt: trying again would not
        // help.
        QTest::newRow("another error") << QStringLiteral("permission denied") << true << 1 << F::giveUp;
    }
    void republishFailures()
    {
        QFETCH(QString, error);
        QFETCH(bool, settled);
        QFETCH(int, attempt);
        QFETCH(MicRepublishFailure, failure);
        // Tests the two rules as a chain: the text is first sorted into reset or not, then that
        // answer, the settled state and the attempt decide.
        QCOMPARE(int(micRepublishFailure(isPublisherResetError(error), settled, attempt)), int(failure));
    }
};

// The class with Q_OBJECT lives in a .cpp, so the .moc include after it is needed to bring in its
// meta-object code; without it the test does not link.
VEBRIN_TEST(TestVoiceRules)
#include "voice_rules_test.moc"
