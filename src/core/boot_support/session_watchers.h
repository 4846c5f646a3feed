#pragma once
// Watchers of the session that start with the program. (The e-mail check is EmailVerification,
// core/auth/email_verification.h.)
class AppContext;

namespace boot_support {

// Starts the encryption service of the current session and of every later one (sign-in, account
// switch), each following sign-out and its socket's key events. Called once, after the sockets
// connect; nothing waits for it.
void startEncryption(AppContext &app);

} // namespace boot_support
