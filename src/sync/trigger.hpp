// The sync trigger channel: requests to sync one Space, each with its trigger word, and the touch a
// batch commit sends. The sync scheduler drains it; until a scheduler runs in this build the
// requests wait in a bounded queue (the oldest dropped beyond its capacity), so nothing blocks.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/ids.hpp"

namespace halvo::sync {

struct SyncTrigger {
    Uuid project_id;
    // Empty for a touch (a batch made a new commit).
    std::string trigger;
    bool operator==(const SyncTrigger&) const = default;
};

inline constexpr std::size_t kSyncTriggerCapacity = 4096;

// `request_sync`: queues a sync of the Space; returns at once.
void request_sync(const Uuid& project_id, std::string_view trigger);
// `touch`: a Space's repository has a new commit to push.
void touch_sync(const Uuid& project_id);
// The scheduler's side: the next queued trigger, or nothing when the queue is empty.
std::optional<SyncTrigger> next_sync_trigger();

}  // namespace halvo::sync
