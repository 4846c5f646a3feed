#include "core/shell/core_health.h"

#include <QNetworkAccessManager>
#include <QUrl>

#include <memory>

#include "core/api/api_client.h"
#include "core/api/api_config.h"
#include "core/api/http.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/services/app_mode.h"

namespace {

struct Health
{
    reactive::ValueNotifier<CoreHealthState> state;
    std::optional<async::SharedTask<void>> inFlight;
};

std::unique_ptr<Health> &slot()
{
    static auto health = std::make_unique<Health>();
    return health;
}

bool offgrid()
{
    return AppModeController::current() == AppMode::offgrid;
}

QString coreBaseUrl()
{
    if (const auto client = ApiConfig::coreApiPtr())
        return client->baseUrl();
    return AppContext::current().apiSettings().coreUrl;
}

bool coreConfigured()
{
    return AppContext::current().apiSettings().coreConfigured;
}

void setState(const CoreHealthState &state)
{
    slot()->state.set(state);
}

QCoro::Task<> runProbe(bool quiet)
{
    if (!coreConfigured()) {
        setState({CoreReachability::unreachable, std::nullopt, QString()});
        co_return;
    }
    QString base = coreBaseUrl();
    const QString host = CoreHealth::hostOf(base);
    if (!quiet)
        setState({CoreReachability::checking, std::nullopt, host});
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);

    // The client is closed (deleted) in every case; the time-out runs on the context's timers.
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    bool timedOut = false;
    const auto limit =
        TimerSource::instance().start(client.get(), CoreHealth::kProbeTimeout, [&timedOut, c = client.get()] {
            timedOut = true;
            http::abortAll(c);
        });
    QNetworkRequest request{QUrl(base + QStringLiteral("/health"))};
    const http::Result reply = co_await http::send(client.get(), request, QByteArrayLiteral("GET"), QByteArray(),
                                                   std::chrono::milliseconds(0));
    limit->cancel();
    client.reset();

    if (timedOut || reply.failure == http::Result::Failure::timeout)
        setState({CoreReachability::unreachable, NetworkFailureKind::timeout, host});
    else if (!reply.ok())
        setState({CoreReachability::unreachable, classifyNetworkFailure(reply.errorText), host});
    else if (reply.status == 200)
        setState({CoreReachability::ok, std::nullopt, host});
    else
        setState({CoreReachability::unreachable, NetworkFailureKind::http, host});
}

QCoro::Task<> probeAndClear(bool quiet)
{
    co_await runProbe(quiet);
}

} // namespace

reactive::ValueNotifier<CoreHealthState> &CoreHealth::state()
{
    return slot()->state;
}

QString CoreHealth::hostOf(const QString &baseUrl)
{
    const QString host = QUrl(baseUrl).host();
    return host.isEmpty() ? baseUrl : host;
}

QCoro::Task<> CoreHealth::probe(bool force, bool quiet)
{
    if (offgrid())
        co_return;
    Health *health = slot().get();
    const CoreReachability now = health->state.value().reachability;
    if (!force && (now == CoreReachability::ok || now == CoreReachability::unreachable))
        co_return;
    if (!health->inFlight || health->inFlight->isDone())
        health->inFlight = async::SharedTask<void>::start(probeAndClear(quiet));
    const async::SharedTask<void> running = *health->inFlight;
    try {
        co_await running.result();
    } catch (...) {
        // Probes end in a state, never in a failure; this is only reached by a bug.
        qCWarning(lcApi).noquote() << QStringLiteral("[ApiConfig] health probe failed: ") +
                                          async::describe(std::current_exception());
    }
    if (slot().get() == health && health->inFlight && health->inFlight->isDone())
        health->inFlight.reset();
}

void CoreHealth::reportFailure(std::exception_ptr error)
{
    if (offgrid())
        return;
    const QString host = coreConfigured() ? hostOf(coreBaseUrl()) : QString();
    setState({CoreReachability::unreachable, classifyNetworkFailure(error), host});
}

void CoreHealth::reportFailure(const NetworkException &error)
{
    reportFailure(std::make_exception_ptr(error));
}

void CoreHealth::reportSuccess()
{
    if (offgrid())
        return;
    if (state().value().reachability == CoreReachability::ok)
        return;
    const QString host = coreConfigured() ? hostOf(coreBaseUrl()) : QString();
    setState({CoreReachability::ok, std::nullopt, host});
}

void CoreHealth::resetForTesting()
{
    slot() = std::make_unique<Health>();
}
