// Smoke-test switch, directory and result lines.
#include "paths/smoke.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "core/text.hpp"
#include "platform/env.hpp"
#include "platform/folders.hpp"

namespace halvo::paths {
namespace {

constexpr const char* kSep = " \u2014 ";

void write_out_file(const std::string& content) {
    auto out = platform::env_non_blank("KADDIS_SMOKE_OUT");
    if (!out) return;
    std::ofstream f(*out, std::ios::binary | std::ios::trunc);
    if (f) f << content;
}

}  // namespace

bool smoke_boot_enabled() {
    return platform::env_non_blank("KADDIS_SMOKE_BOOT").has_value();
}

namespace {
// Set when this process made the throw-away directory itself (no KADDIS_SMOKE_DIR).
std::atomic<bool> made_default_dir{false};
}  // namespace

const std::filesystem::path& smoke_dir() {
    static std::once_flag once;
    static std::filesystem::path dir;
    std::call_once(once, [] {
        if (auto d = platform::env_non_blank("KADDIS_SMOKE_DIR")) {
            dir = *d;
            std::error_code ec;
            std::filesystem::create_directories(dir, ec);
            return;
        }
        dir = platform::temp_folder() / ("kaddis-smoke-" + std::to_string(::getpid()));
        // The shared temporary folder is writable by everyone: create the directory ourselves,
        // owner-only, and refuse one that another user prepared for us.
        if (::mkdir(dir.c_str(), 0700) != 0) {
            struct stat st {};
            if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
                st.st_uid != ::geteuid()) {
                std::fprintf(stderr,
                             "halvo: refusing smoke-test directory %s (not a directory of ours)\n",
                             dir.c_str());
                std::_Exit(1);
            }
            ::chmod(dir.c_str(), 0700);
        }
        made_default_dir = true;
    });
    return dir;
}

void remove_default_smoke_dir() {
    if (!made_default_dir.exchange(false)) return;
    // The folder is ours alone (0700); remove_all deletes links without following them.
    std::error_code ec;
    std::filesystem::remove_all(smoke_dir(), ec);
}

void report_smoke_result(bool success, const std::string& detail) {
    std::string line = std::string(success ? "KADDIS_SMOKE_BOOT: OK" : "KADDIS_SMOKE_BOOT: FAIL") +
                       kSep + detail + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    write_out_file(line);
}

void report_smoke_secondary() {
    std::string line = std::string("KADDIS_SMOKE_SECONDARY: OK") + kSep +
                       "lock held by the primary; exiting without touching the database\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    write_out_file("KADDIS_SMOKE_SECONDARY: OK\n");
}

std::optional<long> smoke_hold_ms() {
    auto v = platform::env_var("KADDIS_SMOKE_HOLD_MS");
    if (!v) return std::nullopt;
    auto n = text::parse_u64(text::trim(*v));
    if (!n || *n == 0) return std::nullopt;
    return static_cast<long>(std::min<std::uint64_t>(*n, 120000));
}

}  // namespace halvo::paths
