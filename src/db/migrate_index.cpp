// The stages of bringing the local index up to this build: newer-index check, added-only boot,
// breaking downgrade with its question, backup and migration, and the recovery of a failed run.
#include "db/migrate_index.hpp"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "db/migrator.hpp"
#include "db/rebuild.hpp"
#include "db/recovery.hpp"
#include "health/health.hpp"

namespace halvo::db {

namespace fs = std::filesystem;

namespace {

void line(const std::string& text) {
    std::fprintf(stderr, "halvo: %s\n", text.c_str());
    std::fflush(stderr);
}

[[noreturn]] void quit(const MigrateEnv& env, const std::string& title, const std::string& body) {
    if (env.before_exit) env.before_exit();
    if (env.close_without_changes) env.close_without_changes(title, body);
    close_without_changes(title, body);
}

// Dump first, then rebuild: no data is removed before a copy of it exists.
fs::path dump_and_rebuild(const MigrateEnv& env, const std::vector<std::int64_t>& versions) {
    fs::path path = pre_rebuild_dump_path(env.app_data_dir, versions);
    line("copying the local index to " + path.string());
    with_context("copy the local index aside before rebuilding it",
                 [&] { pg_dump_backup(env.dump, env.database, path, env.dump_options); });
    rebuild_local_index(*env.pool, migrations::MigrationSet{env.set->migrations});
    return path;
}

MigrateOutcome added_only(const MigrateEnv& env, const NewerIndexCheck& check) {
    auto list = bracketed_versions(check.versions);
    line("the local index carries newer changes (" + list + ") that only add — booting on it");
    health::report_message("booted a local index newer than this build (added-only: " + list + ")",
                           health::Level::info);
    run_migrations(*env.pool, migrations::migrator_ignoring_unknown(*env.set));
    line("embedded Postgres ready (newer index, compatible)");
    return MigrateOutcome::newer_compatible;
}

MigrateOutcome breaking(const MigrateEnv& env, const NewerIndexCheck& check) {
    std::string text = describe_schema_breaks(NewerIndex{check.versions, check.reasons});
    line(text);
    health::report_message("local index newer than this build: " + text, health::Level::warning);
    if (!ask_rebuild_newer_index())
        quit(env, "Kaddis was closed without changing anything.",
             text +
                 "\n\nThe index was left exactly as it was. Reinstall the newer version of Kaddis "
                 "to keep using it.");
    fs::path path = dump_and_rebuild(env, check.versions);
    health::report_message("rebuilt the local index after a downgrade", health::Level::warning);
    line("embedded Postgres ready (index rebuilt; previous index saved at " + path.string() + ")");
    return MigrateOutcome::rebuilt_after_downgrade;
}

void backup_before_migrating(const MigrateEnv& env, std::int64_t from, std::int64_t to) {
    fs::path folder = backups_dir(env.app_data_dir);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        line("pre-migration backup skipped (cannot create " + folder.string() +
             "): " + ec.message());
        return;
    }
    fs::path path = folder / ("pre-migrate-" + std::to_string(from) + "-to-" + std::to_string(to) +
                              "-" + utc_file_stamp(std::chrono::system_clock::now()) + ".sql");
    line("backing up database before migrating " + std::to_string(from) + " -> " +
         std::to_string(to) + " (" + path.string() + ")");
    try {
        pg_dump_backup(env.dump, env.database, path, env.dump_options);
    } catch (const std::exception& e) {
        line("pre-migration backup failed (continuing): " + display_chain(e));
        return;
    }
    prune_pre_migrate_backups(folder);
}

MigrateOutcome failed(const MigrateEnv& env, const std::exception& runner_error) {
    std::string error = display_chain(runner_error);
    line("Kaddis could not update the local index to this version: " + error);
    health::report_message("migration failed on this machine's data: " + error,
                           health::Level::error);
    if (!ask_rebuild(failed_migration_title(), failed_migration_body())) {
        Error e(error);
        if (auto* he = dynamic_cast<const Error*>(&runner_error)) e = *he;
        e.context("apply this version's migrations to the local index");
        throw e;
    }
    std::int64_t version = 0;
    try {
        version = applied_maximum(*env.pool).value_or(0);
    } catch (const std::exception&) {
        version = 0;
    }
    fs::path path = dump_and_rebuild(env, {version});
    health::report_message("rebuilt the local index after a failed migration",
                           health::Level::warning);
    health::record_health_signal("repair_ran", std::nullopt,
                                 {{"kind", "rebuild_after_failed_migration"}, {"n", 1}});
    line(
        "embedded Postgres ready (index rebuilt after a failed migration; previous index saved "
        "at " +
        path.string() + ")");
    return MigrateOutcome::rebuilt_after_failure;
}

}  // namespace

NewerIndexCheck newer_index_check(const Pool& pool, const migrations::MigrationSet& set) {
    std::vector<std::int64_t> applied;
    try {
        applied = applied_versions(pool);
    } catch (const DbError& e) {
        if (e.sqlstate() == "42P01") return {};
        Error out = e;
        out.context("read the versions the local index has applied");
        throw out;
    } catch (Error& e) {
        e.context("read the versions the local index has applied");
        throw;
    }
    NewerIndexCheck check;
    for (auto v : applied)
        if (!set.contains(v)) check.versions.push_back(v);
    if (check.versions.empty()) return {};
    std::sort(check.versions.begin(), check.versions.end());
    std::string array = "{";
    for (std::size_t i = 0; i < check.versions.size(); ++i)
        array += (i ? "," : "") + std::to_string(check.versions[i]);
    array += "}";
    try {
        auto rows = pool.query(
            "select version, reason from schema_breaks where version = any($1) order by version",
            {array});
        for (const Row& r : rows) check.reasons.push_back(r.text("reason"));
        check.kind = check.reasons.empty() ? NewerIndexCheck::Kind::added_only
                                           : NewerIndexCheck::Kind::breaking;
    } catch (const std::exception&) {
        check.kind = NewerIndexCheck::Kind::breaking;
        check.reasons = {kUninspectableReason};
    }
    return check;
}

MigrateOutcome migrate_local_index_with(const MigrateEnv& env) {
    NewerIndexCheck check = newer_index_check(*env.pool, *env.set);
    if (check.kind == NewerIndexCheck::Kind::added_only) return added_only(env, check);
    if (check.kind == NewerIndexCheck::Kind::breaking) return breaking(env, check);

    std::int64_t build = env.set->build_version();
    std::optional<std::int64_t> from;
    try {
        from = applied_maximum(*env.pool).value_or(0);
    } catch (const std::exception&) {
        // A new database has no bookkeeping table yet: nothing to back up.
    }
    if (from && *from < build) backup_before_migrating(env, *from, build);
    try {
        run_migrations(*env.pool, *env.set);
    } catch (const std::exception& e) {
        return failed(env, e);
    }
    line("embedded Postgres ready (migrations applied)");
    return MigrateOutcome::migrated;
}

}  // namespace halvo::db
