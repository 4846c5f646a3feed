// The server service against a scripted server: joins and their outcomes, look-ups, the server
// list, encoded paths, patch bodies, discovery queries, leaving and deleting, host look-ups.
#include <QtTest>

#include <functional>

#include "await.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/api/community_target.h"
#include "core/api/shared_get_epoch.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/services/community/channel_service.h"
#include "core/services/community/invite_service.h"
#include "core/services/community/member_service.h"
#include "core/services/community/moderation_service.h"
#include "core/services/community/role_service.h"
#include "core/services/community/server_service.h"
#include "core/services/env.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"
#include "time_scale.h"

using testpeer::Reply;
using testsupport::await;

// Lets the enum travel through QVariant, which addColumn and QFETCH need. The macro has to stand
// outside any namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(JoinResult::Kind)

namespace {
// An empty body becomes a null Json. Any other body must be valid JSON, because the parse result
// is dereferenced without a check.
Json bodyOf(const testpeer::Request &r)
{
    return r.body.isEmpty() ? Json() : *json::parse(r.body);
}
// Keeps the order of the list, so comparing the result also checks the order of the servers.
QStringList idsCommunityServers(const QList<Server> &servers)
{
    QStringList out;
    for (const Server &s : servers)
        out << s.id();
    return out;
}
// Gives one "METHOD path" line per request in the order the peer recorded them, so a single
// comparison checks which requests were sent, how many and in what order. The query string is not
// part of a line.
QStringList trail(const testpeer::TestPeer &peer)
{
    QStringList out;
    for (const auto &r : peer.requests())
        out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
    return out;
}
} // namespace

// The tests script routes on the peer, call a service through the accessors and then compare both
// the result and the requests recorded. The same peer answers for the central service and for the
// community server, so only the path tells the two apart: /me/servers/... is the central list,
// /members/... the community side.
class TestServerService : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    SessionContext &session() { return fx->session(); }
    // These accessors go through fx, which init sets up, so they are usable only while a test
    // runs.
    ServerService &servers() { return fx->session().servers(); }
    InviteService &invites() { return fx->session().invites(); }
    MemberService &members() { return fx->session().members(); }
    // Built anew on each call, so it follows the address of the peer belonging to the current row.
    CommunityTarget target() const { return CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1")); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        // The signed-in session matters beyond joining: the subdomain test expects the central
        // look-up to carry an authorization header.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl()));
    }
    void cleanup() { stopPeerSession(); }

    void joinRefusalsMapToOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<JoinResult::Kind>("kind");
        QTest::addColumn<QString>("failureText");
        // A 409 means the membership already exists, so it counts as joined whatever its text
        // says.
        QTest::newRow("already a member") << 409 << "x" << JoinResult::Kind::ok << "";
        // The word is looked for inside the text without regard to case: "Bad INVITE code" is an
        // invalid invite, while "name taken" with the same status is a plain failure that keeps
        // its text.
        QTest::newRow("invite, any case") << 400 << "Bad INVITE code" << JoinResult::Kind::inviteInvalid << "";
        QTest::newRow("other 400") << 400 << "name taken" << JoinResult::Kind::failed << "name taken";
        QTest::newRow("guests") << 403 << "guests_not_allowed" << JoinResult::Kind::guestsNotAllowed << "";
        // The guest refusal is an exact code, so a change of case turns it into a plain failure.
        // The ban below is matched loosely, and "You are BANNED" is recognised.
        QTest::newRow("guests, other case")
            << 403 << "Guests_Not_Allowed" << JoinResult::Kind::failed << "Guests_Not_Allowed";
        QTest::newRow("banned") << 403 << "You are BANNED" << JoinResult::Kind::banned << "";
        QTest::newRow("other 403") << 403 << "nope" << JoinResult::Kind::failed << "nope";
        QTest::newRow("rate limited") << 429 << "slow down" << JoinResult::Kind::rateLimited << "";
        QTest::newRow("server error") << 500 << "boom" << JoinResult::Kind::failed << "boom";
    }
    void joinRefusalsMapToOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(JoinResult::Kind, kind);
        QFETCH(QString, failureText);
        const JoinResult r = joinResultFromApiException(ApiException(status, error));
        QCOMPARE(toString(r.kind), toString(kind));
        // Outcomes with a kind of their own carry no text; only the plain failure passes on the
        // server's words.
        QCOMPARE(r.error.value_or(QString()), failureText);
        // The same refusal from the community server ends a real join the same way.
        peer->route("POST", "/members/join", Reply::json(status, json::dump(Json{{"error", error}})));
        // Needed by the 409 row: its join counts as a success and goes on to add the server to the
        // central list. Without this answer that row would not end as ok.
        peer->route("POST", "/me/servers/s1", Reply::json(201, "{}"));
        const JoinResult joined = await(invites().joinServerWithParams(peer->baseUrl(), QStringLiteral("c"), "s1"));
        QCOMPARE(toString(joined.kind), toString(kind));
    }

    void conflictOnBothSidesIsAJoin()
    {
        peer->route("POST", "/members/join", Reply::json(409, R"({"error":"already a member"})"));
        peer->route("POST", "/me/servers/s1", Reply::json(409, R"({"error":"already in list"})"));
        const JoinResult joined = await(invites().joinServerWithParams(peer->baseUrl(), QStringLiteral("abc"), "s1"));
        QCOMPARE(toString(joined.kind), toString(JoinResult::Kind::ok));
        // The join answer holds only an error, so the id reported must be the one passed in.
        QCOMPARE(joined.serverId.value_or(QString()), QStringLiteral("s1"));
        const JoinResult publicJoin = await(invites().joinPublicServer(peer->baseUrl(), "s1"));
        QCOMPARE(toString(publicJoin.kind), toString(JoinResult::Kind::ok));
        // A public join uses the same endpoint with an empty code, not with the key left out. The
        // last request is taken because the invite join above already sent one.
        QCOMPARE(bodyOf(peer->requests("POST", "/members/join").last()), (Json{{"code", ""}}));
        // The central step failing is a failure, and a repeat completes the join.
        peer->routeOnce("POST", "/me/servers/s1", Reply::json(500, R"({"error":"down"})"));
        // Both calls are identical: routeOnce answers the first with 500, and the standing 409
        // route answers the second. The member step meets 409 both times and does not stop the
        // retry.
        QCOMPARE(toString(await(invites().joinServerWithParams(peer->baseUrl(), "abc", "s1")).kind),
                 toString(JoinResult::Kind::failed));
        QCOMPARE(toString(await(invites().joinServerWithParams(peer->baseUrl(), "abc", "s1")).kind),
                 toString(JoinResult::Kind::ok));
    }

    void inviteJoinMapsTheInviteAndEncodesTheCode()
    {
        // The code "  a b/c \n" is trimmed to "a b/c" and then encoded, the blank as %20 and the
        // slash as %2F, so it stays a single path segment. The server id "s/1" is treated likewise
        // below.
        peer->route(
            "GET", "/invites/a%20b%2Fc",
            Reply::json(200, json::dump(Json{{"server_id", "s/1"}, {"api_url", peer->baseUrl()}, {"name", "Den"}})));
        peer->route("POST", "/members/join", Reply::json(200, "{}"));
        peer->route("POST", "/me/servers/s%2F1", Reply::json(201, "{}"));
        const JoinResult r = await(invites().joinServer(QStringLiteral("  a b/c \n")));
        QCOMPARE(toString(r.kind), toString(JoinResult::Kind::ok));
        QCOMPARE(r.serverId.value_or(QString()), QStringLiteral("s/1"));
        QCOMPARE(r.name.value_or(QString()), QStringLiteral("Den"));
        // In the body the code is trimmed but not percent-encoded; encoding belongs to the path
        // alone.
        QCOMPARE(bodyOf(peer->requests("POST", "/members/join").first()), (Json{{"code", "a b/c"}}));
        QCOMPARE(peer->count("POST", "/me/servers/s%2F1"), 1);

        // An invite without an API address, or one the service does not know, is invalid.
        peer->route("GET", "/invites/noapi", Reply::json(200, R"({"server_id":"s1"})"));
        peer->route("GET", "/invites/gone", Reply::json(404, R"({"error":"not found"})"));
        // Forgets the successful join above, so that the count of zero below speaks only for the
        // two invalid invites.
        peer->clearRequests();
        QCOMPARE(toString(await(invites().joinServer("noapi")).kind), toString(JoinResult::Kind::inviteInvalid));
        QCOMPARE(toString(await(invites().joinServer("gone")).kind), toString(JoinResult::Kind::inviteInvalid));
        QCOMPARE(peer->count("POST", "/members/join"), 0);
    }

    void joinCodesAreTrimmedAndBounded_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("sent");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blanks") << QStringLiteral(" \t ") << false;
        // The bound is 64 characters, counted after trimming.
        QTest::newRow("65 characters") << QString(65, QLatin1Char('x')) << false;
        // Two blanks and 65 characters leave 65 after trimming, still one too many.
        QTest::newRow("65 after blanks") << QStringLiteral("  ") + QString(65, QLatin1Char('x')) << false;
        // 66 characters as typed, but 64 once the blanks are gone, so this code is sent.
        QTest::newRow("64 characters with blanks") << QStringLiteral(" ") + QString(64, QLatin1Char('x')) + " " << true;
    }
    void joinCodesAreTrimmedAndBounded()
    {
        QFETCH(QString, code);
        QFETCH(bool, sent);
        // The 404 makes even the accepted code end as an invalid invite. The outcome is thus the
        // same in every row, and only the number of requests shows whether the code was sent.
        peer->route("GET", "/invites/" + QString(64, QLatin1Char('x')), Reply::json(404, R"({"error":"x"})"));
        QCOMPARE(toString(await(invites().joinServer(code)).kind), toString(JoinResult::Kind::inviteInvalid));
        QCOMPARE(await(invites().fetchInvitePreview(code)).has_value(), false);
        // Two requests for an accepted code, one from the join and one from the preview. Zero for
        // the rest means the check comes before any network use.
        QCOMPARE(peer->requests().size(), sent ? 2 : 0);
    }

    void idsAndCodesInPathsAreEncoded()
    {
        // With raw slashes this id would add a ".." segment, and the path could collapse to
        // /servers/b.
        peer->route("GET", "/servers/a%2F..%2Fb", Reply::json(200, R"({"id":"a/../b"})"));
        // A raw "?" in the id would start the query string, and the "#" in the role id below would
        // start a fragment; either would cut the path short and address something else.
        peer->route("DELETE", "/members/u%3F1", Reply::json(200, "{}"));
        peer->route("PUT", "/members/u%2F1/roles/r%231", Reply::json(200, "{}"));
        peer->route("DELETE", "/channels/c%2F1/overrides/o%2F2", Reply::json(200, "{}"));
        peer->route("GET", "/j/my%2Fslug", Reply::json(200, R"({"server_id":"s1"})"));
        peer->route("POST", "/timeouts/roles/r%2F1", Reply::json(200, R"({"affected":1})"));
        peer->route("PATCH", "/servers/s%2F1", Reply::json(200, R"({"id":"s/1"})"));

        QCOMPARE(await(servers().getServer("a/../b"))->id(), QStringLiteral("a/../b"));
        QVERIFY(await(session().moderation().kickMember(target(), "u?1")));
        QVERIFY(await(session().roles().assignRole(target(), "r#1", "u/1")));
        QVERIFY(await(session().roles().deleteChannelOverride(target(), "c/1", "o/2")));
        QVERIFY(await(invites().fetchSlugPreview("my/slug")).has_value());
        QCOMPARE(await(session().moderation().timeoutGroup(target(), QStringLiteral("r/1"), 60, "x", true)).affected,
                 1);
        QCOMPARE(await(servers().updateSlugStrict("s/1", "new")).id(), QStringLiteral("s/1"));
        // Looks at every path sent, so an id that slipped through unencoded shows up even if its
        // call succeeded.
        for (const QString &line : trail(*peer))
            QVERIFY2(!line.contains(QLatin1String("/../")), qPrintable(line));
    }

    void serverListParsing_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("isNull");
        // A missing or null list is a valid answer with no servers. That must stay distinct from a
        // failed load, which tells the caller nothing about the list.
        QTest::newRow("no servers key") << QByteArray("{}") << QStringList() << false;
        QTest::newRow("null servers") << QByteArray(R"({"servers":null})") << QStringList() << false;
        // The positions are 1 and 0, yet "b" stays first: the list is not sorted by position on
        // loading.
        QTest::newRow("two, in reply order")
            << QByteArray(R"({"servers":[{"server":{"id":"b","owner_id":"o2"},"position":1},)"
                          R"({"server":{"id":"a","owner_id":""},"position":0}]})")
            << QStringList{"b", "a"} << false;
        // One malformed entry fails the whole load instead of being skipped, so a caller does not
        // take a shortened list for the full one.
        QTest::newRow("an entry without a server object")
            << QByteArray(R"({"servers":[{"server":"x"}]})") << QStringList() << true;
        QTest::newRow("servers not a list") << QByteArray(R"({"servers":{"server":{}}})") << QStringList() << true;
        // The empty reply is only a marker; the test turns it into a 500 answer.
        QTest::newRow("error status") << QByteArray() << QStringList() << true;
    }
    void serverListParsing()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, expected);
        QFETCH(bool, isNull);
        peer->route("GET", "/me/servers",
                    reply.isEmpty() ? Reply::json(500, R"({"error":"x"})") : Reply::json(200, reply));
        const ListLoad<Server> list = await(servers().loadServers());
        QCOMPARE(list.failed(), isNull);
        // A failed load must also leave the items empty, as the expected column says for those
        // rows.
        QCOMPARE(idsCommunityServers(list.items), expected);
    }

    void listEntriesOverrideTheServersMembershipKeys()
    {
        peer->route("GET", "/me/servers",
                    Reply::json(200, R"({"servers":[{"server":{"id":"a","owner_id":"o1","position":7,)"
                                     R"("last_channel_id":"inner"},"position":null,"last_channel_id":"c9"}]})"));
        const QList<Server> list = await(servers().loadServers()).items;
        QCOMPARE(list.size(), 1);
        // The entry's own position wins over the server's 7 even though it is null, and null reads
        // as 0.
        QCOMPARE(list[0].position(), 0);
        // The same rule for the channel: "c9" from the entry replaces "inner" from the server
        // object.
        QCOMPARE(list[0].lastChannelId().value_or(QString()), QStringLiteral("c9"));
        // Loading also fills a map from server id to owner id, which the service keeps between
        // calls.
        QCOMPARE(servers().ownersFromList().value("a"), QStringLiteral("o1"));
        // A failed load keeps the owners of the last list.
        peer->route("GET", "/me/servers", Reply::json(500, R"({"error":"x"})"));
        api::raiseSharedGetEpoch(); // the list above would be shared for a second otherwise
        QVERIFY(await(servers().loadServers()).failed());
        QCOMPARE(servers().ownersFromList().value("a"), QStringLiteral("o1"));
        // Reordering: nothing sent for no ids, else the new list.
        QCOMPARE(await(servers().reorderServers({}))->size(), 0);
        // No ids gives an empty list that still counts as a success, hence the dereference above,
        // and no request goes out.
        QCOMPARE(peer->count("PUT", "/me/servers/reorder"), 0);
        peer->route("PUT", "/me/servers/reorder",
                    Reply::json(200, R"({"servers":[{"server":{"id":"z","owner_id":"o9"}}]})"));
        QCOMPARE(idsCommunityServers(*await(servers().reorderServers({"z"}))), QStringList{"z"});
        QCOMPARE(bodyOf(peer->requests("PUT", "/me/servers/reorder").first()), (Json{{"server_ids", {"z"}}}));
        // The reply to a reorder replaces the owner map instead of adding to it: "a" is gone and
        // only "z" remains.
        QCOMPARE(servers().ownersFromList().keys(), QStringList{"z"});
    }

    void lookupTellsGoneFromFailed_data()
    {
        QTest::addColumn<int>("status"); // 0: no answer (time-out)
        QTest::addColumn<QString>("verdict");
        QTest::newRow("found") << 200 << "found";
        QTest::newRow("404") << 404 << "gone";
        // A refusal does not prove that the server was deleted, so only 404 may count as gone.
        QTest::newRow("403") << 403 << "failed";
        QTest::newRow("500") << 500 << "failed";
        QTest::newRow("time-out") << 0 << "failed";
    }
    void lookupTellsGoneFromFailed()
    {
        QFETCH(int, status);
        QFETCH(QString, verdict);
        // Only a peer that never answers meets the short time limit: a real answer never races it.
        if (status == 0)
            servers().setLookupTimeout(testsupport::scaled(std::chrono::milliseconds(300)));
        peer->route("GET", "/servers/s1",
                    status == 0 ? Reply::noAnswer()
                                : Reply::json(status, status == 200 ? R"({"id":"s1"})" : R"({"error":"x"})"));
        const ServerFetch r = await(servers().getServerResult("s1"));
        // The chain stops at the first flag set, so it cannot show that two are set at once; the
        // sum below covers that.
        const QString got = r.server ? "found" : r.gone ? "gone" : r.failed ? "failed" : "none";
        QCOMPARE(got, verdict);
        // Exactly one of the three must hold, so callers can branch on them in any order.
        QCOMPARE(int(r.server.has_value()) + int(r.gone) + int(r.failed), 1);
    }

    void placeholderUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("pending");
        // Both the "pending-" part and the ".local" part are required; the next two rows have one
        // each and count as ordinary addresses.
        QTest::newRow("both") << "https://pending-abc.local/api" << true;
        QTest::newRow("only pending") << "https://pending-abc.example" << false;
        QTest::newRow("only local") << "https://abc.local" << false;
    }
    void placeholderUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, pending);
        QCOMPARE(ServerService::isPendingUrl(url), pending);
    }

    void leavingAndDeletingKeepTheirOrder()
    {
        // Leaving a server whose API is a placeholder sends only the central request.
        peer->route("GET", "/servers/p1",
                    Reply::json(200, json::dump(Json{{"id", "p1"},
                                                     {"api_url", "https:"
                                                                 "//pending-x.local"}})));
        peer->route("DELETE", "/me/servers/p1", Reply::json(200, "{}"));
        QVERIFY(await(servers().leaveServer("p1")));
        // The look-up comes first because the record's api_url decides whether there is a
        // community server to tell. For a placeholder there is none, so no DELETE /members/me
        // appears.
        QCOMPARE(trail(*peer), (QStringList{"GET /servers/p1", "DELETE /me/servers/p1"}));

        // Deleting: the central record goes first, the membership after it.
        const QByteArray server = json::dump(Json{{"id", "s1"}, {"api_url", peer->baseUrl()}});
        // This record stays in place for the refused delete and the failing leave below; both need
        // its api_url to find the community server.
        peer->route("GET", "/servers/s1", Reply::json(200, server));
        peer->route("DELETE", "/servers/s1", Reply::json(200, "{}"));
        peer->route("DELETE", "/members/me", Reply::json(200, "{}"));
        // Drops the requests of the leave above, so that the trail holds only those of the delete.
        peer->clearRequests();
        QVERIFY(await(servers().deleteServer("s1")));
        QCOMPARE(trail(*peer), (QStringList{"GET /servers/s1", "DELETE /servers/s1", "DELETE /members/me"}));

        // A refused central delete leaves the membership alone.
        peer->route("DELETE", "/servers/s1", Reply::json(403, R"({"error":"not the owner"})"));
        peer->clearRequests();
        QVERIFY(!await(servers().deleteServer("s1")));
        // If the membership went first, a refused delete would leave the owner outside a server
        // that still exists.
        QCOMPARE(peer->count("DELETE", "/members/me"), 0);

        // A leave whose community step fails still leaves the central list, and says false.
        peer->route("DELETE", "/members/me", Reply::json(500, R"({"error":"x"})"));
        peer->route("DELETE", "/me/servers/s1", Reply::json(200, "{}"));
        QVERIFY(!await(servers().leaveServer("s1")));
        // The central request must be sent in spite of the earlier failure; otherwise a community
        // server that is down would keep its entry in the user's list.
        QCOMPARE(peer->count("DELETE", "/me/servers/s1"), 1);
    }

    void patchBodies()
    {
        peer->route("PATCH", "/settings", Reply::json(200, "{}"));
        ServerSettingsPatch guests;
        // false is a value, not an absence: it is sent, while fields left unset are omitted from
        // the body.
        guests.allowGuestJoin = false;
        QVERIFY(await(servers().updateServerSettings(target(), guests)));
        QVERIFY(await(servers().updateServerSettings(target(), {})));
        // The empty patch reported success without a request, so the count stays at the one sent
        // for the guest setting.
        QCOMPARE(peer->count("PATCH", "/settings"), 1);
        QCOMPARE(bodyOf(peer->requests("PATCH", "/settings").first()), (Json{{"allow_guest_join", false}}));

        peer->route("PATCH", "/servers/s1", Reply::json(200, R"({"id":"s1"})"));
        ServerProfilePatch profile;
        profile.name = QStringLiteral("Den");
        QVERIFY(await(servers().updateServer("s1", profile)).has_value());
        // Unlike the settings patch, the profile patch sends its unset fields as null. Comparing
        // the text also fixes the order of the keys.
        QCOMPARE(json::dumpText(bodyOf(peer->requests("PATCH", "/servers/s1").first())),
                 QStringLiteral(R"({"name":"Den","description":null,"tags":null,"category":null})"));

        // An empty member patch sends nothing either, but it gives no value, where the empty
        // settings patch gave true.
        QVERIFY(!await(members().patchMemberMe(target(), Json::object())).has_value());
        QCOMPARE(peer->count("PATCH", "/members/me"), 0);

        peer->route("PATCH", "/channels/c1", Reply::json(200, R"({"id":"c1"})"));
        ChannelUpdate move;
        // An empty string is still a set value: it goes out as "category_id":"", while the other
        // channel fields stay out of the body.
        move.categoryId = QString();
        QVERIFY(
            await(session().channels().updateChannel(CommunityTarget::atUrl(peer->baseUrl()), "c1", move)).has_value());
        QCOMPARE(bodyOf(peer->requests("PATCH", "/channels/c1").first()), (Json{{"category_id", ""}}));
        // With both values absent there is nothing to change, so the call gives no result and no
        // request is made.
        QVERIFY(!await(session().channels().updateCategory(CommunityTarget::atUrl(peer->baseUrl()), "k1", std::nullopt,
                                                           std::nullopt))
                     .has_value());
        QCOMPARE(peer->count("PATCH", "/categories/k1"), 0);

        peer->route("POST", "/roles", Reply::json(200, R"({"id":"r1"})"));
        peer->route("PATCH", "/roles/r1", Reply::json(200, R"({"id":"r1"})"));
        // The colour comes before the name in these calls. A null QString as colour is sent as an
        // empty string, not as null.
        await(session().roles().createRole(target(), QString(), "Mods"));
        await(session().roles().updateRole(target(), "r1", "#ff0000", "Mods", 8));
        // The same update with an empty hat id added: leaving the argument out omits the key,
        // while an empty string sends "hat_id":"". The two bodies are checked in that order below.
        await(session().roles().updateRole(target(), "r1", "#ff0000", "Mods", 8, QString()));
        QCOMPARE(json::dumpText(bodyOf(peer->requests("POST", "/roles").first())),
                 QStringLiteral(R"({"name":"Mods","color":""})"));
        const auto patches = peer->requests("PATCH", "/roles/r1");
        QVERIFY(!bodyOf(patches[0]).contains("hat_id"));
        QCOMPARE(bodyOf(patches[1])["hat_id"], Json(""));

        peer->route("POST", "/invites", Reply::json(200, R"({"code":"abc"})"));
        await(session().moderation().createInvite(target()));
        await(session().moderation().createInvite(target(), std::nullopt, 10));
        // Without limits the body is an empty object, not an empty body: bodyOf would turn the
        // latter into null and the comparison would fail.
        QCOMPARE(bodyOf(peer->requests("POST", "/invites")[0]), Json::object());
        QCOMPARE(bodyOf(peer->requests("POST", "/invites")[1]), (Json{{"max_uses", 10}}));

        peer->route("POST", "/bans", Reply::json(200, "{}"));
        QVERIFY(await(session().moderation().banMember(target(), "u1", "spam")));
        // The last two keys come from defaults, as the call gives only the user and the reason.
        QCOMPARE(bodyOf(peer->requests("POST", "/bans").first()),
                 (Json{{"user_id", "u1"}, {"reason", "spam"}, {"delete_messages", "none"}, {"block_ip", false}}));
    }

    void discoveryQueries_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("query");
        // The limit and offset are sent even when the caller sets nothing.
        QTest::newRow("defaults") << 0 << "limit=24&offset=0";
        // online=false is sent, so an explicit false differs from a switch left unset, which adds
        // no key.
        QTest::newRow("switches") << 1 << "limit=24&offset=0&online=false&official=true";
        // The sort was left alone here, so no sort key appears next to the search text.
        QTest::newRow("relevant sort") << 2 << "limit=30&offset=60&q=cats";
        // The tags form one parameter joined by a comma, which is encoded: "a" and "b" become
        // a%2Cb. The whole string is compared, so the order of the keys matters too.
        QTest::newRow("tags and sort") << 3 << "limit=24&offset=0&category=games&tags=a%2Cb&sort=new";
    }
    void discoveryQueries()
    {
        QFETCH(int, row);
        QFETCH(QString, query);
        // Row 0 matches no branch below and sends the query with its defaults.
        DiscoverQuery q;
        if (row == 1) {
            q.onlineOnly = false;
            q.officialOnly = true;
        } else if (row == 2) {
            q.query = QStringLiteral("cats");
            q.limit = 30;
            q.offset = 60;
        } else if (row == 3) {
            q.category = QStringLiteral("games");
            q.tags = QStringList{"a", "b"};
            q.sort = QStringLiteral("new");
        }
        peer->route("GET", "/servers/discover", Reply::json(200, R"({"servers":[{"id":"x"},{"id":"y"}]})"));
        const DiscoverPage page = await(servers().discoverServers(q));
        QCOMPARE(peer->requests("GET", "/servers/discover").first().query, query);
        QCOMPARE(page.total, 2); // no "total": the number returned
    }

    void subdomainSlugsAskOnlyServerHostsWithoutToken()
    {
        // The peer stands in as the central service. With the app on app.example.test, names one
        // label below example.test are accepted as server hosts.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), peer->baseUrl()},
                                {QStringLiteral("APP_URL"), QStringLiteral("https://app.example.test")}});
        // Sends the host look-up to the peer for any host name, since the example hosts have no
        // server of their own.
        invites().setHostInfoUrl([this](const QString &) { return peer->baseUrl(); });
        peer->route("GET", "/info", Reply::json(200, R"({"server_id":"s1"})"));
        peer->route("GET", "/servers/s1",
                    Reply::json(200, json::dump(Json{{"id", "s1"},
                                                     {"slug", "den"},
                                                     {"api_url", "https:"
                                                                 "//den.example.test/api"}})));
        // The look-up runs in two steps: /info names the server id, then the central record for
        // that id gives the slug and the API address. The slug counts only if the host of that
        // address is the one asked for; the capitals in DEN make no difference.
        QCOMPARE(await(invites().resolveSubdomainSlug("DEN.example.test")).value_or(QString()), QStringLiteral("den"));
        QCOMPARE(await(invites().resolveSubdomainSlug("den.example.test")).value_or(QString()), QStringLiteral("den"));
        // The second call was answered from the result kept by the first, although the two differ
        // in case.
        QCOMPARE(peer->count("GET", "/info"), 1);
        // The session is signed in, so the empty header shows that the token is held back from the
        // host; the central request on the next line does carry it.
        QVERIFY(peer->requests("GET", "/info").first().header("authorization").isEmpty());
        QVERIFY(!peer->requests("GET", "/servers/s1").first().header("authorization").isEmpty());

        // Hosts outside the configured domains are never asked.
        QVERIFY(!await(invites().resolveSubdomainSlug("den.elsewhere.test")).has_value());
        // Two labels below the domain are too many, even though the ending matches.
        QVERIFY(!await(invites().resolveSubdomainSlug("a.b.example.test")).has_value());
        QCOMPARE(peer->count("GET", "/info"), 1);

        // A server whose API lives on another host is no match, and is asked again next time.
        QVERIFY(!await(invites().resolveSubdomainSlug("other.example.test")).has_value());
        QVERIFY(!await(invites().resolveSubdomainSlug("other.example.test")).has_value());
        // One request from the first look-up plus two for "other": /info names s1, whose API is on
        // den.example.test, so neither call matches, and the miss is not kept as the hit was.
        QCOMPARE(peer->count("GET", "/info"), 3);
    }
};

VEBRIN_TEST(TestServerService)
#include "community_servers_test.moc"
