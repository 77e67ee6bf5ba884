// Keeping a Space repository usable after crashes: stale lock files removed, and unreadable packed
// references, loose references, HEAD and index found and, when allowed, repaired.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/handles.hpp"
#include "git/repo_lock.hpp"

namespace halvo::git {

// A lock file is stale once it is this old, whatever wrote it.
inline constexpr std::chrono::seconds kStaleLockAge{600};

// `remove_stale_git_locks`: deletes `index.lock`, `config.lock` and every `*.lock` under `refs` of
// the folder's git folder that is at least ten minutes old (a modification time in the future is
// never stale) and that no live process holds open. Runs only under the Space's repository lock,
// which the guard proves. Logs each removal or failure; never fails.
void remove_stale_git_locks(const std::filesystem::path& folder, const RepoGuard& held);
void remove_stale_git_locks(const std::filesystem::path& folder, const RepoGuard& held,
                            std::chrono::system_clock::time_point now);

// The outcome of a repository check.
struct RepoRepair {
    enum class Kind { Clean, Repaired, Broken };
    Kind kind = Kind::Clean;
    std::vector<std::string> notes;  // one per repair made, in order (Repaired only)

    static RepoRepair clean() { return {}; }
    static RepoRepair broken() { return {Kind::Broken, {}}; }
};

// `repair_packed_refs`: finds unreadable packed references, loose references, HEAD (also a missing
// one) and index, and with `may_fix` repairs them; with `may_fix` false nothing on disk changes and
// any finding is Broken. A repository that cannot be opened, or a repair step that failed (logged),
// is Clean. Callers that may fix hold the Space's repository lock.
RepoRepair repair_packed_refs(const std::filesystem::path& folder, bool may_fix);
RepoRepair repair_packed_refs(const std::filesystem::path& folder, bool may_fix,
                              std::chrono::system_clock::time_point now);

// `head_unpeelable`: HEAD reads but no longer leads to a commit. False when the repository cannot
// be opened or HEAD cannot be read (an unborn branch).
bool head_unpeelable(const std::filesystem::path& folder);

// `write_ref_file`: writes `content` through `kaddis-ref-repair.tmp` in the git folder, flushed,
// then renamed onto the reference `name` ("HEAD", "refs/heads/main") below the git folder.
void write_ref_file(const std::filesystem::path& git_folder, std::string_view name,
                    std::string_view content);

// `reflog_tip`: the newest id of the reference's log when it names a commit whose tree reads.
std::optional<git_oid> reflog_tip(const Repository& repo, const std::string& name);

}  // namespace halvo::git
