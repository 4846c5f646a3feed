#pragma once
// Facts about this run of the process that several areas read: how it was started and what
// the boot has already done. Set once by the boot on the UI thread; read from anywhere.

#include <QString>

namespace process_flags {

// The build number the application object carries (its "buildNumber" property); empty without an
// application or a number.
QString buildNumber();

// True when the desktop session started the app on log-in (the "--autostart" argument).
bool launchedFromAutostart();
void setLaunchedFromAutostart(bool value);

// True once error reporting runs, so failures from then on are sent.
bool errorReportingStarted();
void setErrorReportingStarted(bool value);

// True once the "still starting" holding screen has been put up during a slow boot.
bool holdingScreenShown();
void setHoldingScreenShown(bool value);

} // namespace process_flags
