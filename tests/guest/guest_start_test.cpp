// Guest starts against the scripted peer: the waits of a rate-limit refusal and their texts,
// banned networks, malformed answers, and a start that stays ok when the avatar fails.
#include <QtTest>

#include "await.h"
#include "core/api/api_errors.h"
#include "core/api/token_manager.h"
#include "core/auth/guest_auth.h"
#include "core/l10n/translations.h"
#include "core/utils/links/pending_join.h"
#include "peer_session.h"
#include "test_context.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using testpeer::Reply;
using testsupport::await;

// Each test programs the scripted peer with a reply, runs the guest code to its end and then looks
// at three things: the returned GuestStart, the tokens now stored, and the text that
// auth::guestStartFailureMessage makes of the result. Qt Test calls init and cleanup around each
// data row, so a row begins with its own peer session and has to set up its own routes.
class TestGuestStart : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    QByteArray tokens(bool guest = true)
    {
        // The client takes the user id and the guest flag from the claims of this token:
        // okOnceStored reads "g1" back through currentUserId(), and dropClaim steers its outcome
        // with the flag alone.
        return json::dump(Json{{"access_token", testsupport::makeJwt({{"sub", "g1"}, {"guest", guest}})},
                               {"refresh_token", "r1"}});
    }

private Q_SLOTS:
    void init() { QVERIFY(startPeerSession()); }
    void cleanup() { stopPeerSession(); }

    void waits_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("seconds"); // -1: no wait
        QTest::addColumn<int>("minutes");
        QTest::newRow("30 s") << 429 << QByteArray(R"({"retry_after_seconds":30})") << qint64(30) << 1;
        // Both steps round up, so the user is not told to come back too early: 90.2 s is kept as
        // 91 s, and 91 s is shown as 2 minutes.
        QTest::newRow("90.2 s") << 429 << QByteArray(R"({"retry_after_seconds":90.2})") << qint64(91) << 2;
        // Without a usable number the wait falls back to 360 s, shown as 6 minutes. The next three
        // rows, a number in quotes, a zero and a negative, must end in the same fallback.
        QTest::newRow("none") << 429 << QByteArray() << qint64(360) << 6;
        QTest::newRow("text") << 429 << QByteArray(R"({"retry_after_seconds":"30"})") << qint64(360) << 6;
        QTest::newRow("zero") << 429 << QByteArray(R"({"retry_after_seconds":0})") << qint64(360) << 6;
        QTest::newRow("negative") << 429 << QByteArray(R"({"retry_after_seconds":-5})") << qint64(360) << 6;
        // Only the displayed minutes are capped. 200000 s would be 3334 minutes, but the text says
        // 1440, one day, while the result keeps the full 200000 s.
        QTest::newRow("200,000 s") << 429 << QByteArray(R"({"retry_after_seconds":200000})") << qint64(200000) << 1440;
        // The same body as in the first row, but the status is not 429, so the number in it must
        // be ignored.
        QTest::newRow("not 429") << 503 << QByteArray(R"({"retry_after_seconds":30})") << qint64(-1) << 0;
    }
    void waits()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, seconds);
        QFETCH(int, minutes);
        peer->route("POST", QStringLiteral("/auth/guest"), Reply::json(status, body));
        const GuestStart start = await(guest::continueAsGuest(fx->app(), QStringLiteral("auth_screen")));
        QVERIFY(!start.ok);
        QVERIFY(!testsupport::app().tokens().isAuthenticated());
        // Rows without a wait have to leave here, because the checks below dereference
        // start.retryAfter.
        if (seconds < 0) {
            QCOMPARE(start, guest::failedStart());
            QCOMPARE(auth::guestStartFailureMessage(start), i18n::tr(QStringLiteral("join_something_wrong")));
            return;
        }
        QCOMPARE(start, guest::rateLimitedStart(std::chrono::seconds(seconds)));
        QCOMPARE(auth::guestWaitMinutes(*start.retryAfter), minutes);
        const QString text = auth::guestStartFailureMessage(start);
        // The space after "1 minute" matters: "1 minutes" would not match, so the singular form is
        // really checked.
        QVERIFY2(text.contains(minutes == 1 ? QStringLiteral("1 minute ") : QString::number(minutes) + " minutes"),
                 qPrintable(text));
    }

    void refusals_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("textKey");
        QTest::addColumn<bool>("banned");
        // This row and the next share status 403. The code in the body decides whether the start
        // counts as banned and which text is shown.
        QTest::newRow("IP_BANNED") << Reply::json(403, R"({"code":"IP_BANNED"})") << "login_network_blocked" << true;
        QTest::newRow("other 403") << Reply::json(403, R"({"code":"FORBIDDEN"})") << "join_something_wrong" << false;
        // A success status is not enough: with an access token but no refresh token the start
        // fails, and nothing may be stored.
        QTest::newRow("no refresh token") << Reply::json(201, R"({"access_token":"a"})") << "join_something_wrong"
                                          << false;
        QTest::newRow("transport") << Reply::drop() << "join_something_wrong" << false;
    }
    void refusals()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, textKey);
        QFETCH(bool, banned);
        peer->route("POST", QStringLiteral("/auth/guest"), reply);
        const GuestStart start = await(guest::continueAsGuest(fx->app(), QStringLiteral("join_link")));
        QCOMPARE(start.banned, banned);
        // None of these refusals carries a wait, so retryAfter has to stay empty, for a ban too.
        QVERIFY(!start.ok && !start.retryAfter);
        QCOMPARE(auth::guestStartFailureMessage(start), i18n::tr(textKey));
        QVERIFY(!testsupport::app().tokens().isAuthenticated());
    }

    // Stored tokens make the start ok: a failing avatar upload is only logged. The body carries
    // the terms and a pending referral code, which stays pending.
    void okOnceStored()
    {
        // Set before the start so that the request can pick it up. The last check of this test
        // finds it still there, since sending the code does not use it up.
        fx->app().pendingReferral().set(QStringLiteral("FRIEND1"));
        peer->route("POST", QStringLiteral("/auth/guest"), Reply::json(201, tokens()));
        peer->route("POST", QStringLiteral("/uploads/image"), Reply::json(500, R"({"code":"INTERNAL"})"));
        const GuestStart start = await(guest::continueAsGuest(fx->app(), QStringLiteral("auth_screen")));
        QCOMPARE(start, guest::succeeded());
        QVERIFY(testsupport::app().tokens().isGuest());
        QCOMPARE(testsupport::app().tokens().currentUserId(), QStringLiteral("g1"));
        const Json sent = *json::parse(peer->requests("POST", QStringLiteral("/auth/guest")).first().body);
        // The whole object is compared, so an additional field in the body fails the test as well.
        QCOMPARE(sent, (Json{{"terms_accepted", true}, {"referral_code", "FRIEND1"}}));
        // Read without waiting: the one upload must have reached the peer by the time
        // continueAsGuest finishes, and the 500 must not have led to a second try by then.
        QCOMPARE(peer->requests("POST", QStringLiteral("/uploads/image")).size(), 1);
        QCOMPARE(fx->app().pendingReferral().code(), QStringLiteral("FRIEND1"));
    }

    // The claim drop: one refresh, then a second after the 2 s pause on the timer source.
    void dropClaim_data()
    {
        QTest::addColumn<bool>("firstGuest");
        QTest::addColumn<bool>("secondGuest");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("first refresh") << false << false << 1 << true;
        QTest::newRow("second refresh") << true << false << 2 << true;
        QTest::newRow("stale") << true << true << 2 << false;
    }
    void dropClaim()
    {
        QFETCH(bool, firstGuest);
        QFETCH(bool, secondGuest);
        QFETCH(int, refreshes);
        QFETCH(bool, dropped);
        // Created before the task starts, so that the pause between the two refreshes lands on
        // timers the test fires by hand and no real 2 s pass.
        testsupport::ManualTimers timers;
        await(testsupport::app().tokens().setTokens(testsupport::makeJwt({{"sub", "g1"}, {"guest", true}}), "r0"));
        // The two replies are handed out in order, one per refresh. In the "first refresh" row the
        // second one is left over.
        peer->routeOnce("POST", QStringLiteral("/auth/refresh"), Reply::json(200, tokens(firstGuest)));
        peer->routeOnce("POST", QStringLiteral("/auth/refresh"), Reply::json(200, tokens(secondGuest)));
        auto task = guest::dropGuestClaim(fx->app());
        std::optional<bool> result;
        // A captureless lambda: its parameters live in the coroutine's frame, past this statement.
        auto done = [](QCoro::Task<bool> t, std::optional<bool> *into) -> QCoro::Task<> {
            *into = co_await std::move(t);
        }(std::move(task), &result);
        // The task reaches one of two points: it is done after the first refresh, or it has
        // started the pause. Waiting for the result alone would time out in the second case, as
        // nothing fires the timer before fireNext().
        QTRY_VERIFY(result || timers.activeCount() > 0);
        if (!result) {
            QCOMPARE(timers.started().back(), std::chrono::milliseconds(2000));
            timers.fireNext();
            QTRY_VERIFY(result.has_value());
        }
        QCOMPARE(*result, dropped);
        // The "stale" row ends with false after two refreshes: a token that still has the claim
        // then is not refreshed a third time.
        QCOMPARE(peer->requests("POST", QStringLiteral("/auth/refresh")).size(), refreshes);
    }
};

VEBRIN_TEST(TestGuestStart)
#include "guest_start_test.moc"
