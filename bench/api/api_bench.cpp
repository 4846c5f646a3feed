// Requests per second of GETs over loopback: through ApiClient (all its layers) and through a bare
// QNetworkAccessManager, in the same run against the same local server.
//   build/bench/bench_api [requests=10000] [concurrency=6]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <qcoro/qcoronetworkreply.h>

#include <cstdio>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "core/api/api_client.h"
#include "core/api/token_manager.h"
#include "core/base/preferences.h"
#include "core/base/secret_store.h"
#include "core/context/app_context.h"
#include "test_peer.h"

namespace {
// Measures what share of a bare QNetworkAccessManager's request rate ApiClient reaches. A run
// starts a fixed number of worker coroutines that draw on one shared countdown, and it turns the
// event loop until they have all finished. Both ways fetch the same URL from the same TestPeer,
// after a short unreported run of each. The secret store here holds nothing, so a read finds no
// value and a write or remove does nothing.
class NoSecrets final : public SecretStore
{
public:
    QCoro::Task<std::optional<QString>> read(const QString &) override { co_return std::nullopt; }
    QCoro::Task<> write(const QString &, const QString &) override { co_return; }
    QCoro::Task<> remove(const QString &) override { co_return; }
};

// Keeps `concurrency` requests under way until `total` have finished.
QCoro::Task<> worker(std::function<QCoro::Task<>()> one, int *remaining)
{
    // The check and the decrement run with no suspension between them, so workers on one thread
    // can't both claim the last request. With 10000 requests and 6 workers, the seventh starts
    // when one of the first six ends.
    while (*remaining > 0) {
        --*remaining;
        co_await one();
    }
}

double run(const char *label, int total, int concurrency, std::function<QCoro::Task<>()> one)
{
    int remaining = total;
    QElapsedTimer timer;
    timer.start();
    std::vector<async::SharedTask<void>> workers;
    // Each worker holds a pointer to the local countdown, so this function must not return before
    // all of them are done.
    for (int i = 0; i < concurrency; ++i)
        workers.push_back(async::SharedTask<void>::start(worker(one, &remaining)));
    for (auto &w : workers)
        while (!w.isDone())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double secs = double(timer.nsecsElapsed()) / 1e9;
    const double rate = total / secs;
    std::printf("%-26s %7d requests in %6.3f s: %9.0f requests/s\n", label, total, secs, rate);
    return rate;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int total = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int concurrency = argc > 2 ? std::atoi(argv[2]) : 6;

    QTemporaryDir dir;
    testsupport::app().setPreferences(std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    testsupport::app().setSecrets(std::make_shared<NoSecrets>());

    testpeer::TestPeer peer;
    peer.listen();
    peer.route("GET", "/channels/c1/messages", testpeer::Reply::json(200, R"({"messages":[{"id":"m1","content":"hi"}]})"));
    const QUrl url(peer.baseUrl() + QStringLiteral("/channels/c1/messages"));

    QNetworkAccessManager bare;
    // A coroutine lambda's captures live in the lambda object, not in the coroutine's frame. The
    // copy each worker keeps for its whole life is what makes the captures valid across the wait.
    auto bareOne = [&]() -> QCoro::Task<> {
        QNetworkRequest request(url);
        request.setRawHeader("Content-Type", "application/json");
        QNetworkReply *reply = bare.get(request);
        co_await qCoro(reply).waitForFinished();
        reply->readAll();
        // The manager owns its replies until it is destroyed, so without this thousands of
        // finished ones would pile up during the run.
        reply->deleteLater();
    };
    auto client = std::make_shared<ApiClient>(testsupport::app().tokens(), peer.baseUrl());
    auto clientOne = [&]() -> QCoro::Task<> { co_await client->get(QStringLiteral("/channels/c1/messages")); };

    // Warm both connection pools first.
    run("warm-up (bare)", 200, concurrency, bareOne);
    run("warm-up (ApiClient)", 200, concurrency, clientOne);
    const double bareRate = run("bare QNetworkAccessManager", total, concurrency, bareOne);
    const double clientRate = run("ApiClient", total, concurrency, clientOne);
    peer.clearRequests();
    // A client rate of 4000 against a bare rate of 5000 gives 80.0, which just meets the target.
    std::printf("ApiClient keeps %.1f%% of the bare rate (target: at least 80%%)\n", 100.0 * clientRate / bareRate);
    benchsupport::figure("client_share_of_bare_rate_pct", 100.0 * clientRate / bareRate, "%", ">=80");
    return 0;
}
