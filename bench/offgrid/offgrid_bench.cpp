// Offgrid connect and switch times against local peers in this process:
// - a connect attempt (OffgridService::fetchInfo: a fresh client from the factory, GET /info, the
//   answer read into the info record) against a bare fresh QNetworkAccessManager GET of /info,
//   over plain HTTP and over TLS with a pinned self-signed certificate (target: ratio at most 1.3);
// - a switch between two self-hosted servers (OffgridService::activateSession) until the new
//   server's socket has received its authentication (target: median at most 50 ms).
//   build/bench/bench_offgrid [attempts=300] [switches=100]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "core/api/api_config.h"
#include "core/api/trust_store.h"
#include "core/base/async.h"
#include "core/base/preferences.h"
#include "core/base/secret_store.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/open_community.h"
#include "core/services/env.h"
#include "core/services/offgrid_server_store.h"
#include "core/shell/offgrid_service.h"
#include "test_peer.h"

namespace {
// Holds the secrets in a hash for the life of the object, so the tokens the bench stores stay in
// memory and no keychain or disk time enters the switch figures. None of the methods suspends.
class MemorySecrets final : public SecretStore
{
public:
    QCoro::Task<std::optional<QString>> read(const QString &key) override
    {
        auto it = m_entries.constFind(key);
        // A key that was never written gives nullopt, which differs from a key stored with an
        // empty string.
        co_return it == m_entries.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<> write(const QString &key, const QString &value) override
    {
        m_entries.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(const QString &key) override
    {
        m_entries.remove(key);
        co_return;
    }

private:
    QHash<QString, QString> m_entries;
};

// Runs one task to its end on this thread's event loop; its time in milliseconds.
double timeOne(const std::function<QCoro::Task<>()> &one)
{
    // Started before `one` is called, because a coroutine may do part of its work before it first
    // suspends.
    QElapsedTimer timer;
    timer.start();
    // `one` is held by reference, which works because this function does not return until the task
    // is done. The loop sleeps between events; a task that finishes without suspending never
    // enters it.
    auto task = async::SharedTask<void>::start(one());
    while (!task.isDone())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return double(timer.nsecsElapsed()) / 1e6;
}

// Sorts its own copy, so the caller's order stays. For an even count it takes the upper of the two
// middle values: 1, 2, 3, 4 gives 3. Empty input gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The URL is taken by value so that it lives in the coroutine's frame across the wait.
QCoro::Task<> bareGet(QUrl url, bool tls)
{
    QNetworkAccessManager bare; // fresh, as each connect attempt makes its own client
    QNetworkReply *reply = bare.get(QNetworkRequest(url));
    // The TLS peer shows a self-signed certificate, which Qt reports as an error and would end the
    // request. The baseline ignores it, while fetchInfo goes by the pin stored in main.
    if (tls)
        QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                         [reply](const QList<QSslError> &errors) { reply->ignoreSslErrors(errors); });
    co_await qCoro(reply).waitForFinished();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    // A failure is only printed; the attempt's time still goes into the samples.
    if (body.isEmpty())
        std::fprintf(stderr, "bare GET failed\n");
}

QCoro::Task<> connectAttempt(QString url)
{
    const OffgridServerInfo info = co_await testsupport::app().offgrid().fetchInfo(url);
    if (info.serverId().isEmpty())
        std::fprintf(stderr, "connect attempt failed\n");
}

// Wraps the call as a task without a result, the form timeOne takes.
QCoro::Task<> pin(QString hostPort, QString digest)
{
    co_await testsupport::app().trustStore().pin(hostPort, digest);
}

// Sets the flag only once activateSession has finished. The flag belongs to the caller and must
// outlive the task; main's loop waits for it before its scope ends.
QCoro::Task<> switchTo(OffgridServerInfo target, QString token, bool *activated)
{
    co_await testsupport::app().offgrid().activateSession(target, token, QStringLiteral("r"), QStringLiteral("u1"),
                                                          QStringLiteral("bench"),
                                                          home::openCommunityUrl(testsupport::app().session().api()));
    *activated = true;
}

bool compareConnect(const char *label, testpeer::TestPeer &peer, int attempts)
{
    const QUrl url(peer.baseUrl() + QStringLiteral("/info"));
    const bool tls = peer.tls().has_value();
    std::vector<double> bare, client;
    // Interleaved rounds so drift of the machine touches both alike; the first round warms up.
    for (int round = 0; round < 6; ++round) {
        std::vector<double> b, c;
        // One of the six rounds is dropped, so a fifth of the attempts per round gives the full
        // number: 300 makes 60 per round and 300 samples kept for each side. Main's lower limit of
        // 10 leaves 2 per round, so neither median is taken over nothing.
        for (int i = 0; i < attempts / 5; ++i) {
            b.push_back(timeOne([&] { return bareGet(url, tls); }));
            c.push_back(timeOne([&] { return connectAttempt(peer.baseUrl()); }));
        }
        if (round > 0) {
            bare.insert(bare.end(), b.begin(), b.end());
            client.insert(client.end(), c.begin(), c.end());
        }
    }
    const double ratio = median(client) / median(bare);
    std::printf("connect attempt %-5s: bare fresh QNetworkAccessManager median %.3f ms, fetchInfo median %.3f ms "
                "over %zu attempts: ratio %.2f (target: at most 1.3) %s\n",
                label, median(bare), median(client), client.size(), ratio, ratio <= 1.3 ? "ok" : "MISSED");
    benchsupport::figure(std::string("connect_ratio_") + label, ratio, "x", "<=1.3");
    return ratio <= 1.3;
}
} // namespace

// Exits with 0 when all targets are met, 2 when one is missed and 1 when a peer cannot listen.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Drops Qt's own log messages, so that writing them is not timed. The bench's lines go through
    // stdio and still appear.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const int attempts = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    const int switches = argc > 2 ? std::max(4, std::atoi(argv[2])) : 100;

    // Declared before the context, so it is destroyed after it: the preferences and blobs live in
    // this directory.
    QTemporaryDir dir;
    AppContext::Options options;
    options.preferences = std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json")));
    options.secrets = std::make_shared<MemorySecrets>();
    options.blobDirectory = dir.filePath(QStringLiteral("blobs"));
    AppContext context(options);
    // Must come before the first connect attempt, since the tasks above and the pinning callback
    // reach the context through testsupport::app().
    testsupport::setApp(&context);
    installCertificatePinning([]() -> TrustStore & { return testsupport::app().trustStore(); });

    const QByteArray info = R"({"server_id":"s1","offgrid":true,"registration_mode":"invite","name":"Bench"})";
    testpeer::TestPeer plain;
    testpeer::TestPeer secure;
    if (!plain.listen() || !secure.listen(testpeer::makeSelfSigned()))
        return 1;
    for (auto *peer : {&plain, &secure})
        peer->route("GET", "/info", testpeer::Reply::json(200, info));
    const QString hostPort = QStringLiteral("127.0.0.1:%1").arg(secure.port());
    const QString digest = TrustStore::digestOf(secure.tls()->certificate);
    // The pin is filed under host and port and must be stored before the TLS comparison, where
    // fetchInfo meets the self-signed certificate.
    timeOne([&] { return pin(hostPort, digest); });
    bool ok = compareConnect("plain", plain, attempts);
    // The call stands left of && so that the TLS comparison runs even when the plain one missed
    // its target.
    ok = compareConnect("tls", secure, attempts) && ok;

    // Two servers, switched between until each one's socket holds the new session.
    testpeer::TestPeer core;
    testpeer::TestPeer a;
    testpeer::TestPeer b;
    if (!core.listen() || !a.listen() || !b.listen())
        return 1;
    EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), core.baseUrl()}});
    timeOne([] { return ApiConfig::initApiClients(testsupport::app()); });
    std::vector<double> times;
    // Even rounds go to `a` and odd ones to `b`, so each switch leaves the other server. With 100
    // switches there are 102 rounds, of which 0 and 1 are not counted.
    for (int i = 0; i < switches + 2; ++i) {
        testpeer::TestPeer &server = i % 2 ? b : a;
        const QString url = OffgridServerStore::normalizeUrl(server.baseUrl());
        const OffgridServerInfo target = OffgridServerInfo::fromJson(
            url, Json{{"server_id", i % 2 ? "sb" : "sa"}, {"offgrid", true}, {"owner_id", "o"}});
        // The round number makes each token different, so a frame can be matched to this very
        // switch.
        const QString token = QStringLiteral("h.eyJzdWIiOiJ1MSJ9.s%1").arg(i);
        // Frames from earlier switches to this server are skipped; the search starts at those
        // received from now on.
        const int framesBefore = int(server.frames().size());
        QElapsedTimer timer;
        timer.start();
        bool activated = false;
        auto task = async::SharedTask<void>::start(switchTo(target, token, &activated));
        const auto authenticated = [&] {
            const QStringList frames = server.frames();
            for (qsizetype f = framesBefore; f < frames.size(); ++f)
                if (frames[f].contains(token))
                    return true;
            return false;
        };
        // The task's end and the token's arrival may come in either order, so the clock runs until
        // both have happened.
        while (!(activated && authenticated()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (i >= 2) // the first switch to each server warms up
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // The percentile below indexes into `times` and needs it sorted; with 100 samples it reads
    // index 90. `median` sorts only its copy.
    std::sort(times.begin(), times.end());
    const double med = median(times);
    std::printf("switch between two servers until the socket authenticates: median %.2f ms, 90th percentile %.2f ms "
                "over %zu switches (target: median at most 50 ms) %s\n",
                med, times[times.size() * 9 / 10], times.size(), med <= 50 ? "ok" : "MISSED");
    benchsupport::figure("switch_to_authenticated_median_ms", med, "ms", "<=50");
    ok = ok && med <= 50;
    // Clears the shared pointer while the context still exists, as the context is destroyed when
    // main returns.
    testsupport::setApp(nullptr);
    return ok ? 0 : 2;
}
