// Server start with retries and the version check.
// One handle exists at a time; a failed attempt's handle is released after the pause and sweeps.
#include "db/start.hpp"

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "db/guards.hpp"
#include "db/probes.hpp"
#include "health/health.hpp"

namespace halvo::db {
namespace fs = std::filesystem;

namespace {

Error as_error(const std::exception& e) {
    if (const auto* he = dynamic_cast<const Error*>(&e)) return *he;
    return Error(e.what());
}

}  // namespace

std::unique_ptr<PgServer> start_with_retries(const ServerSettings& settings,
                                             const fs::path& data_dir, const Sleeper& sleep) {
    const std::string version = kServerVersion;
    if (auto mismatch = check_data_dir_major(data_dir, version)) {
        health::record_health_signal("db_start_failed", std::nullopt,
                                     {{"phase", "major"},
                                      {"data_dir_major", mismatch->first},
                                      {"bundled_major", mismatch->second}});
        throw Error("the local index was created by Postgres " + mismatch->first +
                    " and this build ships Postgres " + mismatch->second +
                    "; a data directory cannot be opened across majors and this release carries no "
                    "upgrade step "
                    "for it \u2014 a defect in the build, not in your data (" +
                    data_dir.string() + ")");
    }
    for (int attempt = 1;; ++attempt) {
        auto server = std::make_unique<PgServer>(settings);
        std::string phase = "setup";
        std::optional<Error> failed;
        try {
            server->setup();
        } catch (const std::exception& e) {
            failed = as_error(e);
        }
        if (!failed) {
            if (server->resolved_requirement() != "=" + version) {
                // Not retried: another attempt would resolve the same server.
                auto reported = server->resolved_requirement();
                server.reset();
                throw Error("embedded Postgres version mismatch: this build resolves " + reported +
                            ", expected =" + version +
                            " \u2014 the build must set POSTGRESQL_VERSION=" + version);
            }
            write_archive_marker(server->install_dir(), settings.archive_sha256);
            phase = "start";
            try {
                server->start();
            } catch (const std::exception& e) {
                failed = as_error(e);
            }
        }
        if (failed) {
            if (attempt < 3) {
                pause_before_retry(phase, *failed, data_dir, attempt, sleep);
                server.reset();
                continue;
            }
            health::record_health_signal("db_start_failed", std::nullopt,
                                         {{"phase", phase}, {"attempts", 3}},
                                         start_failure_excerpt(data_dir, phase, failed->display()));
            auto evidence = start_failure_evidence(data_dir);
            server.reset();
            failed->context(evidence);
            throw *failed;
        }
        if (attempt > 1) {
            console_line("halvo: embedded Postgres came up on attempt " + std::to_string(attempt));
            health::record_health_signal("db_slow_start", std::nullopt, {{"attempts", attempt}});
            health::report_message(
                "embedded Postgres needed " + std::to_string(attempt) + " start attempts",
                health::Level::warning);
        }
        return server;
    }
}

}  // namespace halvo::db
