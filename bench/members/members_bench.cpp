// Figures for the member list of a community server: loadMembers of 5,000 members against a local
// scripted server, in three ways:
//   cold         the list changed: the server sends the whole reply (about 1.4 MB) with a new ETag;
//   revalidated  the list did not change: the conditional request is answered 304 without a body;
//   reused       a list of the same server younger than maxAge: no request at all.
// Profiles are warm in every round after the first (the first round fills the profile cache), so
// the rounds differ only in the member list itself. Prints the median and best time of each, the
// ratio revalidated/cold (target at most 0.4) and the reused time (target under 1 ms).
//   ./bench_members [rounds]
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "await.h"
#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/community/member_service.h"
#include "core/services/env.h"
#include "session_fixture.h"
#include "test_peer.h"

namespace {

// This one number sizes the scripted reply and is also the count each timed load is checked
// against, so changing it keeps the two in step.
constexpr int kMembers = 5000;
constexpr int kDefaultRounds = 15;
constexpr int kReuseRounds = 2000;
// The whole reuse loop has to fit into this age. Once the list is older, a load sends a request
// again and the count checked at the end of main no longer matches.
constexpr auto kMaxAge = std::chrono::seconds(30);

// The optional fields are spread by remainders so that members differ: number 12 has a role and a
// nickname but a null avatar (12 % 5 is 2), and number 60 has all three.
QByteArray membersReply()
{
    Json list = Json::array();
    for (int i = 0; i < kMembers; ++i) {
        const std::string n = std::to_string(i);
        // Stays an empty array for two members in three, so the key is present in every entry.
        Json roles = Json::array();
        if (i % 3 == 0)
            roles.push_back(Json{{"id", "r1"},
                                 {"name", "Regulars"},
                                 {"color", "#3366cc"},
                                 {"position", 1},
                                 {"permissions", 3072},
                                 {"is_default", false}});
        list.push_back(Json{{"id", "m" + n},
                            {"user_id", "user-" + n},
                            {"nickname", i % 4 == 0 ? Json("Nick " + n) : Json()},
                            {"avatar_url", i % 5 == 0 ? Json("/uploads/a" + n + ".png") : Json()},
                            {"roles", roles},
                            {"worn_hat_id", Json()},
                            {"is_bot", false},
                            {"bot_online", Json()},
                            {"timed_out_until", Json()},
                            {"joined_at", "2026-01-01T00:00:00Z"}});
    }
    return json::dump(Json{{"members", list}});
}

// Depends on the id alone, so a profile asked for twice comes back the same.
Json profileOf(const std::string &id)
{
    return Json{{"id", id},
                {"username", "name_" + id},
                {"display_name", "Display " + id},
                {"avatar_url", "https://cdn.example/" + id + ".png"},
                {"status", "online"},
                {"last_seen", "2026-01-01T00:00:00Z"}};
}

// Takes a copy because sorting would reorder the caller's samples. Needs at least one value; with
// an even count it gives the upper of the middle two, so 2000 samples yield index 1000.
double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Needs a non-empty vector, since the iterator is dereferenced unchecked.
double bestOf(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // An argument that is not a number reads as 0 and becomes 3 rounds, so the medians always have
    // samples.
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : kDefaultRounds;
    testsupport::SessionFixture fx;
    testpeer::TestPeer peer;
    if (!peer.listen())
        return 1;

    // Built once, before any timing, so that making the JSON is not counted in a load.
    const QByteArray body = membersReply();
    int version = 1;
    bool changed = false; // the next request gets the whole reply under a new ETag
    peer.routeHandler("GET", "/members", [&](const testpeer::Request &r) {
        const QByteArray etag = "\"v" + QByteArray::number(version) + '"';
        // A raised flag wins over a matching ETag. The first load gets "v1"; a round then raises
        // the flag, so the request gets the whole reply under "v2", and the next one, sending "v2"
        // back, gets the 304.
        if (!changed && r.header("if-none-match") == etag)
            return testpeer::Reply::empty(304);
        if (changed) {
            changed = false;
            ++version;
        }
        // The tag is put together again here because version may have moved on since etag was
        // made. The body is the same bytes each time; only the tag tells the client of a change.
        return testpeer::Reply::json(200, body).header("ETag", "\"v" + QByteArray::number(version) + '"');
    });
    // Answers the ids asked for, in their order, and skips those that are not strings. A body that
    // does not parse gets an empty list, still with status 200.
    peer.routeHandler("POST", "/profiles/batch", [](const testpeer::Request &r) {
        Json profiles = Json::array();
        if (const auto asked = json::parse(r.body))
            if (const Json *ids = json::member(*asked, "user_ids"); ids && ids->is_array())
                for (const Json &id : *ids)
                    if (id.is_string())
                        profiles.push_back(profileOf(id.get<std::string>()));
        return testpeer::Reply::json(200, json::dump(Json{{"profiles", profiles}}));
    });
    peer.route("GET", "/servers/s1", testpeer::Reply::json(200, R"({"id":"s1","owner_id":"user-7"})"));

    // The peer plays both the core server and the community server: its address goes into the
    // settings before the API clients are set up, and into the session below.
    EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), peer.baseUrl()}});
    testsupport::await(ApiConfig::initApiClients(testsupport::app()));
    testsupport::await(
        fx.tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
    testsupport::await(ApiConfig::setCurrentCommunityBaseUrl(testsupport::app().session(), peer.baseUrl()));
    MemberService &members = fx.session().members();
    const QString serverId = QStringLiteral("s1");

    // Times one load from the call until its result is there, in ms. The clock is read before the
    // size check, and a list of the wrong length ends the run, as its time would mean nothing.
    auto timed = [&](std::chrono::milliseconds maxAge, std::vector<double> *out) {
        QElapsedTimer t;
        t.start();
        const QList<Member> list = testsupport::await(members.loadMembers(CommunityTarget::atUrl(peer.baseUrl(), serverId), maxAge), 60000).items;
        out->push_back(double(t.nsecsElapsed()) / 1e6);
        if (list.size() != kMembers) {
            std::fprintf(stderr, "loadMembers gave %lld members\n", static_cast<long long>(list.size()));
            std::exit(1);
        }
    };

    std::vector<double> first;
    // Kept out of the cold samples, because this load also has to fetch the profiles.
    timed(std::chrono::milliseconds::zero(), &first); // fills the profile cache
    std::vector<double> cold;
    std::vector<double> revalidated;
    for (int i = 0; i < rounds; ++i) {
        // The order within a round matters: the cold load uses up the flag and leaves the client
        // with a new ETag, which the second load then sends back for its 304.
        changed = true;
        timed(std::chrono::milliseconds::zero(), &cold);
        timed(std::chrono::milliseconds::zero(), &revalidated);
    }
    std::vector<double> reused;
    for (int i = 0; i < kReuseRounds; ++i)
        timed(kMaxAge, &reused);

    const int requests = peer.count("GET", "/members");
    std::printf("loadMembers of %d members (%d rounds; %d member list requests in all)\n", kMembers, rounds, requests);
    std::printf("  first load (profiles cold too): %.1f ms\n", first.front());
    std::printf("  cold (200, whole reply):        median %.1f ms, best %.1f ms\n", medianOf(cold), bestOf(cold));
    benchsupport::figure("cold_median_ms", medianOf(cold), "ms");
    std::printf("  revalidated (304):              median %.1f ms, best %.1f ms\n", medianOf(revalidated),
                bestOf(revalidated));
    benchsupport::figure("revalidated_median_ms", medianOf(revalidated), "ms");
    std::printf("  reused (within maxAge):         median %.3f ms, best %.3f ms (target < 1 ms)\n", medianOf(reused),
                bestOf(reused));
    benchsupport::figure("reused_median_ms", medianOf(reused), "ms", "<1");
    std::printf("  ratio revalidated/cold: %.2f (target <= 0.4)\n", medianOf(revalidated) / medianOf(cold));
    benchsupport::figure("revalidated_to_cold_ratio", medianOf(revalidated) / medianOf(cold), "x", "<=0.4");
    EnvFile::unload();
    // The exit code tells whether the loads took the intended paths, not whether they were fast:
    // 15 rounds must make 1 + 2 * 15 = 31 list requests, with none added by the reuse loop. A
    // missed time target is only printed.
    return requests == 1 + 2 * rounds ? 0 : 1;
}
