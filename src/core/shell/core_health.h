#pragma once
// Whether the central service can be reached, as the health probe last saw it. The
// core-unreachable banner reads the reachability and the host.
#include <QString>

#include <optional>

#include "core/api/api_errors.h"
#include "core/base/reactive.h"

enum class CoreReachability { checking, ok, unreachable };

struct CoreHealthState
{
    CoreReachability reachability = CoreReachability::checking;
    std::optional<NetworkFailureKind> failureKind;
    // An empty text when no central service is configured; none when not known.
    std::optional<QString> host;

    bool operator==(const CoreHealthState &) const = default;
};

class CoreHealth
{
public:
    static reactive::ValueNotifier<CoreHealthState> &state();
    static void resetForTesting();
};
