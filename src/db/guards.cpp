// Start-up guards on the local file system; each says on the console what it repaired and
// records a repair_ran health signal.
#include "db/guards.hpp"

#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "core/best_effort.hpp"
#include "core/text.hpp"
#include "db/probes.hpp"
#include "health/health.hpp"
#include "platform/fs.hpp"

namespace halvo::db {
namespace fs = std::filesystem;

namespace {

void repair_ran(const char* kind) {
    health::record_health_signal("repair_ran", std::nullopt, {{"kind", kind}, {"n", 1}});
}

std::optional<std::string> read_utf8(const fs::path& p) {
    auto t = platform::read_file(p);
    if (!t || !text::is_valid_utf8(*t)) return std::nullopt;
    return t;
}

std::string major_of(std::string_view version) {
    auto v = text::trim(version);
    auto dot = v.find('.');
    if (dot != std::string_view::npos) v = v.substr(0, dot);
    if (v.empty()) return {};
    for (char c : v)
        if (c < '0' || c > '9') return {};
    return std::string(v);
}

}  // namespace

void console_line(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

std::string utc_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

fs::path choose_install_dir(const fs::path& base, bool require_ascii,
                            const std::optional<fs::path>& programdata) {
    auto candidate = base / "pg";
    if (!require_ascii || text::is_ascii(candidate.string())) return candidate;
    if (!programdata) return candidate;
    auto alt = *programdata / "Kaddis" / "pg";
    if (text::is_ascii(alt.string())) return alt;
    return candidate;
}

void check_extracted_archive(const fs::path& version_dir, const std::string& digest) {
    std::error_code ec;
    if (!fs::is_directory(version_dir, ec)) return;
    auto marker = read_utf8(version_dir / kArchiveMarker);
    if (marker && text::trim(*marker) == digest) return;
    fs::remove_all(version_dir, ec);
    if (ec) {
        console_line("halvo: the extracted Postgres at " + version_dir.string() +
                     " is not this build's archive and could not be removed (" + ec.message() +
                     "); leaving it for the start to explain");
        return;
    }
    console_line("halvo: the extracted Postgres at " + version_dir.string() +
                 " is not this build's archive; removed it so the bundled one is extracted");
    repair_ran("pg_install_refreshed");
}

void write_archive_marker(const fs::path& version_dir, const std::string& digest) {
    try {
        platform::write_file_atomic(version_dir / kArchiveMarker, digest + "\n");
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::db", "writing the archive marker");
    }
}

std::map<std::string, std::string> server_configuration() {
    return {{"lc_messages", "C"}};
}

std::optional<fs::path> move_aside_half_initialized(const fs::path& data_dir) {
    std::error_code ec;
    if (fs::exists(data_dir / kInitializedMarker, ec)) return std::nullopt;
    if (!fs::is_directory(data_dir, ec) || fs::is_empty(data_dir, ec)) return std::nullopt;
    // The marker is written last, after initdb, the first start and its checks: a directory
    // without it never finished, however complete its files look (an initdb or first start
    // killed half-way leaves a cluster that fails every later start). A directory of another
    // major is left for the major check to refuse untouched.
    if (auto version = read_utf8(data_dir / "PG_VERSION")) {
        auto major = major_of(*version);
        if (!major.empty() && major != major_of(kServerVersion)) return std::nullopt;
    }
    // A server of this directory that outlived its sweep still holds it.
    if (auto pid = read_postmaster_pid(data_dir); pid && pid_serves_data_dir(*pid, data_dir))
        return std::nullopt;
    const auto base = "pgdata.incomplete-" + utc_stamp();
    auto target = data_dir.parent_path() / base;
    // Two interrupted starts within one second would share a stamp.
    for (int n = 2; n < 100 && fs::symlink_status(target, ec).type() != fs::file_type::not_found;
         ++n)
        target = data_dir.parent_path() / (base + "-" + std::to_string(n));
    try {
        platform::rename_no_replace(data_dir, target);
    } catch (const std::exception& e) {
        console_line(
            std::string(
                "halvo: the local index looks half-initialized but could not be moved aside (") +
            e.what() + "); leaving it for the start to explain");
        return std::nullopt;
    }
    console_line("halvo: the local index was never finished initializing; moved it aside to " +
                 target.string() + " and starting fresh");
    repair_ran("incomplete_initdb_moved_aside");
    return target;
}

void mark_data_dir_initialized(const fs::path& data_dir) {
    std::error_code ec;
    if (fs::exists(data_dir / kInitializedMarker, ec)) return;
    try {
        platform::WriteOptions opt;
        opt.exclusive = true;
        opt.mode = 0600;
        platform::write_file_atomic(data_dir / kInitializedMarker, kInitializedText, opt);
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::db", "writing the initialized marker");
    }
}

std::optional<std::pair<std::string, std::string>> check_data_dir_major(
    const fs::path& data_dir, const std::string& version) {
    auto text = read_utf8(data_dir / "PG_VERSION");
    if (!text) return std::nullopt;
    auto data_major = major_of(*text);
    auto build_major = major_of(version);
    if (data_major.empty() || build_major.empty() || data_major == build_major) return std::nullopt;
    return std::make_pair(data_major, build_major);
}

}  // namespace halvo::db
