// Cold and warm boot of the local index to "database ready", each beside a baseline run in the
// same process: the archive's own initdb + `pg_ctl start -w` (cold) and `pg_ctl start -w` (warm),
// and the cost of durable commits: a cold boot with synchronous_commit on against one with it off.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "db/local_index.hpp"
#include "db/server.hpp"
#include "platform/process.hpp"
#include "support/figure.hpp"

namespace fs = std::filesystem;
using namespace halvo;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void run_tool(const fs::path& program, std::vector<std::string> args) {
    platform::ChildSpec spec;
    spec.program = program;
    spec.args = std::move(args);
    spec.unprivileged_when_root = true;
    spec.unprivileged_uid = db::server_namespace_uid();
    auto out = platform::run(spec, std::chrono::minutes(2));
    if (out.status != 0) {
        std::fprintf(stderr, "%s failed: %s%s\n", program.c_str(), out.out.c_str(),
                     out.err.c_str());
        std::exit(1);
    }
}

struct Baseline {
    fs::path bin;
    fs::path root;
    std::string port;
    void initdb(const fs::path& data, const fs::path& pwfile) {
        run_tool(bin / "initdb", {"-D", data.string(), "-U", "postgres", "-A", "scram-sha-256",
                                  "-E", "UTF8", "--no-locale", "--pwfile=" + pwfile.string()});
    }
    void start(const fs::path& data) {
        run_tool(bin / "pg_ctl",
                 {"start", "-w", "-D", data.string(), "-l", (data / "start.log").string(), "-o",
                  "-p " + port +
                      " -c listen_addresses=127.0.0.1 -c unix_socket_directories= -c "
                      "lc_messages=C"});
    }
    void stop(const fs::path& data) {
        run_tool(bin / "pg_ctl", {"stop", "-w", "-m", "fast", "-D", data.string()});
    }
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    char tmpl[] = "/tmp/halvo-db-bench-XXXXXX";
    fs::path root = ::mkdtemp(tmpl);
    ::setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
    ::unsetenv("DATABASE_URL");
    ::unsetenv("KADDIS_SMOKE_BOOT");
    std::FILE* quiet = std::freopen("/dev/null", "a", stderr);  // the start-up's console lines
    (void)quiet;

    // An installed server for the baselines (the runner's own install, done once and not timed).
    db::ServerSettings s;
    s.installation_dir = root / "baseline-pg";
    s.data_dir = root / "baseline-unused";
    db::PgServer installer(s);
    installer.setup();
    Baseline base{installer.install_dir() / "bin", root, std::to_string(db::choose_free_port())};
    auto pwfile = root / "baseline.pw";
    {
        std::FILE* f = std::fopen(pwfile.c_str(), "w");
        std::fputs("benchmark-password\n", f);
        std::fclose(f);
    }

    std::vector<double> cold, cold_base, warm, warm_base, cold_async;
    db::LocalIndexOptions async;
    async.adjust_settings = [](db::ServerSettings& st) {
        st.configuration["synchronous_commit"] = "off";
    };
    for (int i = 0; i < rounds; ++i) {
        // Cold: fresh application data directory.
        auto app = root / ("app-" + std::to_string(i));
        auto t0 = Clock::now();
        {
            auto li = db::start_local_index(app);
            cold.push_back(ms_since(t0));
        }
        // The same cold boot with commits that do not wait for their WAL flush.
        t0 = Clock::now();
        {
            auto li = db::start_local_index(root / ("async-" + std::to_string(i)), async);
            cold_async.push_back(ms_since(t0));
        }
        // Baseline cold: initdb + pg_ctl start -w of the same kind of cluster.
        auto data = root / ("base-" + std::to_string(i));
        t0 = Clock::now();
        base.initdb(data, pwfile);
        base.start(data);
        cold_base.push_back(ms_since(t0));
        base.stop(data);

        // Warm: the same directories again.
        t0 = Clock::now();
        {
            auto li = db::start_local_index(app);
            warm.push_back(ms_since(t0));
        }
        t0 = Clock::now();
        base.start(data);
        warm_base.push_back(ms_since(t0));
        base.stop(data);
    }

    std::printf("local index boot to \"database ready\" (median of %d rounds)\n", rounds);
    std::printf(
        "  cold boot: %8.1f ms   baseline initdb + pg_ctl start -w: %8.1f ms   ratio %.2f (target "
        "<= 2)\n",
        median(cold), median(cold_base), median(cold) / median(cold_base));
    std::printf(
        "  warm boot: %8.1f ms   baseline pg_ctl start -w:          %8.1f ms   ratio %.2f (target "
        "<= 1.5)\n",
        median(warm), median(warm_base), median(warm) / median(warm_base));
    bench::print_figure("cold boot (install, initdb, migrate) vs initdb + pg_ctl start -w",
                        median(cold), median(cold_base), "ms", 2);
    bench::print_figure("warm boot to \"database ready\" vs pg_ctl start -w", median(warm),
                        median(warm_base), "ms", 1.5);
    std::printf(
        "  durable commits: cold boot with synchronous_commit on %8.1f ms, off %8.1f ms, ratio "
        "%.2f\n",
        median(cold), median(cold_async), median(cold) / median(cold_async));
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
