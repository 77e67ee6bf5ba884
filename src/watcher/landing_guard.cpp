// The landing guard (the local file is absent, a pointer, the arriving bytes or the baseline) and
// the keep-local job with its copy names, reserved set and restore of the head's version.
#include "watcher/landing_guard.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "copy/language.hpp"
#include "core/best_effort.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "git/git.hpp"
#include "platform/fs.hpp"
#include "watcher/hashing.hpp"
#include "watcher/path_gates.hpp"
#include "watcher/space_write.hpp"

namespace halvo::watcher {
namespace fs = std::filesystem;

namespace {

std::string read_file_or_throw(const fs::path& file) {
    platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) throw Error(file.string() + ": " + std::strerror(errno));
    auto bytes = platform::read_regular_fd(fd.get());
    if (!bytes) throw Error(file.string() + ": could not be read");
    return *bytes;
}

std::string_view blob_view(const git_blob* blob) {
    return {static_cast<const char*>(git_blob_rawcontent(blob)),
            static_cast<std::size_t>(git_blob_rawsize(blob))};
}

// The entry at `rel`, by exact names and else by NFC names; its owner trees stay in `keep`.
const git_tree_entry* entry_at(git_repository* repo, const git_tree* tree, const std::string& rel,
                               git::TreeEntry& exact, std::vector<git_tree*>& keep) {
    if (git_tree_entry_bypath(exact.out(), tree, rel.c_str()) == 0) return exact.get();
    return tree_entry_by_nfc_path(repo, tree, rel, keep);
}

struct TreeKeeper {
    std::vector<git_tree*> trees;
    ~TreeKeeper() {
        for (auto* t : trees) git_tree_free(t);
    }
};

}  // namespace

std::string sync_paused_text(const std::string& text) {
    return "sync paused: " + text;
}

Error sync_paused_error(const std::string& text) {
    return Error(sync_paused_text(text));
}

std::string changed_here_text(const std::string& rel) {
    return copy::ui_speaks_portuguese()
               ? rel +
                     " mudou neste computador enquanto chegava a versão de um colega. A "
                     "sincronização tenta de novo quando sua alteração for salva."
               : rel +
                     " changed on this computer while a teammate's version arrived. Syncing "
                     "tries again once your change is saved.";
}

std::string teammate_added_text(const std::string& rel) {
    return copy::ui_speaks_portuguese()
               ? "Um colega adicionou " + rel +
                     ", mas um arquivo com o mesmo nome neste computador não pode sincronizar "
                     "porque é grande demais ou privado. Renomeie ou remova o seu arquivo para "
                     "voltar a sincronizar."
               : "A teammate added " + rel +
                     ", but a file with the same name on this computer can't sync because it is "
                     "too large or private. Rename or remove your file to resume syncing.";
}

Error link_race_error(const std::string& rel) {
    return Error(PullRaceLost::kText)
        .context("a link now sits at " + rel + " on this computer; the next cycle plans around it")
        .with_payload(PullRaceLost{});
}

std::string sha256_hex_of_path(const fs::path& file) {
    platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) throw Error(std::strerror(errno)).context("open for hashing: " + file.string());
    try {
        return sha256_fd(fd.get()).first;
    } catch (Error& e) {
        e.context("open for hashing: " + file.string());
        throw;
    }
}

const git_tree_entry* tree_entry_by_nfc_path(git_repository* repo, const git_tree* tree,
                                             const std::string& rel,
                                             std::vector<git_tree*>& keep_alive) {
    auto parts = text::split(rel, '/');
    const git_tree* at = tree;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string want = text::nfc(parts[i]);
        const git_tree_entry* found = nullptr;
        for (std::size_t k = 0, n = git_tree_entrycount(at); k < n; ++k) {
            auto* e = git_tree_entry_byindex(at, k);
            if (text::nfc(git_tree_entry_name(e)) == want) {
                found = e;
                break;
            }
        }
        if (!found) return nullptr;
        if (i + 1 == parts.size()) return found;
        git_tree* sub = nullptr;
        if (git_tree_lookup(&sub, repo, git_tree_entry_id(found)) != 0) return nullptr;
        keep_alive.push_back(sub);
        at = sub;
    }
    return nullptr;
}

bool work_file_is_baseline(git_repository* repo, const fs::path& file, const std::string& rel,
                           const git_tree* baseline, const git_blob* blob, std::uint64_t size) {
    if (size == static_cast<std::uint64_t>(git_blob_rawsize(blob)) &&
        read_file_or_throw(file) == blob_view(blob))
        return true;
    git_diff_options opts = GIT_DIFF_OPTIONS_INIT;
    opts.flags = GIT_DIFF_DISABLE_PATHSPEC_MATCH | GIT_DIFF_INCLUDE_UNTRACKED |
                 GIT_DIFF_RECURSE_UNTRACKED_DIRS;
    std::string spec = rel;
    char* specs[] = {spec.data()};
    opts.pathspec = {specs, 1};
    git::Diff diff;
    if (git_diff_tree_to_workdir(diff.out(), repo, const_cast<git_tree*>(baseline), &opts) != 0)
        return false;
    if (git_diff_num_deltas(diff.get()) != 0) return false;
    log::get("diag::halvo_lib::sync")
        ->info(
            "sync: {} differs from the baseline only through git's own filters; treating it as "
            "clean (check core.autocrlf on this machine)",
            rel);
    return true;
}

void landing_guard_job(const fs::path& space, const std::string& baseline, const std::string& rel,
                       const std::optional<std::string>& expected) {
    const fs::path file = space / fs::path(rel);
    if (auto link = link_on_the_way(space, file)) throw SpacePathError::link(*link);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return;
    if (!S_ISREG(st.st_mode)) throw sync_paused_error(changed_here_text(rel));
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size <= kBlobPointerMaxBytes && read_blob_pointer_file(file)) return;
    if (expected && expected->size() == size && read_file_or_throw(file) == *expected) return;

    git::Repository repo;
    try {
        repo = git::open_exact(space);
    } catch (Error& e) {
        e.context("open the project repo");
        throw;
    }
    git_oid id = git::parse_oid(baseline);
    git::Commit commit;
    git::check(git_commit_lookup(commit.out(), repo.get(), &id));
    git::Tree tree;
    git::check(git_commit_tree(tree.out(), commit.get()));
    git::TreeEntry exact;
    TreeKeeper keep;
    const git_tree_entry* entry = entry_at(repo.get(), tree.get(), rel, exact, keep.trees);
    if (!entry) throw sync_paused_error(changed_here_text(rel));
    git::Blob blob;
    git::check(git_blob_lookup(blob.out(), repo.get(), git_tree_entry_id(entry)));
    if (work_file_is_baseline(repo.get(), file, rel, tree.get(), blob.get(), size)) return;
    auto pointer = read_blob_pointer(blob_view(blob.get()));
    if (!pointer || (pointer->size != 0 && pointer->size != size))
        throw sync_paused_error(changed_here_text(rel));
    if (sha256_hex_of_path(file) != pointer->sha256)
        throw sync_paused_error(changed_here_text(rel));
}

namespace {

std::vector<std::string> copy_candidates(const std::string& path) {
    auto slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<std::string> out;
    if (name.empty()) return out;
    std::string stem = name, ext;
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    if (stem.empty()) return out;
    out.push_back(dir + stem + " (local copy)" + ext);
    for (int n = 2; n <= 64; ++n)
        out.push_back(dir + stem + " (local copy) " + std::to_string(n) + ext);
    out.push_back(dir + name + ".local-copy");
    for (int n = 2; n <= 64; ++n) out.push_back(dir + name + ".local-copy-" + std::to_string(n));
    return out;
}

}  // namespace

std::vector<LocalCopyRecord> keep_local_copies_job(const KeepLocalInput& input) {
    std::vector<LocalCopyRecord> out;
    if (input.items.empty()) return out;
    git::Repository repo;
    try {
        repo = git::open_exact(input.space);
    } catch (Error& e) {
        e.context("open the project repo");
        throw;
    }
    git::Tree head = git::head_tree(repo);
    std::set<std::string> reserved;
    for (const auto& r : input.reserved) reserved.insert(text::nfc(r));
    auto done = [&](LocalCopyRecord rec) {
        out.push_back(std::move(rec));
        if (input.progress) input.progress->fetch_add(1);
    };
    for (const auto& item : input.items) {
        const fs::path file = input.space / fs::path(item.path);
        struct stat st {};
        if (link_on_the_way(input.space, file) || ::stat(file.c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode)) {
            done({item.path, std::nullopt, {}, 0});
            continue;
        }
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (size <= kDigestThresholdBytes && item.arriving) {
            git::Blob arriving;
            if (git_blob_lookup(arriving.out(), repo.get(), &*item.arriving) == 0 &&
                static_cast<std::uint64_t>(git_blob_rawsize(arriving.get())) == size) {
                bool same = false;
                try {
                    same = read_file_or_throw(file) == blob_view(arriving.get());
                } catch (const std::exception&) {
                    // An unreadable file is compared no further: it is not taken as the same.
                    log_best_effort_failure("halvo_lib::watcher", "comparing a landing file");
                }
                if (same) {
                    done({item.path, std::nullopt, {}, 0});
                    continue;
                }
            }
        }
        std::optional<std::pair<std::string, std::string>> chosen;
        for (const auto& candidate : copy_candidates(item.path)) {
            auto reason = local_only_gate(candidate, size, input.syncs_with_cloud);
            if (!reason) continue;
            if (reserved.count(text::nfc(candidate))) continue;
            struct stat cst {};
            if (::stat((input.space / fs::path(candidate)).c_str(), &cst) == 0) continue;
            chosen = {candidate, *reason};
            break;
        }
        if (!chosen) {
            if (local_only_gate(item.path, size, input.syncs_with_cloud))
                throw sync_paused_error(teammate_added_text(item.path));
            throw sync_paused_error(changed_here_text(item.path));
        }
        reserved.insert(text::nfc(chosen->first));
        const fs::path copy_file = input.space / fs::path(chosen->first);
        auto walk = find_link_on_way(input.space, copy_file);
        if (walk.kind == LinkWalk::Kind::Outside) throw SpacePathError::outside_root(copy_file);
        if (walk.kind != LinkWalk::Kind::NoLink) throw link_race_error(walk.rel);
        fs::create_directories(copy_file.parent_path());
        try {
            // Never over a file that appeared meanwhile: a copy must not cost another file.
            platform::rename_no_replace(file, copy_file);
        } catch (Error& e) {
            e.context("keep the local " + item.path + " as " + chosen->first);
            throw;
        }
        if (head) {
            git::TreeEntry exact;
            TreeKeeper keep;
            if (const auto* entry =
                    entry_at(repo.get(), head.get(), item.path, exact, keep.trees)) {
                git::Blob blob;
                if (git_blob_lookup(blob.out(), repo.get(), git_tree_entry_id(entry)) == 0) {
                    try {
                        write_space_file(input.space, file, blob_view(blob.get()));
                    } catch (const SpacePathError& e) {
                        auto err = e.kind() == SpacePathError::Kind::Link ? link_race_error(e.rel())
                                                                          : Error(e);
                        err.context("restore the committed " + item.path);
                        throw err;
                    } catch (Error& e) {
                        e.context("restore the committed " + item.path);
                        throw;
                    }
                }
            }
        }
        done({item.path, chosen->first, chosen->second, size});
    }
    return out;
}

}  // namespace halvo::watcher
