// The process entry point.
#include "app/signals.hpp"
#include "app/startup.hpp"

int main(int argc, char** argv) {
    // Before anything can start a thread: every thread inherits the mask, so the termination
    // signals reach only the thread that turns them into an ordinary exit.
    halvo::app::block_exit_signals();
    return halvo::app::run_main(argc, argv);
}
