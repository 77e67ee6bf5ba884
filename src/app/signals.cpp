// The signal thread.
#include "app/signals.hpp"

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace halvo::app {

void install_exit_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        bool requested = false;
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0) continue;
            auto app = shell::global_app_handle();
            if (!app || requested) std::_Exit(128 + sig);
            requested = true;
            app->request_exit(0);
        }
    }).detach();
}

}  // namespace halvo::app
