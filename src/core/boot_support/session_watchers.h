#pragma once
// Watchers of the session that start with the program. The encryption state is the part the shell
// needs now; its keys are filled in by their own feature. (The e-mail check is EmailVerification,
// core/auth/email_verification.h.)
#include <QObject>

#include "core/base/reactive.h"

namespace boot_support {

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
