// The health counters and the once-per-change "cloud://health" event.
#include "cloud/health.hpp"

namespace halvo::cloud {

CloudHealth::CloudHealth(HandleSource handle) : handle_(std::move(handle)) {}

void CloudHealth::record_failure() {
    // The value before the addition: the third failure in a row (2 before it) turns degraded on.
    // The counter wraps at 2^32; the flag keeps to the earlier value so a wrap never clears it.
    auto before = streak_.fetch_add(1);
    api_degraded_ = before >= 2;
}

void CloudHealth::record_reachable() {
    streak_ = 0;
    api_degraded_ = false;
}

void CloudHealth::set_stream_degraded(bool down) {
    stream_degraded_ = down;
}

void CloudHealth::emit() {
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
    }
}

void CloudHealth::reset() {
    streak_ = 0;
    api_degraded_ = false;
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
