// The failure kinds of a sync cycle: one error value per kind, told apart by type at the end of
// the cycle, each with its debug form and its display text (English or Brazilian Portuguese).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/sync.hpp"

namespace halvo::sync::sync_failure {

struct PushRaceLost {
    std::uint32_t rounds = 0;
    std::string last;
};
struct DriveFull {
    std::uint64_t used = 0, limit = 0;
};
struct PullRaceLost {};
struct SpacePathRefused {
    enum class Form { link, outside_root } form = Form::link;
    std::string path;  // `rel` for a link, `abs` for a path outside the root
};
struct ConflictStorm {
    std::uint32_t conflicts = 0;
};
struct UnrelatedHistory {};
struct Holder {
    std::uint32_t pid = 0;
    std::string name;
};
struct StuckPath {
    std::string rel_path;
    std::vector<Holder> holders;
};
struct LandingStuck {
    std::vector<StuckPath> paths;
};
struct MassDeleteRefused {
    std::uint32_t deleted = 0, total = 0;
};
struct ScaleAskPending {
    records::ScaleAsk ask;
};
struct CheckoutRefused {
    std::vector<std::string> paths;
};
struct SuspendedMidCycle {
    std::chrono::nanoseconds slept{};
};
struct OtherAccountMayOwn {};

using SyncFailure =
    std::variant<PushRaceLost, DriveFull, PullRaceLost, SpacePathRefused, ConflictStorm,
                 UnrelatedHistory, LandingStuck, MassDeleteRefused, ScaleAskPending,
                 CheckoutRefused, SuspendedMidCycle, OtherAccountMayOwn>;

// The display text. `portuguese` is the user's language as decided when the text is produced;
// `own_pid` names this application's own process among the holders of a stuck path.
std::string display(const SyncFailure& failure, bool portuguese, std::uint32_t own_pid);
std::string display(const SyncFailure& failure, bool portuguese);

// The type name, for logs.
std::string_view kind_name(const SyncFailure& failure);

// 512 B, 1.0 KB, 1.5 MB, 2048.0 GB.
std::string size_text(std::uint64_t bytes);
// 93.5s, 250ms, 1.5µs, 7ns.
std::string duration_text(std::chrono::nanoseconds d);
// A path in double quotes with the escapes of a debug string.
std::string quoted(std::string_view path);

}  // namespace halvo::sync::sync_failure
