#pragma once
// Whether the central service can be reached: the health probe's verdict and what the sign-in
// screens report of their own requests. The core-unreachable banner reads the reachability and
// the host.
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "core/api/api_errors.h"
#include "core/base/reactive.h"

enum class CoreReachability { unknown, checking, ok, unreachable };

struct CoreHealthState
{
    CoreReachability reachability = CoreReachability::unknown;
    std::optional<NetworkFailureKind> failureKind;
    // An empty text when no central service is configured; none when not known.
    std::optional<QString> host;

    bool operator==(const CoreHealthState &) const = default;
};

class ApiClients;
class AppModeState;
class TimerSource;
struct ApiSettings;

// One per application context (`AppContext::coreHealth()`). It probes the central service of the
// clients `clients` gives (those of the session signed in now), on `timers`.
class CoreHealth
{
public:
    static constexpr std::chrono::milliseconds kProbeTimeout{6000};

    CoreHealth(const ApiSettings &settings, const AppModeState &mode, TimerSource &timers,
               std::function<ApiClients &()> clients);
    ~CoreHealth();
    CoreHealth(const CoreHealth &) = delete;
    CoreHealth &operator=(const CoreHealth &) = delete;

    reactive::ValueNotifier<CoreHealthState> &state();

    // Asks the central service's "/health". Without `force`, a known verdict (ok or unreachable)
    // stands; a probe under way is joined (also with `force`). A `quiet` probe leaves the state as
    // it is until the answer. Nothing in offgrid mode. Never fails.
    QCoro::Task<> probe(bool force = false, bool quiet = false);
    // A request to the central service failed in transport / was answered.
    void reportFailure(std::exception_ptr error);
    void reportFailure(const NetworkException &error);
    void reportSuccess();

    // The host of a base URL: its host name, the whole text when it has none.
    static QString hostOf(const QString &baseUrl);

private:
    // The verdict and the probe under way; a probe still running when the context goes writes
    // into its own copy.
    struct Shared;

    QString coreBaseUrl() const;
    bool coreConfigured() const;

    const ApiSettings &m_settings;
    const AppModeState &m_mode;
    TimerSource &m_timers;
    std::function<ApiClients &()> m_clients;
    std::shared_ptr<Shared> m_shared;
};
