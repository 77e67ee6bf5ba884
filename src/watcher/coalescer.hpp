// The coalescing task of one workspace: bursts of changed paths folded into one pending set and
// applied as a batch after 150 ms of quiet or 1 s at the latest, still-changing paths retried up to
// 20 times, and lost notices turned into one workspace reconcile (2 s quiet, 30 s cap).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/ids.hpp"
#include "watcher/watch_channel.hpp"

namespace halvo::watcher {

inline constexpr std::chrono::milliseconds kQuietPeriod{150};
inline constexpr std::chrono::milliseconds kBatchDeadline{1000};
inline constexpr std::chrono::seconds kLossQuiet{2};
inline constexpr std::chrono::seconds kLossCap{30};
inline constexpr std::uint32_t kRetryLimit = 20;

// A batch: root-relative path to `gone`.
using ChangeBatch = std::map<std::string, bool>;

struct CoalescerHooks {
    Clock* clock = nullptr;
    Uuid workspace_id;
    // The watched root, for deciding `gone` again from the disk.
    std::filesystem::path root;
    // `process_event_batch`: applies a batch and gives the paths still being written.
    std::function<std::vector<std::string>(const ChangeBatch&)> apply_batch;
    // Starts the loss-recovery reconcile of the workspace without waiting for it.
    std::function<void()> spawn_reconcile;
};

// `run_coalescer`: runs until the channel's sending side closes and the last batch is applied.
// An exception from a hook ends the task (its caller closes the receiving side).
void run_coalescer(const CoalescerHooks& hooks, WatchChannel& rx);

// `exists_with_exact_name`: the parent folder lists an entry whose NFC name is byte-identical to
// the path's NFC file name; without a parent or a file name, whether the path's metadata reads.
bool exists_with_exact_name(const std::filesystem::path& path);

}  // namespace halvo::watcher
