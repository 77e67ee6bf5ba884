// Time of a fresh migration of the local index to the newest version: every run applies the whole
// embedded set to a new, empty database on one real server; the median and the spread are printed.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "db/migrator.hpp"
#include "db/server.hpp"
#include "support/figure.hpp"

namespace fs = std::filesystem;
using namespace halvo;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    char tmpl[] = "/tmp/halvo-migrations-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::path root(tmpl);
    std::vector<double> ms;
    try {
        db::ServerSettings settings;
        settings.installation_dir = root / "pg";
        settings.data_dir = root / "pgdata";
        settings.configuration = {{"lc_messages", "C"}};
        db::PgServer server(settings);
        server.setup();
        server.start();
        const auto& set = migrations::embedded_migrations();
        for (int i = 0; i < runs; ++i) {
            std::string name = "fresh_" + std::to_string(i);
            server.create_database(name);
            auto pool = db::open_interactive_pool(server.url(name));
            auto t0 = Clock::now();
            db::run_migrations(pool, set);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            pool.close();
        }
        server.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "migrations_bench: %s\n", e.what());
        fs::remove_all(root);
        return 1;
    }
    fs::remove_all(root);
    std::sort(ms.begin(), ms.end());
    double median = ms[ms.size() / 2];
    std::printf(
        "fresh migration to version %lld (%d runs): median %.0f ms, min %.0f ms, max %.0f ms; "
        "target < 2000 ms: %s\n",
        static_cast<long long>(migrations::embedded_migrations().build_version()), runs, median,
        ms.front(), ms.back(), median < 2000 ? "met" : "MISSED");
    bench::print_limit_figure("fresh migration of every version", median, 2000, "ms");
    return 0;
}
