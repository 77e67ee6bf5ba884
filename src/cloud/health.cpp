// The health counters and the once-per-change "cloud://health" event.
#include "cloud/health.hpp"
#include "core/best_effort.hpp"

#include <cstdint>

namespace halvo::cloud {

CloudHealth::CloudHealth(HandleSource handle) : handle_(std::move(handle)) {}

void CloudHealth::record_failure() {
    // The degraded flag is read off the streak itself, so concurrent calls can never leave a stale
    // flag behind; the count stops at its maximum rather than wrapping back to healthy.
    auto cur = streak_.load();
    while (cur != UINT32_MAX && !streak_.compare_exchange_weak(cur, cur + 1)) {
    }
}

void CloudHealth::record_reachable() {
    streak_ = 0;
}

void CloudHealth::set_stream_degraded(bool down) {
    stream_degraded_ = down;
}

void CloudHealth::emit() {
    // Emitting only posts to the main loop, so holding the lock here never waits on it.
    std::lock_guard lk(emit_mu_);
    bool shown = degraded();
    if (reported_.exchange(shown) == shown) return;
    std::optional<shell::AppHandle> app;
    try {
        app = handle_ ? handle_() : std::nullopt;
    } catch (const std::exception&) {
        return;
    }
    if (!app || !app->valid()) return;  // still starting: recorded, not emitted
    try {
        app->emit("cloud://health", shown ? R"({"degraded":true})" : R"({"degraded":false})");
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::cloud", "emitting cloud://health");
    }
}

void CloudHealth::reset() {
    streak_ = 0;
    stream_degraded_ = false;
    reported_ = false;
}

CloudHealth& cloud_health() {
    static CloudHealth health;
    return health;
}

void emit_cloud_health() {
    cloud_health().emit();
}

bool cloud_degraded() {
    return cloud_health().degraded();
}

}  // namespace halvo::cloud
