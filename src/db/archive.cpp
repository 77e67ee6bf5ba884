// Installing the server from its archive: the SHA-256 is checked first, then the platform layer's
// checked extraction fills a private sibling folder, which is renamed into place.

#include <filesystem>
#include <vector>

#include "core/error.hpp"
#include "core/hash.hpp"
#include "core/ids.hpp"
#include "db/server.hpp"
#include "platform/archive.hpp"
#include "platform/fs.hpp"

namespace halvo::db {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxEntries = 20'000;
constexpr std::uint64_t kMaxExpandedBytes = 2ull << 30;

void extract_into(const std::string& bytes, const fs::path& root) {
    platform::ExtractOptions options;
    // The server's libraries carry relative links to their versioned files.
    options.relative_links = true;
    options.max_entries = kMaxEntries;
    options.max_expanded_bytes = kMaxExpandedBytes;
    platform::extract_tar_gz_bytes(bytes, root, options);
}

}  // namespace

void extract_server_archive(const fs::path& archive, const std::string& sha256,
                            const fs::path& dest) {
    auto bytes = platform::read_file(archive);
    if (!bytes)
        throw Error("the PostgreSQL server archive " + archive.string() +
                    " is missing or unreadable");
    auto digest = hash::sha256_hex(*bytes);
    if (digest != sha256)
        throw Error("the PostgreSQL server archive " + archive.string() +
                    " is corrupt: its SHA-256 is " + digest + ", this build expects " + sha256);
    fs::create_directories(dest.parent_path());
    // An extraction cut short (the process killed) leaves its private folder behind: nothing of
    // the user's, and a server's worth of space each time.
    std::error_code ec;
    const auto partial_prefix = dest.filename().string() + ".partial-";
    std::vector<fs::path> partial;
    for (auto& e : fs::directory_iterator(dest.parent_path(), ec))
        if (e.path().filename().string().rfind(partial_prefix, 0) == 0) partial.push_back(e.path());
    for (auto& p : partial) fs::remove_all(p, ec);
    auto tmp = dest.parent_path() /
               (dest.filename().string() + ".partial-" + random_text(8, "abcdefghijklmnop"));
    try {
        fs::create_directory(tmp);
        extract_into(*bytes, tmp);
    } catch (Error& e) {
        fs::remove_all(tmp, ec);
        e.context("extract the PostgreSQL server archive " + archive.string());
        throw;
    }
    fs::rename(tmp, dest, ec);
    if (ec) {
        fs::remove_all(tmp, ec);
        // Another process may have installed the same version in the meantime.
        if (!fs::exists(dest / "bin" / "postgres"))
            throw Error("install the PostgreSQL server at " + dest.string() + ": " + ec.message());
    }
}

}  // namespace halvo::db
