// The local index start-up and the server's stop at exit.
// Every failure after the server started ends it before the error goes back to the caller.
#include "db/local_index.hpp"

#include <atomic>
#include <cstdio>
#include <future>
#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "db/guards.hpp"
#include "db/migrate.hpp"
#include "db/start.hpp"
#include "health/health.hpp"
#include "platform/env.hpp"

namespace halvo::db {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

LocalIndex open_external(const std::string& url) {
    Pool pool = open_interactive_pool(url);
    try {
        Pool bg = open_background_pool(url);
        return LocalIndex{pool, bg, nullptr};
    } catch (...) {
        pool.close();
        throw;
    }
}

// Opens both pools, up to three attempts; the interactive pool of a failed attempt is closed.
std::pair<Pool, Pool> connect_with_retries(const std::string& url, const Sleeper& sleep) {
    for (int attempt = 1;; ++attempt) {
        try {
            Pool pool =
                with_context("open the interactive pool against the local server that just started",
                             [&] { return open_interactive_pool(url); });
            try {
                Pool bg = with_context(
                    "open the background pool against the local server that just started",
                    [&] { return open_background_pool(url); });
                if (attempt > 1) {
                    console_line("halvo: the local database answered on attempt " +
                                 std::to_string(attempt));
                    health::record_health_signal("db_slow_start", std::nullopt,
                                                 {{"attempts", attempt}, {"phase", "connect"}});
                    health::report_message("the local database needed " + std::to_string(attempt) +
                                               " connection attempts",
                                           health::Level::warning);
                }
                return {pool, bg};
            } catch (...) {
                pool.close();
                throw;
            }
        } catch (const Error& e) {
            if (attempt == 3) throw;
            console_line("halvo: connecting to the local database failed (attempt " +
                         std::to_string(attempt) + "/3): " + e.display() + "; retrying");
            sleep(attempt == 1 ? 2000ms : 5000ms);
        }
    }
}

}  // namespace

LocalIndex start_local_index(const fs::path& app_data_dir, const LocalIndexOptions& options) {
    if (auto url = platform::env_override("DATABASE_URL")) return open_external(*url);

    const auto data_dir = app_data_dir / "pgdata";
    sweep_orphan_postgres(data_dir);
    stop_orphan_postmaster(data_dir);
    move_aside_half_initialized(data_dir);
    console_line("halvo: starting embedded Postgres at " + data_dir.string());

    ServerSettings settings;
    settings.version_requirement = std::string("=") + kServerVersion;
    settings.data_dir = data_dir;
    settings.timeout = 120s;
    settings.configuration = server_configuration();
    settings.temporary = false;

    const auto candidate = app_data_dir / "pg";
    std::optional<fs::path> programdata;
    if (auto v = platform::env_var("ProgramData")) programdata = fs::path(*v);
    const auto chosen = choose_install_dir(app_data_dir, true, programdata);
    if (chosen.lexically_normal() != candidate.lexically_normal()) {
        console_line(
            "halvo: the Postgres install dir " + candidate.string() +
            " is not ASCII and initdb would refuse its own path; installing the server at " +
            chosen.string() + " instead");
        std::error_code ec;
        if (!fs::exists(chosen, ec))
            health::record_health_signal("repair_ran", std::nullopt,
                                         {{"kind", "pg_install_dir_relocated"}, {"n", 1}});
    }
    settings.installation_dir = chosen;
    if (options.adjust_settings) options.adjust_settings(settings);
    check_extracted_archive(settings.installation_dir / kServerVersion, settings.archive_sha256);

    std::unique_ptr<PgServer> server = start_with_retries(settings, data_dir, options.sleep);
    console_line("halvo: embedded Postgres started on port " +
                 std::to_string(server->settings().port));
    std::optional<JobHandle> job = tie_postgres_to_job(data_dir, server->process());

    try {
        // The first connection proves the password and the cluster. A password file that was lost
        // or replaced no longer opens the cluster it belongs to: reset the password through a
        // start only this user can reach, then go on.
        try {
            server->check_cluster();
        } catch (const std::exception& e) {
            if (!is_password_refusal(e)) {
                Error err = dynamic_cast<const Error*>(&e) ? *dynamic_cast<const Error*>(&e)
                                                           : Error(e.what());
                throw err.context("check the local server that just started");
            }
            console_line("halvo: the local server refused the stored password; resetting it");
            with_context("reset the local server's password", [&] {
                server->reset_password();
                job.reset();
                server->start();
                job = tie_postgres_to_job(data_dir, server->process());
                server->check_cluster();
            });
            health::record_health_signal("repair_ran", std::nullopt,
                                         {{"kind", "pg_password_reset"}, {"n", 1}});
        }
        bool exists = with_context("list the databases of the local server that just started",
                                   [&] { return server->database_exists(kIndexDatabase); });
        if (!exists)
            with_context("create the local index database on the server that just started",
                         [&] { server->create_database(kIndexDatabase); });
        // Last of a first start: initdb finished, the server started and answered with the stored
        // password, and the index database exists. Until this marker is written, the next start
        // moves the directory aside and makes it again.
        mark_data_dir_initialized(data_dir);
        auto url = server->url(kIndexDatabase);
        auto [pool, bg] = connect_with_retries(url, options.sleep);
        try {
            with_context("bring the local index's schema up to this build",
                         [&] { migrate_local_index(app_data_dir, kIndexDatabase, pool, *server); });
        } catch (...) {
            pool.close();
            bg.close();
            throw;
        }
        auto embedded = std::make_shared<EmbeddedServer>();
        embedded->url = url;
        embedded->data_dir = data_dir;
        *embedded->server.lock() = std::move(server);
        *embedded->job.lock() = std::move(job);
        return LocalIndex{pool, bg, embedded};
    } catch (...) {
        // The job first (it ends the server), then the handle (which stops a server still running).
        job.reset();
        server.reset();
        throw;
    }
}

void stop_embedded_postgres(const std::shared_ptr<EmbeddedServer>& embedded,
                            std::chrono::milliseconds limit, MonotonicNow now) {
    if (!embedded) return;
    auto lg = log::get("halvo_lib::embedded_db");
    if (!now) now = [] { return std::chrono::steady_clock::now(); };
    auto started = now();
    // A stop given up on must not run later, when a restart that held the lock lets go of it.
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    // True once no server runs; false when the time ran out first.
    auto fut = rt::spawn_blocking([embedded, abandoned, started, limit, now] {
        auto server = embedded->server.lock();
        if (abandoned->load()) return false;
        auto left = limit - std::chrono::duration_cast<std::chrono::milliseconds>(now() - started);
        if (left <= 0ms) return false;
        if (!*server) return true;
        // However little time is left, the stop is never escalated to a kill: a fast shutdown that
        // does not finish in time is dropped and goes on by itself. The server's parent-death
        // signal is a fast-shutdown request too, so the process exit does not cut it short.
        return (*server)->stop(left - std::min<std::chrono::milliseconds>(200ms, left / 10), false);
    });
    auto timed_out = [&] {
        abandoned->store(true);
        lg->warn("embedded Postgres stop timed out after {}s; the process exit takes it down",
                 std::chrono::duration_cast<std::chrono::seconds>(limit).count());
    };
    if (fut.wait_for(limit) != std::future_status::ready) return timed_out();
    auto secs = std::chrono::duration<double>(now() - started).count();
    try {
        if (!fut.get()) return timed_out();
        lg->info("embedded Postgres stopped in {:.1f}s", secs);
    } catch (const std::exception& e) {
        lg->warn("embedded Postgres stop failed after {:.1f}s: {}", secs, display_chain(e));
    }
}

}  // namespace halvo::db
