// The profile cache against a scripted server: batching, remembered misses, the batch pause,
// single requests eight at a time, stale fallbacks and presence updates; and the account
// operations' outcomes.
#include <QtTest>

#include <algorithm>

#include "await.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/base/json.h"
#include "core/services/app_mode.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/services/env.h"
#include "core/services/profile_service.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {
// Body of one profile as the peer serves it. The username is derived from the id, so "me" gives
// "name-me", which the own-profile test compares against. Status and bio are parameters because
// the update test changes one of them at a time.
QByteArray profileJson(const QString &id, const QString &status = QStringLiteral("online"),
                       const QString &bio = QString())
{
    return json::dump(Json{{"id", id}, {"username", "name-" + id.toStdString()}, {"status", status}, {"bio", bio}});
}

// Builds each entry through profileJson and parses it back, so a batch answer and a single answer
// for the same id carry the same fields. Ids left out of the list are simply absent from
// "profiles"; that is how a test makes the server omit one.
QByteArray batchJson(const QStringList &ids)
{
    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(*json::parse(profileJson(id)));
    return json::dump(Json{{"profiles", list}});
}

// The ids a batch request asked for, in the order sent and with any repeats kept, so one
// comparison checks order, filtering and duplicates together. A body that does not parse gives an
// empty list, which then fails the caller's comparison.
QStringList sentIds(const testpeer::Request &r)
{
    QStringList ids;
    const auto body = json::parse(r.body);
    if (body)
        for (const Json &id : (*body)["user_ids"])
            ids << *json::text(id);
    return ids;
}
} // namespace

// Qt Test runs the private slots one by one, with init and cleanup around each test and each data
// row. A test first sets the peer's routes, then calls the service and counts what reached the
// peer. The app's clock stands still unless a test calls advance, while network delays and
// timeouts run in real time.
class TestProfileService : public QObject, private testsupport::PeerSession
{
    Q_OBJECT
    qint64 now = 1700000000000LL;

    // Looked up at each call and not kept, because changing the signed-in user can change the
    // session. A test that needs the earlier service must take its address before the change.
    ProfileService &profiles() { return fx->session().profiles(); }
    // Moves just the clock the app reads. Nothing is waited for, so minutes of cache age cost no
    // test time, but real timers and the peer's delayed replies are not sped up.
    void advance(std::chrono::milliseconds by) { now += by.count(); }

private Q_SLOTS:
    void init()
    {
        // A failed check here ends init, and Qt Test then does not run the test itself.
        QVERIFY(startPeerSession());
        // The test object lives through all tests, so advances made by the previous one would
        // otherwise still be in the clock.
        now = 1700000000000LL;
        // The lambda reads the member at each call; later advances therefore take effect without
        // setting the clock again.
        fx->app().setClock([this] { return now; });
        // The subject "me" makes the signed-in user the one whose profile the tests serve at
        // /profiles/me. The lifetime of thirty years is far longer than any advance below, so the
        // tests do not depend on a token running out.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600 * 24 * 365 * 30, Json{{"sub", "me"}}),
                                     QStringLiteral("refresh")));
    }
    // Qt Test calls this after a failed test too, so the peer does not outlive its test.
    void cleanup()
    {
        stopPeerSession();
    }

    // Three of the five entries are u1, which must be sent once. The other two must neither reach
    // the server nor show up in the result.
    void batchSendsEachValidIdOnce()
    {
        peer->route("POST", "/profiles/batch", Reply::json(200, batchJson({QStringLiteral("u1")})));
        const auto result = await(profiles().getProfiles({QStringLiteral("u1"), QStringLiteral("u1"),
                                                          QStringLiteral("00000000-0000-0000-0000-000000000000"),
                                                          QStringLiteral("u1"), QString()}));
        QCOMPARE(peer->count("POST", "/profiles/batch"), 1);
        QCOMPARE(sentIds(peer->requests("POST", "/profiles/batch").first()), QStringList{QStringLiteral("u1")});
        QCOMPARE(result.keys(), QList<QString>{QStringLiteral("u1")});
    }

    // An id the batch omits is a miss for 120 s: not asked for again, neither by a batch nor singly.
    void anOmittedIdIsNotAskedForAgainWithin120s()
    {
        peer->route("POST", "/profiles/batch", Reply::json(200, batchJson({QStringLiteral("u1")})));
        // The server would have u2 if asked singly. A stray single request would thus be seen
        // twice: in the request count and as a profile where none is expected.
        peer->route("GET", "/profiles/u2", Reply::json(200, profileJson(QStringLiteral("u2"))));
        const QStringList ids{QStringLiteral("u1"), QStringLiteral("u2")};
        QCOMPARE(await(profiles().getProfiles(ids)).size(), 1);

        // After 25 s u1 is still fresh as well, so the second call needs no request at all and the
        // batch count stays at 1.
        advance(std::chrono::seconds(25));
        QCOMPARE(await(profiles().getProfiles(ids)).size(), 1);
        QVERIFY(!await(profiles().getProfile(QStringLiteral("u2"))));
        QCOMPARE(peer->count("POST", "/profiles/batch"), 1);
        QCOMPARE(peer->count("GET", "/profiles/u2"), 0);
        // hasFresh means that the cache can answer, and a remembered miss is such an answer. It
        // does not mean that a profile exists.
        QVERIFY(profiles().hasFresh(QStringLiteral("u2")));

        advance(std::chrono::seconds(96)); // 121 s after the miss
        QVERIFY(!profiles().hasFresh(QStringLiteral("u2")));
        await(profiles().getProfiles(ids));
        QCOMPARE(peer->count("POST", "/profiles/batch"), 2);
        // Both ids are sent again, since u1 has expired too by now; the order is that of the
        // caller's list.
        QCOMPARE(sentIds(peer->requests("POST", "/profiles/batch").last()),
                 (QStringList{QStringLiteral("u1"), QStringLiteral("u2")}));
    }

    // Both 404 and 405 are taken to mean that the endpoint is not there, which is worth a pause. A
    // 500 or a lost connection says nothing of the kind, so the batch stays in use.
    void aFailedBatchFallsBackToSingleRequests_data()
    {
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::addColumn<bool>("pauses");
        QTest::newRow("405 pauses the batch endpoint") << 405 << true;
        QTest::newRow("404 pauses the batch endpoint") << 404 << true;
        QTest::newRow("500 does not pause") << 500 << false;
        QTest::newRow("a transport failure does not pause") << 0 << false;
    }
    // Each row goes through three stages: the failure itself, a call 599 s later and a call 601 s
    // later. Whatever the failure, the caller still gets all profiles through single requests.
    void aFailedBatchFallsBackToSingleRequests()
    {
        QFETCH(int, status);
        QFETCH(bool, pauses);
        peer->route("POST", "/profiles/batch", status ? Reply::json(status, R"({"error":"no batch"})") : Reply::drop());
        // u3 is routed here but first asked for in the second stage, where the cache cannot hold
        // it yet.
        for (const char *id : {"u1", "u2", "u3"})
            peer->route("GET", QStringLiteral("/profiles/") + QLatin1String(id),
                        Reply::json(200, profileJson(QLatin1String(id))));
        const QStringList ids{QStringLiteral("u1"), QStringLiteral("u2")};
        QCOMPARE(await(profiles().getProfiles(ids)).size(), 2);
        QVERIFY(peer->count("POST", "/profiles/batch") >= 1);
        QCOMPARE(peer->count("GET", "/profiles/u1"), 1);
        QCOMPARE(peer->count("GET", "/profiles/u2"), 1);
        // The pause end is set in the two pausing rows and must be empty in the others.
        QCOMPARE(profiles().batchPausedUntilMs().has_value(), pauses);

        // Within the pause a new id goes straight to a single request; after it, the batch is
        // tried again. (A dropped connection is retried once by the client, so counts are compared.)
        int batches = peer->count("POST", "/profiles/batch");
        // One second short of 600 s, so a pause begun by the first call must still hold.
        advance(std::chrono::seconds(599));
        QCOMPARE(await(profiles().getProfiles({QStringLiteral("u3")})).size(), 1);
        // In the pausing rows the count must stay equal. In the others it must grow, which shows
        // that the batch was tried again at once.
        QCOMPARE(peer->count("POST", "/profiles/batch") > batches, !pauses);
        batches = peer->count("POST", "/profiles/batch");
        // 599 + 2 = 601 s after the failure, so the pause is over.
        advance(std::chrono::seconds(2));
        // u3 was loaded two seconds ago and would be answered from the cache, so without this no
        // batch would be tried and the last check would fail.
        profiles().invalidateAll();
        QCOMPARE(await(profiles().getProfiles({QStringLiteral("u3")})).size(), 1);
        QVERIFY(peer->count("POST", "/profiles/batch") > batches);
    }

    // Without the batch endpoint, 20 ids go out as single requests in groups of eight: the requests
    // of a group run side by side, and a group starts only when the previous one has been answered.
    void singleRequestsGoEightAtATime()
    {
        constexpr int kDelayMs = 300;
        // The 405 sends the whole list down the path of single requests.
        peer->route("POST", "/profiles/batch", Reply::json(405, "{}"));
        QHash<QString, qint64> arrivals;
        // Real time, not the test's clock, because the peer's delays are real.
        QElapsedTimer clock;
        clock.start();
        QStringList ids;
        for (int i = 0; i < 20; ++i) {
            const QString id = QStringLiteral("p%1").arg(i);
            ids << id;
            // The handler notes the arrival before the reply is held back for 300 ms. It refers to
            // locals of this test, which is why all requests must be answered before the test
            // returns.
            peer->routeHandler("GET", QStringLiteral("/profiles/") + id,
                               [&arrivals, &clock, id](const testpeer::Request &) {
                                   arrivals.insert(id, clock.elapsed());
                                   return Reply::json(200, profileJson(id)).delay(kDelayMs);
                               });
        }
        const auto result = await(profiles().getProfiles(ids));
        QCOMPARE(result.size(), 20);
        // Arrivals are keyed by id, so 20 entries show that each id was asked for.
        QCOMPARE(arrivals.size(), 20);
        // Sorted, so that first() is the earliest arrival and last() the latest, in whatever order
        // the requests of a group came in.
        const auto group = [&](int from, int to) {
            QList<qint64> times;
            for (int i = from; i < to; ++i)
                times << arrivals.value(ids.at(i));
            std::sort(times.begin(), times.end());
            return times;
        };
        // 20 ids give groups of 8, 8 and 4; the last one is not filled up.
        const QList<QList<qint64>> groups{group(0, 8), group(8, 16), group(16, 20)};
        // The spread allowed within a group is 2 * 300 - 50 = 550 ms. Two rounds of connections
        // lie about 300 ms apart and pass, while eight requests in a row would spread over at
        // least 7 * 300 = 2100 ms.
        for (int g = 0; g < groups.size(); ++g) {
            // Side by side: far less than one delay per request (the HTTP client itself holds at
            // most six connections per host, so a group of eight takes two rounds).
            QVERIFY2(groups[g].last() - groups[g].first() < 2 * kDelayMs - 50, qPrintable(QString::number(g)));
            // The last reply of a group is held for 300 ms, so the next group cannot start sooner
            // than that. 50 ms are allowed for timing: with a last arrival at 310 ms, the next
            // group may not begin before 560 ms.
            if (g > 0) // the previous group's last request had been answered
                QVERIFY2(groups[g].first() >= groups[g - 1].last() + kDelayMs - 50, qPrintable(QString::number(g)));
        }
    }

    // An expired profile is still the answer when its refetch fails, singly and in a batch.
    void anExpiredProfileFillsInWhenTheRefetchFails()
    {
        // Answers one time only; the refetches below meet the failing routes set later.
        peer->routeOnce("GET", "/profiles/u1", Reply::json(200, profileJson(QStringLiteral("u1"))));
        QVERIFY(await(profiles().getProfile(QStringLiteral("u1"))));
        // Past the lifetime of a loaded profile, which is much shorter than the 120 s of a miss.
        advance(std::chrono::seconds(31));
        QVERIFY(!profiles().hasFresh(QStringLiteral("u1")));

        peer->route("GET", "/profiles/u1", Reply::drop());
        peer->route("POST", "/profiles/batch", Reply::drop());
        const auto single = await(profiles().getProfile(QStringLiteral("u1")));
        QVERIFY(single && single->id() == QStringLiteral("u1"));
        // Here the batch drops and so does the single request after it; the expired entry is what
        // is left to answer with.
        const auto many = await(profiles().getProfiles({QStringLiteral("u1")}));
        QCOMPARE(many.keys(), QList<QString>{QStringLiteral("u1")});

        // A 404 on refetch returns the expired profile and writes no miss over it.
        peer->route("GET", "/profiles/u1", Reply::json(404, R"({"error":"gone"})"));
        QVERIFY(await(profiles().getProfile(QStringLiteral("u1"))));
        // A miss written over the profile would make hasFresh true, as it does for u9 below.
        // Staying false also means that the next call asks the server again.
        QVERIFY(!profiles().hasFresh(QStringLiteral("u1")));
        // With nothing cached a 404 is remembered.
        peer->route("GET", "/profiles/u9", Reply::json(404, R"({"error":"gone"})"));
        QVERIFY(!await(profiles().getProfile(QStringLiteral("u9"))));
        QVERIFY(profiles().hasFresh(QStringLiteral("u9")));
    }

    // Three loads of the same user: the first one, one that differs in the bio and one that
    // differs in the status. Listeners must hear of the first and the third.
    void onlyVisibleChangesArePublished()
    {
        QObject owner;
        QStringList heard;
        profiles().updates().listen(&owner,
                                    [&heard](const User &u) { heard << u.id() + QLatin1Char(':') + u.status(); });
        // The one-time answers are used up in the order they are added, one for each getProfile
        // below.
        peer->routeOnce("GET", "/profiles/u1", Reply::json(200, profileJson(QStringLiteral("u1"))));
        peer->routeOnce(
            "GET", "/profiles/u1",
            Reply::json(200, profileJson(QStringLiteral("u1"), QStringLiteral("online"), QStringLiteral("new bio"))));
        peer->routeOnce("GET", "/profiles/u1",
                        Reply::json(200, profileJson(QStringLiteral("u1"), QStringLiteral("away"))));
        await(profiles().getProfile(QStringLiteral("u1")));
        // Without the advance the cache would answer and the next reply would never be fetched.
        advance(std::chrono::seconds(31));
        await(profiles().getProfile(QStringLiteral("u1")));
        advance(std::chrono::seconds(31));
        await(profiles().getProfile(QStringLiteral("u1")));
        // Waits, because an update may be delivered after the load has finished. Had the bio
        // change been published, the list would hold "u1:online" twice and never match.
        QTRY_COMPARE(heard, (QStringList{QStringLiteral("u1:online"), QStringLiteral("u1:away")}));
    }

    void theOwnProfileIsHiddenFromAnotherUser()
    {
        peer->route("GET", "/profiles/me", Reply::json(200, profileJson(QStringLiteral("me"))));
        // Needed because loading the own profile also starts a sync of the accent colour, which is
        // sent as a PATCH.
        peer->route("PATCH", "/profiles/me", Reply::json(200, profileJson(QStringLiteral("me"))));
        QVERIFY(await(profiles().getMyProfile()));
        QCOMPARE(profiles().cachedMyName(), std::optional<QString>(QStringLiteral("name-me")));
        // A plain pointer, valid as long as the old session lives. The QPointer next to it becomes
        // null when that session is destroyed, so it must be checked before the pointer is used.
        ProfileService *previous = &profiles();
        QPointer<SessionContext> previousSession = &fx->session();
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600 * 24 * 365 * 30, Json{{"sub", "other"}}),
                                     QStringLiteral("refresh-2")));
        QVERIFY(previousSession); // not yet freed, and still it shows nothing of the other user
        QVERIFY(!previous->cachedMe());
        // The old service still holds the profile. That cachedMe is empty therefore comes from a
        // check of the signed-in user, not from the data having been cleared.
        QVERIFY(previous->myProfile());
        QVERIFY(!profiles().cachedMe());
    }

    // Each load that takes profiles in hands what they wear to this session's store.
    void loadedProfilesReachTheSessionsCosmetics_data()
    {
        QTest::addColumn<QString>("load");
        QTest::newRow("batch") << "batch";
        QTest::newRow("single request") << "single";
        QTest::newRow("own profile") << "me";
        QTest::newRow("search") << "search";
    }
    // All rows serve the same profile, and the checks at the end are the same, so the rows differ
    // only in the load that brings the profile in.
    void loadedProfilesReachTheSessionsCosmetics()
    {
        QFETCH(QString, load);
        const QString id = load == u"me" ? QStringLiteral("me") : QStringLiteral("u1");
        const Json profile{{"id", id.toStdString()},    {"username", "ann"}, {"worn_weapon_id", "axe"},
                           {"accent_color", "#112233"}, {"clan_tag", "ABC"}, {"avatar_url", "cdn.test/a.png"}};
        // Outside the batch row the endpoint answers 405, which makes getProfiles in the "single"
        // row take the single request.
        peer->route("POST", "/profiles/batch",
                    load == u"batch" ? Reply::json(200, json::dump(Json{{"profiles", Json::array({profile})}}))
                                     : Reply::json(405, "{}"));
        peer->route("GET", QStringLiteral("/profiles/") + id, Reply::json(200, json::dump(profile)));
        // The search reads its list from "data", where the batch reads "profiles".
        peer->route("GET", "/profiles", Reply::json(200, json::dump(Json{{"data", Json::array({profile})}})));
        WornCosmetics &worn = fx->session().cosmetics();
        // Nothing is known of the user beforehand, so what is found below came with the load.
        QVERIFY(!worn.weaponOf(id));
        if (load == u"me")
            QVERIFY(await(profiles().getMyProfile()));
        else if (load == u"search")
            QCOMPARE(await(profiles().searchByUsername(QStringLiteral("ann"))).size(), 1);
        else
            QVERIFY(await(profiles().getProfiles({id})).contains(id));
        QCOMPARE(worn.weaponOf(id), std::optional<QString>(QStringLiteral("axe")));
        QVERIFY(worn.storedHatTint(id));
        // The empty ClanTag makes a missing clan fail as a plain mismatch with "ABC".
        QCOMPARE(worn.clanOf(id).value_or(ClanTag{}).tag, QStringLiteral("ABC"));
        // The reverse lookup, from a picture's address to the user who wears it.
        QCOMPARE(worn.avatarOwnerOf(QStringLiteral("cdn.test/a.png")), std::optional<QString>(id));
    }

    void oneAccentValueIsSentOnceAtATime()
    {
        peer->route("GET", "/profiles/me", Reply::json(200, profileJson(QStringLiteral("me"))));
        // The delay keeps the first PATCH unanswered long enough for the second call to overlap
        // with it.
        peer->route("PATCH", "/profiles/me", Reply::json(200, profileJson(QStringLiteral("me"))).delay(200));
        QVERIFY(await(profiles().getMyProfile()));
        // getMyProfile itself starts one sync of the palette's accent: counted before the count
        // below starts, and another value than the one below, so its answer may come at any time.
        QVERIFY(peer->waitForRequests("PATCH", "/profiles/me", 1));
        peer->clearRequests();

        const QColor primary(0x12, 0x34, 0x56);
        const QColor secondary(0xAB, 0xCD, 0xEF);
        // Both calls are made before either is awaited. Awaiting the first before making the
        // second would not test the overlap.
        auto first = profiles().syncAccentColor(primary, secondary);
        auto second = profiles().syncAccentColor(primary, secondary);
        await(std::move(second));
        await(std::move(first));
        QCOMPARE(peer->count("PATCH", "/profiles/me"), 1);
        const auto body = json::parse(peer->requests("PATCH", "/profiles/me").first().body);
        // Colours are sent as lowercase #rrggbb: 0xAB, 0xCD, 0xEF becomes "#abcdef".
        QCOMPARE(json::text((*body)["accent_color"]), std::optional<QString>(QStringLiteral("#123456")));
        QCOMPARE(json::text((*body)["accent_secondary"]), std::optional<QString>(QStringLiteral("#abcdef")));
    }

    // A 404 has two meanings that the code tells apart: with USERNAME_RESERVED the name is
    // refused, without a code the server does not know the operation. A 409 means taken even when
    // no code comes with it.
    void usernameChangeFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<UsernameChangeError>("expected");
        QTest::newRow("409 without code") << 409 << QString() << UsernameChangeError::taken;
        QTest::newRow("404 reserved") << 404 << QStringLiteral("USERNAME_RESERVED") << UsernameChangeError::reserved;
        QTest::newRow("404 without code") << 404 << QString() << UsernameChangeError::unsupported;
        QTest::newRow("cooldown") << 429 << QStringLiteral("USERNAME_COOLDOWN") << UsernameChangeError::cooldown;
        QTest::newRow("500") << 500 << QString() << UsernameChangeError::failed;
        QTest::newRow("transport") << 0 << QString() << UsernameChangeError::failed;
    }
    void usernameChangeFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(UsernameChangeError, expected);
        Json body{{"error", "refused"}};
        // Rows without a code leave the key out entirely instead of sending an empty text.
        if (!code.isEmpty())
            body["code"] = code;
        peer->route("PATCH", "/profiles/me/username", status ? Reply::json(status, json::dump(body)) : Reply::drop());
        try {
            await(profiles().changeUsername(QStringLiteral("newname")));
            // Reached when changeUsername returns normally; success must not pass for a handled
            // failure.
            QFAIL("the change did not fail");
        } catch (const UsernameChangeException &e) {
            // Compared as text, so a mismatch prints the names of the outcomes.
            QCOMPARE(toString(e.error), toString(expected));
        }
    }

    // A 404 counts as already gone, since there is no account left to delete. The code for an
    // owned server goes before the meaning of the status, so the same 404 with that code gives
    // ownsHostedServer.
    void accountDeletionOutcomes_data()
    {
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<DeleteAccountResult>("expected");
        QTest::newRow("deleted") << 200 << QByteArray("{}") << DeleteAccountResult::deleted;
        QTest::newRow("already") << 200 << QByteArray(R"({"already":true})") << DeleteAccountResult::alreadyGone;
        QTest::newRow("404") << 404 << QByteArray(R"({"error":"x"})") << DeleteAccountResult::alreadyGone;
        QTest::newRow("401") << 401 << QByteArray(R"({"error":"x"})") << DeleteAccountResult::unauthorized;
        QTest::newRow("owns a hosted server, 409") << 409 << QByteArray(R"({"error":"x","code":"OWNS_HOSTED_SERVER"})")
                                                   << DeleteAccountResult::ownsHostedServer;
        // The owned server is what the user must hear of, whatever the status says.
        QTest::newRow("owns a hosted server, 404") << 404 << QByteArray(R"({"error":"x","code":"OWNS_HOSTED_SERVER"})")
                                                   << DeleteAccountResult::ownsHostedServer;
        QTest::newRow("owns a hosted server, 401") << 401 << QByteArray(R"({"error":"x","code":"OWNS_HOSTED_SERVER"})")
                                                   << DeleteAccountResult::ownsHostedServer;
        QTest::newRow("500") << 500 << QByteArray(R"({"error":"x"})") << DeleteAccountResult::serverError;
        // The connection may have dropped after the server did the deletion, so the result says
        // neither deleted nor failed.
        QTest::newRow("transport") << 0 << QByteArray() << DeleteAccountResult::unconfirmed;
    }
    void accountDeletionOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(DeleteAccountResult, expected);
        peer->route("DELETE", "/profiles/me", status ? Reply::json(status, body) : Reply::drop());
        QCOMPARE(toString(await(profiles().deleteMyAccount())), toString(expected));
    }

    // Wearing a clan takes one PUT to the core and one to the community server. The same peer
    // plays both here, and the path tells them apart.
    void clanWearFailuresNameTheirStep()
    {
        peer->route("PUT", "/profiles/me/clan", Reply::json(200, "{}"));
        peer->route("PUT", "/members/me/clan", Reply::drop());
        const auto community = await(profiles().wearClanWithReason(QStringLiteral("s1"), peer->baseUrl()));
        QCOMPARE(community.errorKey, std::optional<QString>(QStringLiteral("clan_wear_community_offline")));
        // The core accepted the clan, yet no profile is returned, because the operation as a whole
        // did not succeed.
        QVERIFY(!community.me);

        // The community route still drops as well. That no community key comes back shows that a
        // failed core step decides the result on its own.
        peer->route("PUT", "/profiles/me/clan", Reply::drop());
        const auto core = await(profiles().wearClanWithReason(QStringLiteral("s1"), peer->baseUrl()));
        // Neither a key nor a profile: a failure without a specific reason to show. Callers must
        // not read a missing key as success.
        QVERIFY(!core.errorKey && !core.me);

        peer->route("PUT", "/profiles/me/clan", Reply::json(200, "{}"));
        peer->route("PUT", "/members/me/clan", Reply::json(200, "{}"));
        peer->route("GET", "/profiles/me", Reply::json(200, profileJson(QStringLiteral("me"))));
        const auto worn = await(profiles().wearClanWithReason(QStringLiteral("s1"), peer->baseUrl()));
        QVERIFY2(!worn.errorKey, qPrintable(worn.errorKey.value_or(QString())));
        QVERIFY(worn.me && profiles().myProfile());
        // The profile loaded after the change also lands in the general cache under its id, not
        // just in myProfile.
        QVERIFY(profiles().hasFresh(QStringLiteral("me")));
    }

    // An empty key in a row stands for no key at all. The same error can mean different things at
    // the two servers, hence the atCommunity column.
    void clanWearErrorKeys_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("atCommunity");
        QTest::addColumn<QString>("key");
        QTest::newRow("not member") << 400 << QStringLiteral("CLAN_NOT_MEMBER") << true
                                    << QStringLiteral("clan_wear_not_member");
        QTest::newRow("core failed") << 502 << QStringLiteral("CLAN_CORE_FAILED") << true
                                     << QStringLiteral("clan_wear_vebrin_down");
        QTest::newRow("403 at community") << 403 << QString() << true << QStringLiteral("clan_wear_not_member");
        QTest::newRow("404 at community")
            << 404 << QString() << true << QStringLiteral("clan_wear_community_unsupported");
        QTest::newRow("409 at community") << 409 << QString() << true << QStringLiteral("clan_wear_expired");
        QTest::newRow("500 at community") << 500 << QString() << true << QString();
        // The code CLAN_NOT_MEMBER gives another key here than at the community, so the place of
        // the failure weighs more than the code.
        QTest::newRow("403 at core") << 403 << QStringLiteral("CLAN_NOT_MEMBER") << false
                                     << QStringLiteral("clan_wear_not_requestable");
        QTest::newRow("404 at core") << 404 << QString() << false << QString();
    }
    void clanWearErrorKeys()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(bool, atCommunity);
        QFETCH(QString, key);
        // The function takes the error as an exception_ptr, so the mapping is tested directly,
        // without a server.
        const auto error = std::make_exception_ptr(
            ApiException(status, QStringLiteral("x"), code.isEmpty() ? std::nullopt : std::optional<QString>(code)));
        QCOMPARE(clanWearErrorKey(error, atCommunity).value_or(QString()), key);
    }

    // A missing or unusable value falls back to calls allowed and "friends". In the last row the 0
    // is a number and not a bool, so it gives true rather than false.
    void accountSettingsReadTheirFallbacks_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<bool>("calls");
        QTest::addColumn<QString>("visibility");
        QTest::newRow("neither key") << QByteArray(R"({"id":"me","username":"me"})") << true
                                     << QStringLiteral("friends");
        QTest::newRow("both set")
            << QByteArray(R"({"id":"me","username":"me","calls_enabled":false,"activity_join_visibility":"nobody"})")
            << false << QStringLiteral("nobody");
        QTest::newRow("calls not a bool, empty visibility")
            << QByteArray(R"({"id":"me","username":"me","calls_enabled":0,"activity_join_visibility":""})") << true
            << QStringLiteral("friends");
    }
    void accountSettingsReadTheirFallbacks()
    {
        QFETCH(QByteArray, profile);
        QFETCH(bool, calls);
        QFETCH(QString, visibility);
        peer->route("GET", "/profiles/me", Reply::json(200, profile));
        QCOMPARE(await(profiles().callsEnabled()), calls);
        QCOMPARE(await(profiles().joinVisibility()), visibility);
        // The load variants return the same fallbacks here, because the read itself worked; an
        // absent key is not a failure.
        QCOMPARE(await(profiles().loadCallsEnabled()), std::optional(calls));
        QCOMPARE(await(profiles().loadJoinVisibility()), std::optional(visibility));
    }

    // A read that fails gives the fallbacks, and the load variants tell the failure instead.
    void failedAccountSettingsReadsAreTold_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<bool>("callsReadable");
        QTest::newRow("server down") << 503 << QByteArray(R"({"error":"down"})") << false;
        // A visibility of the wrong type counts as unreadable, unlike a missing or empty one. The
        // calls setting of the same profile is merely absent and stays readable, so one bad field
        // does not spoil the other.
        QTest::newRow("visibility not a text")
            << 200 << QByteArray(R"({"id":"me","username":"me","activity_join_visibility":3})") << true;
    }
    void failedAccountSettingsReadsAreTold()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, profile);
        QFETCH(bool, callsReadable);
        peer->route("GET", "/profiles/me", Reply::json(status, profile));
        // nullopt lets a caller tell "could not be read" from a real "friends", which
        // joinVisibility below does not.
        QCOMPARE(await(profiles().loadJoinVisibility()), std::nullopt);
        QCOMPARE(await(profiles().joinVisibility()), QStringLiteral("friends"));
        QCOMPARE(await(profiles().loadCallsEnabled()).has_value(), callsReadable);
        QVERIFY(await(profiles().callsEnabled()));
    }

    // Each operation must give its own harmless answer at once: reads give their fallbacks,
    // setters false, the search an empty list, the export nothing.
    void offgridRefusesTheCentralAccountOperationsWithoutARequest()
    {
        fx->app().mode().enterOffgrid();
        QVERIFY(await(profiles().searchByUsername(QStringLiteral("x"))).isEmpty());
        QCOMPARE(await(profiles().joinVisibility()), QStringLiteral("friends"));
        QVERIFY(!await(profiles().setJoinVisibility(QStringLiteral("everyone"))));
        QVERIFY(await(profiles().callsEnabled()));
        QVERIFY(!await(profiles().setCallsEnabled(false)));
        QVERIFY(!await(profiles().exportMyData()));
        // A separate outcome from the server errors, as the deletion was never attempted.
        QCOMPARE(toString(await(profiles().deleteMyAccount())), toString(DeleteAccountResult::unsupported));
        const auto clan = await(profiles().wearClanWithReason());
        QVERIFY(!clan.errorKey && !clan.me);
        // Counts requests on all paths since the peer started, so signing in during init must not
        // have sent any either.
        QCOMPARE(peer->requests().size(), 0);
    }
};

VEBRIN_TEST(TestProfileService)
#include "profile_service_test.moc"
