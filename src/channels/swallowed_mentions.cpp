// The swallowed-mention queue: gate, sweep, per-channel retry and single-row delete.
#include "channels/swallowed_mentions.hpp"

#include "core/best_effort.hpp"
#include "core/locks.hpp"
#include "core/log.hpp"
#include "core/record.hpp"
#include "core/runtime.hpp"
#include "db/app_state.hpp"
#include "dispatch/error_text.hpp"

namespace halvo::channels {

using namespace halvo::dispatch;

struct TurnAdopted {
    std::string channel_id;
    std::string root;
    std::string thread_id;
};
HALVO_RECORD(TurnAdopted, HALVO_F("channelId", channel_id), HALVO_F("root", root),
             HALVO_F("threadId", thread_id))

namespace {

// Held across a whole channel's retry; waiters are served in arrival order.
TicketLock& retry_lock() {
    static TicketLock lock;
    return lock;
}

}  // namespace

bool SweepGate::try_start() {
    std::lock_guard lk(mu_);
    auto now = clock_.monotonic();
    if (last_ && std::chrono::duration_cast<std::chrono::seconds>(now - *last_) < kSweepInterval)
        return false;
    last_ = now;
    return true;
}

SweepGate& swallowed_mention_sweep_gate() {
    static SweepGate gate;
    return gate;
}

void start_swallowed_mention_sweep(const shell::AppHandle& app, const db::Pool& pool) {
    if (!swallowed_mention_sweep_gate().try_start()) return;
    rt::spawn("swallowed_mention_sweep", [app, pool] { swallowed_mention_sweep(app, pool); });
}

void swallowed_mention_sweep(const shell::AppHandle& app, const db::Pool& pool) {
    std::vector<Uuid> channels;
    try {
        for (const auto& row :
             pool.query("select distinct channel_id from swallowed_channel_mentions"))
            channels.push_back(row.uuid("channel_id"));
    } catch (const std::exception&) {
        // A failed listing sweeps nothing this time.
        log_best_effort_failure("halvo_lib", "listing swallowed mentions");
    }
    for (const auto& channel : channels) retry_swallowed_mentions(app, channel);
}

void delete_swallowed_mention(const db::Pool& pool, const Uuid& channel_id,
                              const Uuid& root_message_id) {
    try {
        pool.execute(
            "delete from swallowed_channel_mentions where channel_id = $1 and root_message_id = $2",
            {channel_id, root_message_id});
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib", "deleting a swallowed mention");
    }
}

void retry_swallowed_mentions(const shell::AppHandle& app, const Uuid& channel_id) {
    std::lock_guard guard(retry_lock());
    auto* ctx = context::of(app);
    auto state = ctx ? ctx->index.get() : nullptr;
    auto runner = ctx ? ctx->channel_agent_turn.get() : nullptr;
    if (!state || !runner || !*runner) return;
    const auto& run_turn = *runner;
    const db::Pool& pool = state->pool;
    try {
        pool.execute(
            "delete from swallowed_channel_mentions\n"
            "          where channel_id = $1\n"
            "            and (attempts >= $2 or created_at < now() - make_interval(days => $3))",
            {channel_id, std::int32_t{kSwallowedMaxAttempts}, std::int32_t{kSwallowedMaxAgeDays}});
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib", "pruning old swallowed mentions");
    }
    db::Result rows;
    try {
        rows = pool.query(
            "select root_message_id, home_project_id, agent_id, turn_id\n"
            "           from swallowed_channel_mentions where channel_id = $1 order by created_at",
            {channel_id});
    } catch (const std::exception& e) {
        log::get("halvo_lib")
            ->warn("channels: failed to read the swallowed-mention queue: {}", error_message(e));
        return;
    }
    for (const auto& row : rows) {
        ChannelTurnRequest req{row.opt_text("agent_id"), row.uuid("home_project_id"), channel_id,
                               row.uuid("root_message_id"), row.text("turn_id")};
        try {
            auto thread_id = run_turn(pool, req);
            if (thread_id) {
                try {
                    app.emit("channels://turn-adopted",
                             rec::write(TurnAdopted{channel_id.hyphenated(),
                                                    req.root_message_id.hyphenated(), *thread_id}));
                } catch (const std::exception&) {
                    log_best_effort_failure("halvo_lib", "emitting channels://turn-adopted");
                }
            }
        } catch (const std::exception& e) {
            log::get("halvo_lib")
                ->warn("channel {}: swallowed-mention re-dispatch failed for root {}: {}",
                       channel_id.hyphenated(), req.root_message_id.hyphenated(), error_message(e));
            try {
                pool.execute(
                    "update swallowed_channel_mentions set attempts = attempts + 1\n"
                    "                      where channel_id = $1 and root_message_id = $2",
                    {channel_id, req.root_message_id});
            } catch (const std::exception&) {
                log_best_effort_failure("halvo_lib", "counting a swallowed-mention attempt");
            }
        }
    }
}

}  // namespace halvo::channels
