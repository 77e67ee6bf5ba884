// Termination signals (SIGTERM, SIGINT, SIGHUP) become an ordinary exit request, so the stopping
// steps run and the database server is shut down cleanly.
#pragma once

#include "shell/shell.hpp"

namespace halvo::app {

// Blocks the signals in every thread and starts one thread that waits for them; call before any
// other thread starts. The first signal asks `global_app_handle` (when set) to exit with 0; before
// the shell exists, or on a second signal, the process ends at once.
void install_exit_signals();

}  // namespace halvo::app
