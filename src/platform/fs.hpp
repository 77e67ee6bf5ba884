// File-system building blocks: atomic writes (temporary file, fsync, rename), create-only writes,
// owner-only folders, whole-file reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace halvo::platform {

struct WriteOptions {
    // Permission bits of the written file (0600 for secrets).
    unsigned mode = 0644;
    // Create-only: fail when the target exists.
    bool exclusive = false;
    // Name of the temporary sibling; default "<name>.tmp.<random>".
    std::optional<std::string> temp_name;
};

// Writes `bytes` to `path` so that readers see the old or the new content, never a mix.
// Throws halvo::Error naming the path.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                       const WriteOptions& opt = {});

// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// The rest of an open regular file, or nothing when `fd` is not one or a read fails. Reading stops
// once more than `cap` bytes are in hand (the caller sees a text longer than `cap`).
std::optional<std::string> read_regular_fd(int fd, std::size_t cap = SIZE_MAX);

// Creates the folder (and parents) and sets it to 0700. Throws halvo::Error.
void create_private_dir(const std::filesystem::path& dir);

// Rename that never replaces an existing target (renameat2 RENAME_NOREPLACE). Throws halvo::Error.
void rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace halvo::platform

namespace halvo::platform {

// A file descriptor closed when it goes out of scope.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// Opens `rel` below the folder open at `root_fd` without following any symbolic link and without
// leaving the folder: openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or, on kernels without
// it, a walk that opens each component with O_NOFOLLOW. `rel` must be relative and hold no "." or
// ".." component (EINVAL otherwise). O_CLOEXEC is always added. An empty UniqueFd with errno set
// on failure (ELOOP for a link on the way, ENOENT, EACCES, ...).
UniqueFd open_beneath(int root_fd, const std::filesystem::path& rel, int flags);

// Opens the folder `rel` below the folder open at `root_fd`, creating each missing level (mode
// 0755) and following no symbolic link on the way; an empty `rel` reopens the root itself. The
// folder is open for reading (usable as the `dir_fd` below). Throws halvo::Error naming `rel`.
UniqueFd make_dirs_beneath(int root_fd, const std::filesystem::path& rel);

// The atomic write of `bytes` to the entry `name` of the folder open at `dir_fd` (temporary
// sibling, fsync, rename; the temporary file is created with O_EXCL and no link is followed). With
// `opt.exclusive` an existing entry is never replaced: the answer is then false and nothing is
// left behind. True when written; other failures throw halvo::Error naming `name`.
bool write_file_atomic_at(int dir_fd, const std::string& name, std::string_view bytes,
                          const WriteOptions& opt = {});

}  // namespace halvo::platform
