// Stale lock removal and the repair of unreadable references, HEAD and index of a Space repository.
#include "git/hygiene.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "git/error.hpp"
#include "git/repository.hpp"
#include "platform/proc.hpp"

namespace halvo::git {
namespace fs = std::filesystem;
namespace {

constexpr const char* kRepairTmp = "kaddis-ref-repair.tmp";

auto workspace_log() {
    return log::get("halvo_lib::workspace");
}

std::optional<struct stat> lstat_of(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
    return st;
}

bool is_regular(const fs::path& p) {
    auto st = lstat_of(p);
    return st && S_ISREG(st->st_mode);
}

bool is_real_dir(const fs::path& p) {
    auto st = lstat_of(p);
    return st && S_ISDIR(st->st_mode);
}

// Lists a folder in listing order, depth first, never following a link; `visit` sees every entry.
template <class Visit>
void walk(const fs::path& dir, const Visit& visit) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path p = it->path();
        visit(p);
        if (is_real_dir(p)) walk(p, visit);
    }
}

std::int64_t whole_seconds(std::chrono::system_clock::time_point now) {
    auto s = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return s < 0 ? 0 : s;
}

// Throws a system error with the context `ctx`.
[[noreturn]] void throw_errno(int err, const std::string& ctx) {
    throw Error(std::strerror(err)).context(ctx);
}

// A reference name used as a path below the git folder must stay below it.
void check_ref_path(std::string_view name) {
    if (name.empty() || name.front() == '/')
        throw Error("not a reference name: " + std::string(name));
    for (const auto& part : text::split(name, '/'))
        if (part.empty() || part == "." || part == "..")
            throw Error("not a reference name: " + std::string(name));
}

}  // namespace

void remove_stale_git_locks(const fs::path& folder, const RepoGuard& held) {
    remove_stale_git_locks(folder, held, std::chrono::system_clock::now());
}

void remove_stale_git_locks(const fs::path& folder, const RepoGuard& /*held*/,
                            std::chrono::system_clock::time_point now) {
    const fs::path git = folder / ".git";
    std::vector<fs::path> candidates{git / "index.lock", git / "config.lock"};
    walk(git / "refs", [&](const fs::path& p) {
        if (p.extension() == ".lock") candidates.push_back(p);
    });
    for (const auto& path : candidates) {
        auto st = lstat_of(path);
        if (!st || S_ISDIR(st->st_mode) || S_ISLNK(st->st_mode)) continue;
        auto mtime = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(st->st_mtim.tv_sec) +
                std::chrono::nanoseconds(st->st_mtim.tv_nsec)));
        if (mtime > now) continue;
        auto age = std::chrono::duration_cast<std::chrono::seconds>(now - mtime);
        if (age < kStaleLockAge) continue;
        // A git process that is still at work keeps its lock file open: never take it from it.
        if (!platform::pids_holding_file(path.string()).empty()) {
            workspace_log()->debug("git: {} is old but still held open; left in place",
                                   path.string());
            continue;
        }
        std::error_code ec;
        if (fs::remove(path, ec) && !ec) {
            workspace_log()->warn(
                "git: removed stale lockfile {} (age {}s) — left by a crash mid-operation; it was "
                "failing every commit/checkout of this repo",
                path.string(), age.count());
        } else {
            workspace_log()->warn("git: could not remove stale lockfile {}: {}", path.string(),
                                  ec ? ec.message() : std::string("not removed"));
        }
    }
}

void write_ref_file(const fs::path& git_folder, std::string_view name, std::string_view content) {
    check_ref_path(name);
    const fs::path tmp = git_folder / kRepairTmp;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) throw_errno(errno, "create the repaired ref");
    std::size_t done = 0;
    while (done < content.size()) {
        auto n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw_errno(err, "write the repaired ref");
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        throw_errno(err, "flush the repaired ref");
    }
    ::close(fd);
    const fs::path target = git_folder / fs::path(std::string(name));
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) throw Error(ec.message()).context("create the folder of " + std::string(name));
    fs::rename(tmp, target, ec);
    if (ec) throw Error(ec.message()).context("put " + std::string(name) + " in place");
}

std::optional<git_oid> reflog_tip(const Repository& repo, const std::string& name) {
    Reflog log;
    if (git_reflog_read(log.out(), repo.get(), name.c_str()) != 0) return std::nullopt;
    if (git_reflog_entrycount(log.get()) == 0) return std::nullopt;
    const git_reflog_entry* newest = git_reflog_entry_byindex(log.get(), 0);
    if (!newest) return std::nullopt;
    git_oid id = *git_reflog_entry_id_new(newest);
    if (git_oid_is_zero(&id)) return std::nullopt;
    Commit commit;
    if (git_commit_lookup(commit.out(), repo.get(), &id) != 0) return std::nullopt;
    Tree tree;
    if (git_commit_tree(tree.out(), commit.get()) != 0) return std::nullopt;
    return id;
}

bool head_unpeelable(const fs::path& folder) {
    auto repo = try_open_exact(folder);
    if (!repo) return false;
    Reference head;
    if (git_repository_head(head.out(), repo.get()) != 0) return false;
    Object peeled;
    int rc = git_reference_peel(peeled.out(), head.get(), GIT_OBJECT_COMMIT);
    if (rc == 0) return false;
    if (rc == GIT_ENOTFOUND) return true;
    return last_error(rc).message.find("cannot be peeled") != std::string::npos;
}

RepoRepair repair_packed_refs(const fs::path& folder, bool may_fix) {
    return repair_packed_refs(folder, may_fix, std::chrono::system_clock::now());
}

namespace {

// The repair steps; a thrown Error stops the run (the caller logs it and answers Clean).
RepoRepair repair_steps(const fs::path& folder, bool may_fix,
                        std::chrono::system_clock::time_point now) {
    using Kind = RepoRepair::Kind;
    std::vector<std::string> notes;
    const std::string main_ref = kMainRef;
    const std::string head_target = "ref: " + main_ref + "\n";

    // A git folder whose HEAD file is gone cannot be opened at all; give it HEAD back on main.
    {
        const fs::path git = folder / ".git";
        if (is_real_dir(git) && is_real_dir(git / "objects") && is_real_dir(git / "refs") &&
            !lstat_of(git / "HEAD")) {
            if (!may_fix) return RepoRepair::broken();
            write_ref_file(git, "HEAD", head_target);
            notes.push_back("HEAD was missing; pointed back at " + main_ref);
        }
    }

    // 1. Open.
    auto repo = try_open_exact(folder);
    if (!repo) return RepoRepair::clean();
    const fs::path git = git_dir(repo);
    auto reopen = [&] {
        try {
            repo = open_exact(folder);
        } catch (Error& e) {
            e.context("reopen the repo");
            throw;
        }
    };

    // 2. Packed references.
    bool set_aside = false;
    if (is_regular(git / "packed-refs")) {
        git_strarray names{};
        int rc = git_reference_list(&names, repo.get());
        if (rc == 0) {
            git_strarray_dispose(&names);
        } else if (last_error(rc).message.find("corrupted packed references file") !=
                   std::string::npos) {
            if (!may_fix) return RepoRepair::broken();
            const fs::path aside =
                git / ("packed-refs.unreadable-" + std::to_string(whole_seconds(now)));
            std::error_code ec;
            fs::rename(git / "packed-refs", aside, ec);
            if (ec) throw Error(ec.message()).context("set the unreadable packed-refs aside");
            notes.push_back("packed-refs was unreadable; set aside as " + aside.string());
            set_aside = true;
        }
    }

    // 3.-4. The main branch from its log, when it lived only in the set-aside packed-refs.
    reopen();
    if (set_aside) {
        Reference main;
        int rc = git_reference_lookup(main.out(), repo.get(), main_ref.c_str());
        if (rc == GIT_ENOTFOUND) {
            auto tip = reflog_tip(repo, main_ref);
            if (!tip) return RepoRepair::broken();
            write_ref_file(git, main_ref, oid_hex(*tip) + "\n");
            notes.push_back(main_ref + " lived only in packed-refs; restored to " + oid_hex(*tip) +
                            " from its log");
        }
    }

    // 5.-6. Loose references, HEAD first.
    reopen();
    std::vector<std::string> names{"HEAD"};
    walk(git / "refs", [&](const fs::path& p) {
        auto st = lstat_of(p);
        if (!st || S_ISDIR(st->st_mode) || S_ISLNK(st->st_mode)) return;
        std::string rel = p.lexically_relative(git).generic_string();
        if (!text::is_valid_utf8(rel)) return;
        names.push_back(rel);
    });
    for (const auto& name : names) {
        if (name != "HEAD") {
            int valid = 0;
            if (git_reference_name_is_valid(&valid, name.c_str()) != 0 || !valid) continue;
        }
        Reference ref;
        int rc = git_reference_lookup(ref.out(), repo.get(), name.c_str());
        if (rc == 0 ||
            last_error(rc).message.find("corrupted loose reference file") == std::string::npos)
            continue;
        if (!may_fix) return RepoRepair::broken();
        if (name == "HEAD") {
            write_ref_file(git, "HEAD", head_target);
            notes.push_back("HEAD was unreadable; pointed back at " + main_ref);
        } else if (auto tip = reflog_tip(repo, name)) {
            write_ref_file(git, name, oid_hex(*tip) + "\n");
            notes.push_back(name + " was unreadable; restored to " + oid_hex(*tip) +
                            " from its log");
        } else if (name == main_ref) {
            return RepoRepair::broken();
        } else {
            std::error_code ec;
            fs::remove(git / fs::path(name), ec);
            if (ec) throw Error(ec.message()).context("remove the unreadable " + name);
            notes.push_back(name + " was unreadable; removed, the next fetch writes it");
        }
    }

    // A HEAD left detached on a commit puts later commits beside `main`; attach it again when
    // that loses nothing (main missing, equal, or behind the detached commit).
    reopen();
    if (git_repository_head_detached(repo.get()) == 1) {
        Reference head;
        check(git_repository_head(head.out(), repo.get()), "read the detached HEAD");
        const git_oid* at = git_reference_target(head.get());
        Reference main;
        int rc = git_reference_lookup(main.out(), repo.get(), main_ref.c_str());
        bool attachable = false;
        if (at && rc == GIT_ENOTFOUND) {
            attachable = true;
        } else if (at && rc == 0) {
            Reference resolved;
            if (git_reference_resolve(resolved.out(), main.get()) == 0) {
                const git_oid* tip = git_reference_target(resolved.get());
                attachable = tip && (git_oid_equal(tip, at) ||
                                     git_graph_descendant_of(repo.get(), at, tip) == 1);
            }
        }
        if (at && attachable) {
            if (!may_fix) return RepoRepair::broken();
            const std::string id = oid_hex(*at);
            write_ref_file(git, main_ref, id + "\n");
            write_ref_file(git, "HEAD", head_target);
            notes.push_back("HEAD was detached at " + id + "; " + main_ref +
                            " moved there and HEAD pointed back at it");
        }
    }

    // 7. The index.
    reopen();
    {
        Index index;
        int rc = git_repository_index(index.out(), repo.get());
        if (rc != 0 && last_error(rc).klass == GIT_ERROR_INDEX) {
            if (!may_fix) return RepoRepair::broken();
            std::error_code ec;
            fs::remove(git / "index", ec);
            if (ec) throw Error(ec.message()).context("remove the unreadable index");
            reopen();
            Index fresh;
            check(git_repository_index(fresh.out(), repo.get()), "open a fresh index");
            if (Tree tree = head_tree(repo))
                check(git_index_read_tree(fresh.get(), tree.get()), "fill the index from HEAD");
            check(git_index_write(fresh.get()), "write the rebuilt index");
            notes.push_back("the index was unreadable; rebuilt from HEAD");
        }
    }

    // 8. Outcome.
    repo = Repository();
    if (head_unpeelable(folder)) return RepoRepair::broken();
    if (notes.empty()) return RepoRepair::clean();
    return {Kind::Repaired, std::move(notes)};
}

}  // namespace

RepoRepair repair_packed_refs(const fs::path& folder, bool may_fix,
                              std::chrono::system_clock::time_point now) {
    ensure_init();
    try {
        return repair_steps(folder, may_fix, now);
    } catch (const Error& e) {
        workspace_log()->warn("workspace: the repo at {} could not be repaired: {}",
                              folder.string(), e.display());
        return RepoRepair::clean();
    }
}

}  // namespace halvo::git
