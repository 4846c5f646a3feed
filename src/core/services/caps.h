#pragma once
// Capability flags that several parts of the program read. Each is read afresh on every use.
class AppContext;

namespace caps {

// End-to-end encryption of direct messages: the setting "E2EE_ENABLED" is "true" (any letter
// case) and `app` is not in offgrid mode.
bool e2ee(const AppContext &app);

} // namespace caps
