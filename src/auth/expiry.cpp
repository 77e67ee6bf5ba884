// Session expiry state and its events, emitted through the process-wide application handle.
#include "auth/expiry.hpp"

#include <atomic>
#include <optional>

#include "live/live.hpp"
#include "shell/shell.hpp"

namespace halvo::auth {
namespace {

std::mutex dead_mu;
std::optional<std::string> dead_token;

// The expired flag itself lives with the other process-wide state the shell's commands read.
shell::AppHandle app_or_empty() {
    auto app = shell::global_app_handle();
    return app ? *app : shell::AppHandle{};
}

}  // namespace

bool refresh_token_is_dead(const session::Session& s) {
    std::lock_guard lk(dead_mu);
    return dead_token && *dead_token == s.refresh_token;
}

void record_dead_refresh_token(const std::string& refresh_token) {
    std::lock_guard lk(dead_mu);
    dead_token = refresh_token;
}

void session_expired_event() {
    live::session_expired_event(app_or_empty());
}

void session_restored_event() {
    {
        std::lock_guard lk(dead_mu);
        dead_token.reset();
    }
    live::session_restored_event(app_or_empty());
    session_restored_notify().notify_waiters();
}

bool session_expired_flag() {
    return live::session_expired();
}

std::uint64_t RestoredNotify::generation() const {
    std::lock_guard lk(mu_);
    return generation_;
}

bool RestoredNotify::wait_for(std::uint64_t seen, std::chrono::milliseconds limit) const {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, limit, [&] { return generation_ != seen; });
}

void RestoredNotify::notify_waiters() {
    std::lock_guard lk(mu_);
    ++generation_;
    cv_.notify_all();
}

RestoredNotify& session_restored_notify() {
    static RestoredNotify notify;
    return notify;
}

void reset_expiry_state() {
    std::lock_guard lk(dead_mu);
    dead_token.reset();
}

}  // namespace halvo::auth
