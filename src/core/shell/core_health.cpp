/*
 * Keeps the verdict on whether the central service answers and runs the probe behind it. `probe`
 * starts `runProbe` or joins the one under way, and `reportFailure` and `reportSuccess` write a
 * verdict from requests made elsewhere. All of them set the same notifier, so the latest writer
 * wins. Notifier and running task sit in `Shared`, which a probe holds on to by itself. In offgrid
 * mode neither probes nor reports change anything.
 */
#include "core/shell/core_health.h"

#include <QNetworkAccessManager>
#include <QUrl>

#include <memory>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/http.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/services/app_mode.h"

// Held by shared pointer so that the notifier and the task stay valid for a probe that outlasts
// its `CoreHealth`.
struct CoreHealth::Shared
{
    reactive::ValueNotifier<CoreHealthState> state;
    std::optional<async::SharedTask<void>> inFlight;
};

namespace {

struct ProbeTarget
{
    bool configured = false;
    QString base;
    QString host;
};

// Makes one request and ends in exactly one final state. The arguments are taken by value because
// the coroutine may outlive its caller; `timers` is a plain pointer and has to stay valid until
// the limit is cancelled.
QCoro::Task<> runProbe(std::shared_ptr<reactive::ValueNotifier<CoreHealthState>> state, ProbeTarget target,
                       TimerSource *timers, bool quiet)
{
    // With nothing configured no request is made, and the empty host tells this case from a
    // service that failed.
    if (!target.configured) {
        state->set({CoreReachability::unreachable, std::nullopt, QString()});
        co_return;
    }
    QString base = target.base;
    const QString host = target.host;
    if (!quiet)
        state->set({CoreReachability::checking, std::nullopt, host});
    // Trailing slashes go first, so a base ending in "//" still gives a single slash before
    // "health".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);

    // The client is closed (deleted) in every case; the time-out runs on the context's timers.
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    bool timedOut = false;
    const auto limit = timers->start(client.get(), CoreHealth::kProbeTimeout, [&timedOut, c = client.get()] {
        timedOut = true;
        http::abortAll(c);
    });
    QNetworkRequest request{QUrl(base + QStringLiteral("/health"))};
    const http::Result reply = co_await http::send(client.get(), request, QByteArrayLiteral("GET"), QByteArray(),
                                                   std::chrono::milliseconds(0));
    // The timer's callback refers to `timedOut` and to the raw client, so it is cancelled before
    // the client is deleted.
    limit->cancel();
    client.reset();

    // The time-out is tested first because the abort it causes also ends the request as a failure,
    // which would be classified as another kind. After that, 200 alone counts as ok; an answer of
    // 204 or 503 is unreachable with the kind `http`.
    if (timedOut || reply.failure == http::Result::Failure::timeout)
        state->set({CoreReachability::unreachable, NetworkFailureKind::timeout, host});
    else if (!reply.ok())
        state->set({CoreReachability::unreachable, classifyNetworkFailure(reply.errorText), host});
    else if (reply.status == 200)
        state->set({CoreReachability::ok, std::nullopt, host});
    else
        state->set({CoreReachability::unreachable, NetworkFailureKind::http, host});
}

} // namespace

CoreHealth::CoreHealth(const ApiSettings &settings, const AppModeState &mode, TimerSource &timers,
                       std::function<ApiClients &()> clients)
    : m_settings(settings), m_mode(mode), m_timers(timers), m_clients(std::move(clients)),
      m_shared(std::make_shared<Shared>())
{}

CoreHealth::~CoreHealth() = default;

reactive::ValueNotifier<CoreHealthState> &CoreHealth::state()
{
    return m_shared->state;
}

QString CoreHealth::coreBaseUrl() const
{
    // The base URL of the current client goes before the one in the settings, which serves when
    // there is no client.
    if (const auto client = m_clients().coreApi)
        return client->baseUrl();
    return m_settings.coreUrl;
}

bool CoreHealth::coreConfigured() const
{
    return m_settings.coreConfigured;
}

QString CoreHealth::hostOf(const QString &baseUrl)
{
    // A text without a scheme is parsed as a path and has no host, so it comes back whole.
    const QString host = QUrl(baseUrl).host();
    return host.isEmpty() ? baseUrl : host;
}

QCoro::Task<> CoreHealth::probe(bool force, bool quiet)
{
    if (m_mode.offgrid())
        co_return;
    // After the await below only this copy is used and no member, since the object may be gone by
    // then.
    const std::shared_ptr<Shared> shared = m_shared;
    const CoreReachability now = shared->state.value().reachability;
    if (!force && (now == CoreReachability::ok || now == CoreReachability::unreachable))
        co_return;
    // A caller who joins gets the running probe as it was started; its own `quiet` has no effect
    // on it.
    if (!shared->inFlight || shared->inFlight->isDone()) {
        ProbeTarget target{coreConfigured(), QString(), QString()};
        if (target.configured) {
            target.base = coreBaseUrl();
            target.host = hostOf(target.base);
        }
        // The notifier lives as long as the probe, whatever happens to this object meanwhile.
        const std::shared_ptr<reactive::ValueNotifier<CoreHealthState>> state(shared, &shared->state);
        // The pointer made above shares ownership of the whole `Shared` while pointing at its
        // notifier.
        shared->inFlight = async::SharedTask<void>::start(runProbe(state, target, &m_timers, quiet));
    }
    // A copy, because another waiter may resume first and clear `inFlight`.
    const async::SharedTask<void> running = *shared->inFlight;
    auto waiting = caught(running.result());
    const Caught<void> probed = co_await std::move(waiting);
    // Probes end in a state, never in a failure; this is only reached by a bug.
    if (probed.error)
        qCWarning(lcApi).noquote() << QStringLiteral("[ApiConfig] health probe failed: ") +
                                          async::describe(probed.error);
    // Cleared only when finished: a new probe may have been started by another waiter in the
    // meantime, and it must stay joinable.
    if (shared->inFlight && shared->inFlight->isDone())
        shared->inFlight.reset();
}

void CoreHealth::reportFailure(std::exception_ptr error)
{
    if (m_mode.offgrid())
        return;
    const QString host = coreConfigured() ? hostOf(coreBaseUrl()) : QString();
    m_shared->state.set({CoreReachability::unreachable, classifyNetworkFailure(error), host});
}

void CoreHealth::reportFailure(const NetworkException &error)
{
    reportFailure(std::make_exception_ptr(error));
}

void CoreHealth::reportSuccess()
{
    if (m_mode.offgrid())
        return;
    // A verdict that is already ok is not written again, so a run of successful requests does no
    // further work.
    if (state().value().reachability == CoreReachability::ok)
        return;
    const QString host = coreConfigured() ? hostOf(coreBaseUrl()) : QString();
    m_shared->state.set({CoreReachability::ok, std::nullopt, host});
}
