#pragma once
// Capability flags that several parts of the program read. Each is read afresh on every use.
namespace caps {

// End-to-end encryption of direct messages: the setting "E2EE_ENABLED" is "true" (any letter
// case) and the program is not in offgrid mode.
bool e2ee();

} // namespace caps
