// Channel mentions that arrived while their thread's agent turn was busy: the durable queue in
// `swallowed_channel_mentions` is re-dispatched when a turn of the channel ends and in a sweep when
// the live event stream connects (at most once per 900 seconds).
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "context/app_context.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "db/pool.hpp"
#include "shell/shell.hpp"

namespace halvo::channels {

// What a re-dispatch asks of the agents-in-channels module (`run_channel_agent_turn`).
struct ChannelTurnRequest {
    std::optional<std::string> agent_id;  // the answering agent's declared identity
    Uuid home_project_id;
    Uuid channel_id;
    Uuid root_message_id;
    std::optional<std::string> expected_turn_id;  // the row's running turn on a re-dispatch
};
// The local thread id when a new turn started here; none when the cloud reports an active turn;
// throws on any failure. App sets it in the application context (`channel_agent_turn`); until
// then retries do nothing.
using RunChannelAgentTurn = context::RunChannelAgentTurn;

inline constexpr int kSwallowedMaxAttempts = 5;
inline constexpr int kSwallowedMaxAgeDays = 7;
inline constexpr std::chrono::seconds kSweepInterval{900};

// The connect-time sweep's gate: admits a start when none was recorded or the last one began 900
// or more whole seconds ago, and records the start before the sweep runs.
class SweepGate {
  public:
    explicit SweepGate(Clock& clock = system_clock()) : clock_(clock) {}
    bool try_start();

  private:
    Clock& clock_;
    std::mutex mu_;
    std::optional<Clock::MonoTime> last_;
};
SweepGate& swallowed_mention_sweep_gate();

// Called by the live event stream each time its connection is accepted; returns at once.
void start_swallowed_mention_sweep(const shell::AppHandle& app, const db::Pool& pool);
// Retries every channel that has queued rows, one channel after another.
void swallowed_mention_sweep(const shell::AppHandle& app, const db::Pool& pool);
// Re-dispatches the queued rows of one channel (all retries of the process run one at a time).
void retry_swallowed_mentions(const shell::AppHandle& app, const Uuid& channel_id);
// Deletes one row; failures are ignored.
void delete_swallowed_mention(const db::Pool& pool, const Uuid& channel_id,
                              const Uuid& root_message_id);

}  // namespace halvo::channels
