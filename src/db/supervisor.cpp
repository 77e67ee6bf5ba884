// The supervisor's tick loop, its probe and postmaster check, and the restart on the same port.
#include "db/supervisor.hpp"

#include <nlohmann/json.hpp>

#include "core/best_effort.hpp"
#include "core/lifecycle.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "db/job.hpp"
#include "db/probes.hpp"
#include "db/sweep.hpp"
#include "health/health.hpp"

namespace halvo::db {
namespace {

std::shared_ptr<spdlog::logger> lg() {
    return log::get("halvo_lib::embedded_db");
}
// Lines the log shipping carries to the cloud.
std::shared_ptr<spdlog::logger> diag() {
    return log::get("diag::halvo_lib::embedded_db");
}

struct State {
    std::uint32_t missed_pings = 0;
    std::chrono::milliseconds backoff{0};
    bool down = false;
    std::string reason;
};

void record_restart(const State& st, const char* outcome) {
    health::record_health_signal(
        "db_restarted", std::nullopt,
        {{"reason", st.reason}, {"misses", st.missed_pings}, {"outcome", outcome}});
}

enum class After { go_on, end };

After restart(State& st, EmbeddedServer& emb, const SupervisorContext& ctx) {
    if (!st.down) {
        st.down = true;
        ctx.emit(kLocalIndexDown);
        health::report_message(
            "embedded Postgres unreachable (" + st.reason + "); attempting restart",
            health::Level::warning);
    }
    lg()->warn(
        "local index unreachable ({} missed pings, postmaster {}); restarting the embedded "
        "Postgres",
        st.missed_pings, st.reason);
    {
        auto server = emb.server.lock();
        // The exit path stops the server itself.
        if (ctx.exiting()) return After::end;
        try {
            if (*server) (*server)->stop(ctx.settings.stop_limit);
        } catch (const std::exception&) {
            // A server that survived the stop is left to the sweeps below.
            log_best_effort_failure("halvo_lib::embedded_db",
                                    "stopping the server before a restart");
        }
        sweep_orphan_postgres(emb.data_dir);
        stop_orphan_postmaster(emb.data_dir);
        try {
            if (!*server) throw Error("no server runner");
            // The same runner instance: same data directory, configuration and port.
            (*server)->start();
        } catch (const std::exception& e) {
            auto chain = display_chain(e);
            lg()->error("embedded Postgres restart failed ({}): {}", st.reason, chain);
            health::report_message("embedded Postgres restart failed: " + chain,
                                   health::Level::error);
            record_restart(st, "failed");
            st.backoff = std::min(st.backoff * 2, ctx.settings.max_backoff);
            return After::go_on;
        }
        auto job = tie_postgres_to_job(emb.data_dir, (*server)->process());
        auto held = emb.job.lock();
        // Replacing the old handle ends whatever remained in the old job.
        *held = std::move(job);
    }
    record_restart(st, "restarted");
    auto misses = st.missed_pings;
    st.missed_pings = 0;
    if (probe_local_index(emb.url, ctx.settings.probe_limit)) {
        diag()->info("embedded Postgres restarted on the same port ({} after {} missed pings)",
                     st.reason, misses);
        st.backoff = ctx.settings.tick;
        st.down = false;
        ctx.emit(kLocalIndexUp);
    } else {
        lg()->warn(
            "embedded Postgres restarted ({} after {} missed pings) but is not answering yet; "
            "giving it the minute "
            "a live server gets",
            st.reason, misses);
    }
    return After::go_on;
}

}  // namespace

bool probe_local_index(const std::string& url, std::chrono::milliseconds limit) {
    // Connect and ping on this thread under one deadline: a frozen server costs the probe its
    // limit and leaves no thread behind, and the connection is closed whatever the ping gave.
    auto deadline = std::chrono::steady_clock::now() + limit;
    try {
        auto conn = Connection::open(url, deadline);
        return conn->ping(deadline);
    } catch (const std::exception&) {
        // Not answering is what the probe measures; the tick loop reports it.
        return false;
    }
}

bool postmaster_gone(const std::filesystem::path& data_dir) {
    auto pid = read_postmaster_pid(data_dir);
    if (!pid || !pid_is_alive(*pid)) return true;
    return !pid_is_live_postgres(*pid);
}

void run_db_supervisor(SupervisorContext ctx) {
    if (!ctx.exiting) ctx.exiting = [] { return lifecycle::db_supervisor_stop().load(); };
    if (!ctx.emit) ctx.emit = [](const std::string&) {};
    State st;
    st.backoff = ctx.settings.tick;
    for (;;) {
        if (!ctx.clock->sleep_for(st.down ? st.backoff : ctx.settings.tick, ctx.token)) return;
        if (ctx.exiting()) return;
        auto emb = ctx.lookup ? ctx.lookup() : nullptr;
        if (!emb) return;
        if (probe_local_index(emb->url, ctx.settings.probe_limit)) {
            if (st.missed_pings >= 2 && !st.down)
                diag()->info(
                    "local index answered again after {} missed pings; no restart was needed",
                    st.missed_pings);
            st.missed_pings = 0;
            st.backoff = ctx.settings.tick;
            if (st.down) {
                st.down = false;
                ctx.emit(kLocalIndexUp);
            }
            continue;
        }
        ++st.missed_pings;
        bool gone = true;
        try {
            auto dir = emb->data_dir;
            gone = rt::spawn_blocking([dir] { return postmaster_gone(dir); }).get();
        } catch (...) {
            gone = true;
        }
        if (gone && st.missed_pings >= ctx.settings.dead_threshold) {
            st.reason = "dead";
        } else if (!gone && st.missed_pings >= ctx.settings.hung_threshold) {
            st.reason = "hung";
        } else {
            if (st.missed_pings >= 2)
                lg()->warn(
                    "local index not answering ({} missed pings) but its postmaster is alive; "
                    "holding off the "
                    "restart",
                    st.missed_pings);
            continue;
        }
        if (restart(st, *emb, ctx) == After::end) return;
    }
}

}  // namespace halvo::db
