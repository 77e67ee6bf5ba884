// The jobs that keep this computer's version of a file when a teammate's version lands: the landing
// guard (nothing would be lost) and the keep-local job (local copies that stay local-only).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <git2.h>

#include "core/error.hpp"

namespace halvo::watcher {

// `PullRaceLost`: the payload of an error that says a pull lost a race with local changes.
struct PullRaceLost {
    static constexpr const char* kText = "local history moved during the pull; retrying next cycle";
};

// `sync_paused_text` / `sync_paused_error`: "sync paused: " followed by the text.
std::string sync_paused_text(const std::string& text);
Error sync_paused_error(const std::string& text);
// The user texts, in the interface language.
std::string changed_here_text(const std::string& rel);
std::string teammate_added_text(const std::string& rel);
// `link_race_error`: "a link now sits at {} on this computer; the next cycle plans around it",
// caused by PullRaceLost.
Error link_race_error(const std::string& rel);

// `sha256_hex_of_path`: the file's digest; errors under "open for hashing: {}".
std::string sha256_hex_of_path(const std::filesystem::path& file);

// `tree_entry_by_nfc_path`: the tree entry whose names match the path's components in NFC.
const git_tree_entry* tree_entry_by_nfc_path(git_repository* repo, const git_tree* tree,
                                             const std::string& rel,
                                             std::vector<git_tree*>& keep_alive);

// `work_file_is_baseline`: the file holds the baseline blob's bytes, or differs only through git's
// own filters.
bool work_file_is_baseline(git_repository* repo, const std::filesystem::path& file,
                           const std::string& rel, const git_tree* baseline, const git_blob* blob,
                           std::uint64_t size);

// `landing_guard_job`: succeeds when nothing on this computer would be lost by landing the
// teammate's version at `rel`; else throws the "sync paused" error (or the link refusal).
void landing_guard_job(const std::filesystem::path& space, const std::string& baseline,
                       const std::string& rel, const std::optional<std::string>& expected);

struct KeepLocalItem {
    std::string path;
    std::optional<git_oid> arriving;
};
struct LocalCopyRecord {
    std::string path;
    std::optional<std::string> copy;
    std::string reason;
    std::uint64_t size = 0;
};
struct KeepLocalInput {
    std::filesystem::path space;
    std::vector<KeepLocalItem> items;
    bool syncs_with_cloud = true;
    std::vector<std::string> reserved;
    std::atomic<std::uint64_t>* progress = nullptr;
};

// `keep_local_copies_job`: moves each local file that must give way to a free "(local copy)" name
// that stays local-only, and puts the head's version back at its path.
std::vector<LocalCopyRecord> keep_local_copies_job(const KeepLocalInput& input);

}  // namespace halvo::watcher
