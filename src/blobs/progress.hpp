// `SyncProgress`: the progress handle a sync pass shares with the tasks it starts. The blob
// transfers raise its `activity` counter so a watcher of the counter sees a long transfer alive.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace halvo::blobs {

struct SyncProgress {
    std::shared_ptr<std::atomic<std::uint64_t>> activity =
        std::make_shared<std::atomic<std::uint64_t>>(0);

    void tick() const { activity->fetch_add(1, std::memory_order_relaxed); }
    std::uint64_t seen() const { return activity->load(std::memory_order_relaxed); }
};

}  // namespace halvo::blobs
