// Orphaned-server sweeps through the /proc process list, and the pause between start attempts.
// Everything here is best effort: the start goes on whatever the sweeps achieved.
#include "db/sweep.hpp"

#include "core/error.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "db/guards.hpp"
#include "db/probes.hpp"
#include "health/health.hpp"
#include "platform/proc.hpp"

namespace halvo::db {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

Sleeper real_sleeper() {
    return [](std::chrono::milliseconds d) { rt::sleep_for(d); };
}

void sweep_orphan_postgres(const fs::path& data_dir) {
    // The process list in the "<pid>\t<command line>" form, one server process a line.
    std::string listing;
    for (const auto& p : platform::list_processes("postgres"))
        listing += std::to_string(p.pid) + "\t" + p.command_line + "\n";
    auto dir_text = text::utf8_lossy(data_dir.string());
    for (const auto& raw : text::split(listing, '\n')) {
        std::string_view line(raw);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto parsed = parse_process_line(line);
        // Linux paths are case-sensitive: a folded match could name another instance's directory.
        if (!parsed || !cmdline_names_data_dir(dir_text, parsed->second, false)) continue;
        console_line("halvo: sweeping orphaned embedded Postgres (pid " +
                     std::to_string(parsed->first) + ", data dir match)");
        kill_process_tree(parsed->first);
    }
}

void stop_orphan_postmaster(const fs::path& data_dir) {
    auto lock = data_dir / "postmaster.pid";
    std::error_code ec;
    if (!fs::exists(lock, ec)) return;
    auto pid = read_postmaster_pid(data_dir);
    // A lock file that names no live server of this data directory is stale: an empty or damaged
    // one (the server refuses to start over it), a pid that is gone, or a pid now used by another
    // program or by another instance's server, which is never touched.
    if (!pid || !pid_is_alive(*pid) || !pid_serves_data_dir(*pid, data_dir)) {
        fs::remove(lock, ec);
        if (!pid)
            console_line("halvo: removed an empty or damaged postmaster.pid from " +
                         data_dir.string());
        return;
    }
    console_line("halvo: stopping orphaned embedded Postgres (pid " + std::to_string(*pid) + ")");
    kill_process_tree(*pid);
    if (pid_is_alive(*pid)) {
        console_line("halvo: orphaned embedded Postgres (pid " + std::to_string(*pid) +
                     ") is still alive; keeping its lock file");
        return;
    }
    fs::remove(lock, ec);
}

void kill_process_tree(std::int32_t pid) {
    platform::kill_process_tree(pid);
}

void pause_before_retry(const std::string& phase, const std::exception& error,
                        const fs::path& data_dir, int attempt, const Sleeper& sleep) {
    auto chain = display_chain(error);
    const auto* he = dynamic_cast<const Error*>(&error);
    std::string outer = he ? he->outermost() : std::string(error.what());
    console_line("halvo: embedded Postgres " + phase + " failed (attempt " +
                 std::to_string(attempt) + "/3): " + chain + "; retrying");
    health::report_message("embedded Postgres " + phase + " attempt " + std::to_string(attempt) +
                               "/3 failed: " + outer,
                           health::Level::warning);
    if (attempt == 1)
        sleep(2000ms);
    else if (attempt == 2)
        sleep(5000ms);
    sweep_orphan_postgres(data_dir);
    stop_orphan_postmaster(data_dir);
}

}  // namespace halvo::db
