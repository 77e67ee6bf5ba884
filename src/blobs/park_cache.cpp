// The park cache on disk: entries only ever appear by rename, so a reader sees a whole file or
// none; the janitor may remove an entry at any time, so "not there" is a normal outcome everywhere.
#include "blobs/park_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/error.hpp"
#include "core/log.hpp"

namespace halvo::blobs {
namespace fs = std::filesystem;

std::pair<std::string, std::uint64_t> hash_file_at(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Error(std::string(std::strerror(errno)))
            .context("open for hashing: " + path.string());
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    return watcher::sha256_fd(fd);
}

fs::path blob_cache_dir(const fs::path& space) {
    return space / ".git" / "kaddis-blob-cache";
}

fs::path blob_cache_entry(const fs::path& space, const std::string& sha256) {
    return blob_cache_dir(space) / sha256;
}

void park_in_blob_cache(const fs::path& space, const fs::path& source, const std::string& sha256) {
    auto entry = blob_cache_entry(space, sha256);
    std::error_code ec;
    fs::create_directories(entry.parent_path(), ec);
    if (ec) throw Error(ec.message());
    if (::rename(source.c_str(), entry.c_str()) != 0)
        throw Error(std::string(std::strerror(errno)))
            .context("park " + source.string() + " -> blob cache");
    // The modified time is the park time, which the janitor's 14 days count from.
    int fd = ::open(entry.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::futimens(fd, nullptr) != 0)
        log::get("halvo_lib::blobs")
            ->warn("blob cache: could not stamp the park time on {}: {}", sha256,
                   std::strerror(errno));
    if (fd >= 0) ::close(fd);
}

fs::path blob_cache_temp_path(const fs::path& space, const std::string& sha256) {
    static std::atomic<std::uint64_t> counter{0};
    auto n = counter.fetch_add(1);
    return blob_cache_dir(space) /
           (sha256 + "." + std::to_string(::getpid()) + "." + std::to_string(n) + ".tmp");
}

void park_lost_download(const fs::path& space, const fs::path& download, const std::string& sha256,
                        const std::string& winner, const std::string& where) {
    auto entry = blob_cache_entry(space, sha256);
    if (::rename(download.c_str(), entry.c_str()) == 0) return;
    log::get("halvo_lib::blobs")
        ->warn("blob {}: could not park the download that lost the race to {} at {}: {}", sha256,
               winner, where, std::strerror(errno));
    std::error_code ec;
    fs::remove(download, ec);
}

bool file_matches_blob(const fs::path& file, const BlobPointer& pointer) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;
    if (static_cast<std::uint64_t>(st.st_size) != pointer.size) return false;
    try {
        return hash_file_at(file).first == pointer.sha256;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace halvo::blobs
