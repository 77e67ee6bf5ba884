// The smoke-test boot's success path (main window loaded) and its 180-second watchdog.
#pragma once

#include "shell/shell.hpp"

namespace halvo::app {

// Reports OK and exits 0, at once or after KADDIS_SMOKE_HOLD_MS.
void finish_smoke_boot(const shell::AppHandle& app);
// Sleeps 180 s, then reports FAIL and exits 2. Nothing cancels it.
void smoke_watchdog(const shell::AppHandle& app);

}  // namespace halvo::app
