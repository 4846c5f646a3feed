#pragma once
// The hook through which the emoji picker's "Add emoji" button opens the emoji settings (one of the
// settings launchers, core/shell/settings_launchers.h).
#include "core/shell/settings_launchers.h"
