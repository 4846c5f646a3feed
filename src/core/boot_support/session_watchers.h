#pragma once
// Watchers of the session that start with the program. Each is the part the shell needs now; the
// e-mail check and the encryption state are filled in by their own features.
#include <QObject>

#include "core/base/reactive.h"

namespace boot_support {

// Whether the signed-in account still has to confirm its e-mail address. The check itself is not
// built yet: the state follows sign-in and sign-out, and `needsVerification` stays false.
struct VerificationState
{
    bool signedIn = false;
    bool needsVerification = false;
    friend bool operator==(const VerificationState &, const VerificationState &) = default;
};

class EmailVerification
{
public:
    static reactive::ValueNotifier<VerificationState> &instance();
    // Subscribes once to the session (signed in: refresh; otherwise clear) and refreshes at once
    // when a session exists. Never fails; later calls do nothing.
    static void start();
    static void refresh();
    static void resetForTesting();
};

enum class E2eeStatus { unknown, evaluated };

// The encryption state's start: follows the session (signed out: locked, status unknown; signed
// in: evaluated again). Keys and envelopes come with the encryption feature.
class E2eeService
{
public:
    static reactive::ValueNotifier<E2eeStatus> &status();
    // True while no session can unlock the keys (at start and after sign-out).
    static reactive::ValueNotifier<bool> &locked();
    // Subscribes once to the session, then evaluates; later calls do nothing.
    static void bootstrap();
    static void evaluate();
    static void resetForTesting();
};

} // namespace boot_support
