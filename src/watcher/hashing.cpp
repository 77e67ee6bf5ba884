// Hashing of one Space file: the gates in their order, the blob digest on the blocking pool, the
// stamp under the stamp lock, and the changed-while-read check against the first reading.
#include "watcher/hashing.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/error.hpp"
#include "core/hash.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "platform/fs.hpp"
#include "watcher/path_gates.hpp"
#include "watcher/space_write.hpp"
#include "watcher/stamp.hpp"

namespace halvo::watcher {
namespace fs = std::filesystem;

namespace {

Error io_error(const fs::path& p, int err) {
    return Error(p.string() + ": " + std::strerror(err));
}

std::string read_whole(const fs::path& full) {
    platform::UniqueFd fd(::open(full.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) throw io_error(full, errno);
    std::string out;
    char buf[65536];
    for (;;) {
        auto n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw io_error(full, errno);
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

HashResult settle(const fs::path& full, const FileStat& first, std::string bytes) {
    auto again = stat_following(full);
    if (!again.same_content_stamp(first)) return {ChangedWhileRead{}, std::nullopt};
    auto hash = hash::sha256_hex(bytes);
    return {ContentEntry{std::move(bytes), std::move(hash)}, first};
}

// The second pass of a stamp, under the stamp lock: re-read, stamp again, land, and take the
// baseline reading before the lock goes.
std::optional<HashResult> stamp_and_land(const fs::path& full, const fs::path& space,
                                         std::string_view rel) {
    std::unique_lock lk(stamp_lock());
    if (link_on_the_way(space, full) || rel_link_on_the_way(space, rel))
        return HashResult{NothingToIndex{}, std::nullopt};
    std::string bytes = read_whole(full);
    if (auto stamped = stamp_new_file(space, rel, bytes)) {
        try {
            write_space_file(space, full, *stamped);
        } catch (const SpacePathError&) {
            return HashResult{NothingToIndex{}, std::nullopt};
        }
        bytes = std::move(*stamped);
    }
    auto baseline = stat_following(full);
    lk.unlock();
    return settle(full, baseline, std::move(bytes));
}

}  // namespace

FileStat stat_following(const fs::path& full) {
    struct stat st {};
    if (::stat(full.c_str(), &st) != 0) throw io_error(full, errno);
    FileStat s;
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.mtime_sec = st.st_mtim.tv_sec;
    s.mtime_nsec = st.st_mtim.tv_nsec;
    s.ctime_sec = st.st_ctim.tv_sec;
    s.ctime_nsec = st.st_ctim.tv_nsec;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.mode = st.st_mode;
    s.uid = st.st_uid;
    s.gid = st.st_gid;
    return s;
}

std::pair<std::string, std::uint64_t> sha256_fd(int fd) {
    hash::Sha256 h;
    std::string buf(1'048'576, '\0');
    std::uint64_t total = 0;
    for (;;) {
        auto n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error(std::strerror(errno));
        }
        if (n == 0) break;
        h.update(std::string_view(buf.data(), static_cast<std::size_t>(n)));
        total += static_cast<std::uint64_t>(n);
    }
    return {h.hex_digest(), total};
}

std::string local_fingerprint(const fs::path& full, std::uint64_t size) {
    if (size > kDigestThresholdBytes) {
        auto st = stat_following(full);
        return "local:" + std::to_string(size) + ":" +
               std::to_string(st.mtime_sec < 0 ? 0 : st.mtime_sec);
    }
    return "local:" + hash::sha256_hex(read_whole(full));
}

HashResult hash_files_task(const fs::path& full, const fs::path& space, std::string_view rel,
                           bool syncs_with_cloud) {
    if (is_ignored_rel_path(rel) || is_ignored_env_dir(space, rel))
        return {NothingToIndex{}, std::nullopt};
    if (link_on_the_way(space, full) || rel_link_on_the_way(space, rel))
        return {NothingToIndex{}, std::nullopt};
    const FileStat first = stat_following(full);
    if (auto reason = local_only_gate(rel, first.size, syncs_with_cloud))
        return {LocalOnlyEntry{local_fingerprint(full, first.size), *reason}, first};
    if (first.size <= kBlobPointerMaxBytes && read_blob_pointer_file(full))
        return {NothingToIndex{}, std::nullopt};
    if (syncs_with_cloud && first.size > kDigestThresholdBytes &&
        first.size <= kGeneralLimitBytes && !text::ends_with(rel, ".md")) {
        auto job = rt::spawn_blocking([path = full] {
            platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
            if (!fd)
                throw Error(std::strerror(errno)).context("open for hashing: " + path.string());
            return sha256_fd(fd.get());
        });
        std::pair<std::string, std::uint64_t> digest;
        try {
            digest = job.get();
        } catch (const Error&) {
            throw;
        } catch (const std::exception& e) {
            throw Error(e.what()).context("join the hashing task");
        }
        auto again = stat_following(full);
        if (!again.same_content_stamp(first)) return {ChangedWhileRead{}, std::nullopt};
        return {BlobEntry{std::move(digest.first), digest.second}, first};
    }
    std::string bytes = read_whole(full);
    if (!stamp_new_file(space, rel, bytes)) return settle(full, first, std::move(bytes));
    // The first stamp only told that the file needs one; it is stamped again on fresh bytes under
    // the lock, so two tasks that meet the same new page write it once.
    return *stamp_and_land(full, space, rel);
}

}  // namespace halvo::watcher
