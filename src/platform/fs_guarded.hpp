// The guarded whole-file write below a root folder: every writer of a file inside a Space goes
// through it (the document store, the indexing's stamping and landing, the path moves).
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace halvo::platform {

// The process-wide lock of one file path (recursive, so a holder may write the same path again).
// Held by `write_file_beneath` around its compare and rename; a caller that must keep a file
// unchanged across several steps (a move: compare, create the new file, remove the old one) holds
// it itself.
class PathWriteLock {
  public:
    explicit PathWriteLock(std::shared_ptr<std::recursive_mutex> mu)
        : keep_(std::move(mu)), held_(*keep_) {}

  private:
    std::shared_ptr<std::recursive_mutex> keep_;  // declared first: outlives the held lock
    std::unique_lock<std::recursive_mutex> held_;
};
PathWriteLock lock_path_for_write(const std::filesystem::path& full);

struct GuardedWrite {
    // Permission bits of a new file; an existing regular file keeps its own.
    unsigned mode = 0644;
    // Create-only: an existing entry is never replaced (the answer is then Exists).
    bool create_only = false;
    // The bytes that must stand at the target when the new ones land, compared under the path's
    // lock just before the rename; a missing or unreadable file differs from every text. None: no
    // comparison.
    std::optional<std::string> expect;
    // Name of the temporary sibling; default "<name>.tmp.<random>".
    std::optional<std::string> temp_name;
};

enum class GuardedWriteResult { Written, Exists, Changed };

// Lands `bytes` at root/rel: folders on the way are created and opened without following any link
// (a link on the way fails with ELOOP or ENOTDIR), the bytes go to a temporary file beside the
// target (O_EXCL, fsync) that one rename puts in place (RENAME_NOREPLACE when create-only), so a
// crash leaves the old or the new file whole, never a mix. `rel` must be relative, without "." or
// "..". Throws halvo::Error: "create the folder for {label}", "create a temp file beside {label}",
// "write the temp file for {label}" or "land {label}" over the system's text, `label` being
// root/rel as text.
GuardedWriteResult write_file_beneath(const std::filesystem::path& root,
                                      const std::filesystem::path& rel, std::string_view bytes,
                                      const GuardedWrite& opt = {});

// The whole regular file at root/rel, opened without following a link; nothing when it is
// missing, not a regular file or unreadable (errno tells which).
std::optional<std::string> read_file_beneath(const std::filesystem::path& root,
                                             const std::filesystem::path& rel);

}  // namespace halvo::platform
