#include "core/boot_support/session_watchers.h"

#include <memory>

#include "core/api/token_manager.h"

namespace boot_support {

namespace {

// The listener lives as long as its owner; resetting drops the owner and so the listener.
std::unique_ptr<QObject> &e2eeWatch()
{
    static std::unique_ptr<QObject> owner;
    return owner;
}

} // namespace

reactive::ValueNotifier<E2eeStatus> &E2eeService::status()
{
    static reactive::ValueNotifier<E2eeStatus> status{E2eeStatus::unknown};
    return status;
}

void E2eeService::bootstrap()
{
    auto &owner = e2eeWatch();
    if (owner)
        return;
    owner = std::make_unique<QObject>();
    TokenManager::instance().authStateStream().listen(owner.get(), [](const AuthStatus &s) {
        if (s == AuthStatus::unauthenticated) {
            locked().set(true);
            status().set(E2eeStatus::unknown);
        } else {
            evaluate();
        }
    });
    evaluate();
}

reactive::ValueNotifier<bool> &E2eeService::locked()
{
    static reactive::ValueNotifier<bool> locked{true};
    return locked;
}

void E2eeService::evaluate()
{
    const bool signedIn = TokenManager::instance().isAuthenticated();
    status().set(signedIn ? E2eeStatus::evaluated : E2eeStatus::unknown);
}

void E2eeService::resetForTesting()
{
    e2eeWatch().reset();
    status().set(E2eeStatus::unknown);
    locked().set(true);
}

} // namespace boot_support
