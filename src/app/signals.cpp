// The signal thread: a self-pipe fed by an async-signal-safe handler, read by one thread that turns
// the first signal into the ordinary exit request.
#include "app/signals.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace halvo::app {
namespace {

int pipe_fds[2] = {-1, -1};

std::mutex& mu() {
    static std::mutex m;
    return m;
}
bool pending = false;
bool requested = false;

sigset_t exit_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

extern "C" void on_exit_signal(int sig) {
    int saved = errno;
    unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] auto n = ::write(pipe_fds[1], &b, 1);
    errno = saved;
}

void on_signal(int sig) {
    std::optional<shell::AppHandle> app;
    {
        std::lock_guard lk(mu());
        app = shell::global_app_handle();
        if (!app) {
            // The start-up is still under way: it winds down at its next step. A second signal
            // means the user does not want to wait.
            if (pending) std::_Exit(128 + sig);
            pending = true;
            return;
        }
        // A second signal while the exit is under way: the user does not want to wait.
        if (requested) std::_Exit(128 + sig);
        requested = true;
    }
    app->request_exit(0);
}

}  // namespace

void block_exit_signals() {
    auto set = exit_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void install_exit_signals() {
    block_exit_signals();
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) std::abort();
    ::fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
    // A handler, not only the mask: a thread that a library started before `main` blocked the
    // signals would otherwise take one with the default action and end the process outright.
    struct sigaction sa {};
    sa.sa_handler = on_exit_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    std::thread([] {
        // The one thread of ours that takes the signals.
        auto set = exit_set();
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        for (;;) {
            unsigned char b = 0;
            auto n = ::read(pipe_fds[0], &b, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n != 1) return;
            on_signal(b);
        }
    }).detach();
}

bool take_pending_exit() {
    std::lock_guard lk(mu());
    if (!pending || requested) return false;
    requested = true;
    return true;
}

void forward_pending_exit(const shell::AppHandle& app) {
    if (take_pending_exit()) app.request_exit(0);
}

}  // namespace halvo::app
