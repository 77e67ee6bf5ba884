// Content hashing of one Space file (`hash_files_task`): ignored, local-only with its reason, a
// blob pointer left in the folder, a large file digested as a blob, or its whole content; and the
// blob pointer text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vault/blob_pointers.hpp"

namespace halvo::watcher {

// What the file system said of a file when it was read (the first reading, links followed).
struct FileStat {
    std::uint64_t size = 0;
    std::int64_t mtime_sec = 0, mtime_nsec = 0;
    std::int64_t ctime_sec = 0, ctime_nsec = 0;
    std::uint64_t dev = 0, ino = 0;
    std::uint32_t mode = 0, uid = 0, gid = 0;
    bool same_content_stamp(const FileStat& o) const {
        return size == o.size && mtime_sec == o.mtime_sec && mtime_nsec == o.mtime_nsec;
    }
};
// Throws the I/O error (the path and the system's text).
FileStat stat_following(const std::filesystem::path& full);

struct NothingToIndex {};
struct LocalOnlyEntry {
    std::string fingerprint;  // "local:..."
    std::string reason;
};
struct BlobEntry {
    std::string sha256;
    std::uint64_t size = 0;
};
struct ContentEntry {
    std::string bytes;  // exactly what was hashed (after any stamping)
    std::string hash;   // sha256_hex(bytes)
};
struct ChangedWhileRead {};
using HashedKind =
    std::variant<NothingToIndex, LocalOnlyEntry, BlobEntry, ContentEntry, ChangedWhileRead>;

// One hashed path. `rel_path` is the index key form (NFC); `disk_rel` is the path as the file is
// named on disk (a name written decomposed stays decomposed there), under which it is staged.
struct HashedEntry {
    std::string rel_path;
    std::string disk_rel;
    HashedKind kind;
    // The reading the content was taken under (content and blob entries).
    std::optional<FileStat> stat;
};

struct HashResult {
    HashedKind kind;
    std::optional<FileStat> stat;
};

// `hash_files_task`: the kind of the file at `full` (Space-relative `rel`). Blob digests run on the
// blocking pool; a page or skill file that lacks its identity is stamped and written back first.
// Throws the I/O error of a failed read, "open for hashing: {}" or "join the hashing task".
HashResult hash_files_task(const std::filesystem::path& full, const std::filesystem::path& space,
                           std::string_view rel, bool syncs_with_cloud);

// `local_fingerprint`: "local:{size}:{mtime seconds}" above 1 MiB, else "local:" + SHA-256.
std::string local_fingerprint(const std::filesystem::path& full, std::uint64_t size);

// The blob pointer and its reader live with the index, which lists committed pointers too.
using vault::blob_pointer_text;
using vault::BlobPointer;
using vault::read_blob_pointer;
using vault::read_blob_pointer_file;

// `sha256_file`: the digest of an open file read in 1 MiB reads, and the bytes read.
std::pair<std::string, std::uint64_t> sha256_fd(int fd);

}  // namespace halvo::watcher
