#pragma once
// Capability flags that several parts of the program read. Each is read afresh on every use.
class AppModeState;

namespace caps {

// End-to-end encryption of direct messages: the setting "E2EE_ENABLED" is "true" (any letter
// case) and `mode` is not offgrid.
bool e2ee(const AppModeState &mode);

} // namespace caps
