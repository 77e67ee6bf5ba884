// Termination signals (SIGTERM, SIGINT, SIGHUP) become an ordinary exit request, so the stopping
// steps run and the database server is shut down cleanly.
#pragma once

#include "shell/shell.hpp"

namespace halvo::app {

// Blocks the three signals in the calling thread; the first statement of `main`, so that every
// thread started afterwards (a library's included) inherits the mask.
void block_exit_signals();

// Takes the signals from here on: a process-wide handler (for a thread that a library started
// before the mask was set) and one thread that waits for them. The first signal asks
// `global_app_handle` to exit with 0; before that handle exists it is remembered for
// `take_pending_exit`. A second signal ends the process at once.
void install_exit_signals();

// True once, when a signal arrived before `global_app_handle` was set; the start-up then winds
// down itself (it stops the server cleanly and exits with 0).
bool take_pending_exit();

// After the setup step stored the handle: a signal that arrived before it becomes the exit
// request now.
void forward_pending_exit(const shell::AppHandle& app);

}  // namespace halvo::app
