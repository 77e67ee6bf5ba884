// The dump child process, the backup file names and the retention of pre-migration dumps.
#include "db/backup.hpp"

#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "core/error.hpp"
#include "core/text.hpp"
#include "db/bundled.hpp"
#include "platform/process.hpp"

namespace halvo::db {

namespace fs = std::filesystem;

fs::path pg_dump_program(const fs::path& install_dir) {
    auto own = install_dir / "bin" / "pg_dump";
    std::error_code ec;
    if (fs::exists(own, ec)) return own;
    auto dumper = bundled_file("halvo-pg-dump", HALVO_PG_DUMP_BUILD_PATH);
    if (fs::exists(dumper, ec)) return dumper;
    return own;
}

void pg_dump_backup(const DumpTarget& target, const std::string& database, const fs::path& file,
                    const DumpOptions& options) {
    platform::ChildSpec spec;
    spec.program = options.program ? *options.program : pg_dump_program(target.install_dir);
    spec.args = {"--host",     target.host,     "--port",   std::to_string(target.port),
                 "--username", target.username, "--dbname", database,
                 "--file",     file.string()};
    spec.env["PGPASSWORD"] = target.password;
    spec.in = platform::Stdio::null;
    platform::Output out;
    try {
        out = platform::run(spec, options.limit);
    } catch (const Error& e) {
        // The spawner says "start {program} (step): {os error}"; keep the operating system's words.
        std::string cause = e.root_cause();
        if (auto pos = cause.find("): ");
            text::starts_with(cause, "start ") && pos != std::string::npos)
            cause = cause.substr(pos + 3);
        throw Error("run " + spec.program.string() + ": " + cause);
    }
    if (out.timed_out) {
        auto secs = std::chrono::duration_cast<std::chrono::seconds>(options.limit).count();
        throw Error("pg_dump exceeded " + std::to_string(secs) + "s and was killed");
    }
    if (out.status != 0)
        throw Error("pg_dump failed: " + std::string(text::trim(text::utf8_lossy(out.err))));
}

std::string utc_file_stamp(std::chrono::system_clock::time_point t) {
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

fs::path backups_dir(const fs::path& app_data_dir) {
    return app_data_dir / "backups";
}

fs::path pre_rebuild_dump_path(const fs::path& app_data_dir,
                               const std::vector<std::int64_t>& versions) {
    auto dir = backups_dir(app_data_dir);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw Error(ec.message()).context("create the backup directory " + dir.string());
    std::int64_t top = versions.empty() ? 0 : *std::max_element(versions.begin(), versions.end());
    return dir / ("pre-rebuild-" + std::to_string(top) + "-" +
                  utc_file_stamp(std::chrono::system_clock::now()) + ".sql");
}

void prune_pre_migrate_backups(const fs::path& backups) {
    struct Entry {
        fs::path path;
        std::optional<fs::file_time_type> mtime;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(backups, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        std::string name = it->path().filename().string();
        if (!text::is_valid_utf8(name) || !text::starts_with(name, "pre-migrate-") ||
            !text::ends_with(name, ".sql"))
            continue;
        std::error_code tec;
        auto t = fs::last_write_time(it->path(), tec);
        entries.push_back({it->path(), tec ? std::nullopt : std::optional(t)});
    }
    // Oldest first; an unreadable time sorts before every readable one.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (!a.mtime || !b.mtime) return !a.mtime && b.mtime;
        return *a.mtime < *b.mtime;
    });
    for (std::size_t i = 0; i + kPreMigrateDumpsKept < entries.size(); ++i) {
        std::error_code rec;
        fs::remove(entries[i].path, rec);
    }
}

}  // namespace halvo::db
