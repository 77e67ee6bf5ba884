// The cloud-health signal: consecutive failed calls, the API and stream degraded flags, and the
// "cloud://health" event, emitted once per change through the application handle.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "shell/shell.hpp"

namespace halvo::cloud {

class CloudHealth {
  public:
    using HandleSource = std::function<std::optional<shell::AppHandle>()>;
    // The handle is asked for at each emission; no handle yet means the application is still
    // starting.
    explicit CloudHealth(HandleSource handle = &shell::global_app_handle);

    // A transport error or a 5xx final answer (`cloud_failure_streak`, `cloud_api_degraded`).
    void record_failure();
    // Any other final answer.
    void record_reachable();
    // `cloud_stream_degraded` (also called stream down): owned by the live event stream.
    void set_stream_degraded(bool down);
    // `emit_cloud_health`: emits {"degraded": shown} when the combined value changed since last
    // shown.
    void emit();

    bool degraded() const { return api_degraded() || stream_degraded_; }
    // `cloud_api_degraded`: three failures or more in a row.
    bool api_degraded() const { return streak_ >= 3; }
    std::uint32_t failure_streak() const { return streak_; }
    bool last_reported() const { return reported_; }
    // Back to the start state (tests).
    void reset();

  private:
    HandleSource handle_;
    std::atomic<std::uint32_t> streak_{0};
    std::atomic<bool> stream_degraded_{false};
    std::atomic<bool> reported_{false};
    // Orders the swap of the reported value with its event, so the last event is the current value.
    std::mutex emit_mu_;
};

// The process-wide instance that every authorised call reports to.
CloudHealth& cloud_health();
void emit_cloud_health();
// The command `cloud_degraded`: the API or the stream is degraded.
bool cloud_degraded();

}  // namespace halvo::cloud
