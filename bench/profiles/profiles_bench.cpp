// Figures for warm profile look-ups: getProfiles of 500 ids, every one fresh in the session's
// profile cache (filled once through a batch request to a local scripted server). Prints the best
// and the median time of one call.
//   ./bench_profiles
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "core/api/api_config.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/env.h"
#include "core/services/profile_service.h"
#include "session_fixture.h"
#include "test_peer.h"

namespace {

constexpr int kIds = 500;
// The sample count also fixes the percentile index used at the end: 2000 * 99 / 100 = 1980, so 19
// samples lie above it.
constexpr int kRounds = 2000;
// The cold call that fills the cache is counted here too, which is why the report subtracts one.
int waits = 0; // calls that had to wait for the event loop

// Written by the coroutine through a pointer and polled by its caller, so it must stay alive until
// done is true.
struct Run
{
    bool done = false;
    qsizetype size = 0;
};

// The ids come by value so that the coroutine frame holds its own list across the suspension; the
// two pointers are not owned and must outlive the call. The size is stored before done, because
// done is what releases the waiting caller.
QCoro::Task<> lookUp(ProfileService *profiles, QStringList ids, Run *run)
{
    const auto result = co_await profiles->getProfiles(std::move(ids));
    run->size = result.size();
    run->done = true;
}

// Runs one call; a warm call completes without waiting for anything.
Run callOnce(ProfileService &profiles, const QStringList &ids)
{
    Run run;
    // A QCoro task starts running at the call and returns at its first real suspension. If done is
    // still false here, the look-up had to suspend; a look-up answered from the cache has already
    // finished.
    auto task = lookUp(&profiles, ids, &run);
    if (!run.done)
        ++waits;
    // Returning before done would leave the coroutine writing into a dead local. WaitForMoreEvents
    // sleeps between events instead of spinning.
    while (!run.done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testsupport::SessionFixture fx;

    QStringList ids;
    Json profiles = Json::array();
    for (int i = 0; i < kIds; ++i) {
        const QString id = QStringLiteral("user-%1").arg(i);
        ids << id;
        profiles.push_back(Json{{"id", id},
                                {"username", "name" + std::to_string(i)},
                                {"display_name", "Display " + std::to_string(i)},
                                {"avatar_url", "https://cdn.example/a/" + std::to_string(i) + ".png"},
                                {"status", "online"},
                                {"last_seen", "2026-01-01T00:00:00Z"}});
    }
    testpeer::TestPeer peer;
    if (!peer.listen())
        return 1;
    peer.route("POST", "/profiles/batch", testpeer::Reply::json(200, json::dump(Json{{"profiles", profiles}})));
    EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), peer.baseUrl()}});
    {
        bool ready = false;
        // The flag is a parameter, not a capture: parameters are copied into the coroutine frame,
        // while captures would die with the temporary lambda at the end of this statement.
        auto init = [](bool *flag) -> QCoro::Task<> {
            co_await ApiConfig::initApiClients(testsupport::app());
            *flag = true;
        }(&ready);
        while (!ready)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    ProfileService &service = fx.session().profiles();
    const Run cold = callOnce(service, ids);
    // All 500 ids must arrive through exactly one batch request; otherwise the warm rounds would
    // not measure a filled cache.
    if (cold.size != kIds || peer.count("POST", "/profiles/batch") != 1) {
        std::fprintf(stderr, "cache fill failed: %lld profiles\n", static_cast<long long>(cold.size));
        return 1;
    }

    std::vector<double> micros;
    micros.reserve(kRounds);
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        const Run warm = callOnce(service, ids);
        micros.push_back(double(t.nsecsElapsed()) / 1e3);
        if (warm.size != kIds)
            return 1;
    }
    // Sorting puts the best time at the front, the median at index 1000 and the 99th percentile at
    // index 1980.
    std::sort(micros.begin(), micros.end());
    std::printf("warm getProfiles of %d ids (%d calls, no request after the first)\n", kIds, kRounds);
    std::printf("  best %.1f us, median %.1f us, 99th percentile %.1f us (limit 500 us)\n", micros.front(),
                micros[micros.size() / 2], micros[micros.size() * 99 / 100]);
    benchsupport::figure("warm_lookup_median_us", micros[micros.size() / 2], "us", "<500");
    benchsupport::figure("warm_lookup_p99_us", micros[micros.size() * 99 / 100], "us", "<500");
    std::printf("  batch requests: %d, calls that waited for the event loop: %d\n",
                peer.count("POST", "/profiles/batch"), waits - 1);
    EnvFile::unload();
    return 0;
}
