// The repository heal (with the reasons it tells), the blob cache janitor and its sweep, and the
// tree walks that list files under a folder or every entry with its mode.
#include "watcher/repo_jobs.hpp"

#include <sys/stat.h>

#include "core/log.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "git/git.hpp"

namespace halvo::watcher {
namespace fs = std::filesystem;

namespace {

auto watcher_log() {
    return log::get("halvo_lib::watcher");
}

bool is_hex64(std::string_view s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

struct Walk {
    std::function<void(const std::string&, const git_tree_entry*)> visit;
};

int walk_cb(const char* root, const git_tree_entry* entry, void* payload) {
    static_cast<Walk*>(payload)->visit(root, entry);
    return 0;
}

void walk(const git_tree* tree, Walk& w) {
    git_tree_walk(tree, GIT_TREEWALK_PRE, walk_cb, &w);
}

}  // namespace

const char* heal_reason_text(RepoHealReason reason) {
    switch (reason) {
        case RepoHealReason::FolderMissing:
            return "the folder was missing";
        case RepoHealReason::NoGit:
            return "the folder had no .git";
        case RepoHealReason::EmptyGit:
            return "the .git was empty";
        case RepoHealReason::BrokenInit:
            return "a crashed init left .git half-written (stale config.lock)";
    }
    return "";
}

std::optional<RepoHealReason> pin_space_repo_config(const spaces::Workspace& workspace,
                                                    const spaces::Project& space) {
    if (space.mode != "managed" || (space.root_path && !space.root_path->empty()))
        return std::nullopt;
    std::error_code ec;
    if (!fs::is_directory(workspace.root_path, ec))
        throw Error("workspace root missing on disk: " + workspace.root_path +
                    " (vault moved or unmounted; refusing to heal)");
    const fs::path folder = spaces::space_folder(workspace, space);
    if (git::try_open_exact(folder)) return std::nullopt;
    const fs::path dot_git = folder / ".git";
    std::optional<RepoHealReason> reason;
    if (!fs::exists(folder, ec)) {
        reason = RepoHealReason::FolderMissing;
    } else if (!fs::exists(dot_git, ec)) {
        reason = RepoHealReason::NoGit;
    } else if (fs::is_directory(dot_git, ec) && fs::is_empty(dot_git, ec)) {
        reason = RepoHealReason::EmptyGit;
        fs::remove(dot_git, ec);
    } else if (fs::exists(dot_git / "config.lock", ec)) {
        // Only a half-written init is rebuilt in place; a repository broken any other way keeps
        // its history for the repair tools.
        reason = RepoHealReason::BrokenInit;
        fs::remove(dot_git / "config.lock", ec);
    } else {
        return std::nullopt;
    }
    git::set_repo_config_pins(folder);
    return reason;
}

void repo_heal_job(const spaces::Workspace& workspace, const spaces::Project& space,
                   const std::shared_ptr<SyncTrigger>& sync) {
    try {
        auto reason = pin_space_repo_config(workspace, space);
        if (!reason) return;
        watcher_log()->warn(
            "watcher: healed project {} after a write failed on the missing repo ({}); sync "
            "scheduled",
            space.id.hyphenated(), heal_reason_text(*reason));
        if (sync) sync->request_sync(space.id, "repo-heal");
    } catch (const std::exception& e) {
        watcher_log()->warn("watcher: repo heal of project {} skipped: {}", space.id.hyphenated(),
                            display_chain(e));
    }
}

void spawn_repo_heal(const spaces::Workspace& workspace, const spaces::Project& space,
                     std::shared_ptr<SyncTrigger> sync) {
    rt::submit(
        [workspace, space, sync = std::move(sync)] { repo_heal_job(workspace, space, sync); });
}

std::size_t sweep_blob_cache(const fs::path& space, const std::set<std::string>& keep,
                             std::chrono::system_clock::time_point now) {
    std::size_t removed = 0;
    std::error_code ec;
    const fs::path cache = space / ".git" / "kaddis-blob-cache";
    for (fs::directory_iterator it(cache, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        auto age = now - std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
        auto age_s = std::chrono::duration_cast<std::chrono::seconds>(age).count();
        bool drop = (is_hex64(name) && !keep.count(text::ascii_lower(name)) && age_s > 1'209'600) ||
                    (text::ends_with(name, ".tmp") && age_s > 86'400);
        if (!drop) continue;
        std::error_code rm;
        if (fs::remove(it->path(), rm) && !rm) {
            ++removed;
            log::get("halvo_lib::blobs")
                ->info("blob cache janitor: dropped {} ({}d old)", name, age_s / 86'400);
        }
    }
    return removed;
}

void blob_cache_janitor_job(const JanitorInput& input, std::chrono::system_clock::time_point now) {
    std::set<std::string> keep = input.keep;
    if (git::Repository repo = git::try_open_exact(input.space)) {
        for (auto& [path, pointer] : head_blob_pointers(repo.get())) keep.insert(pointer.sha256);
        for (const auto& id_text : input.conflict_version_ids) {
            git_oid id;
            if (git_oid_fromstrn(&id, id_text.data(), id_text.size()) != 0) continue;
            git::Blob blob;
            if (git_blob_lookup(blob.out(), repo.get(), &id) != 0) continue;
            std::string_view bytes(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                                   static_cast<std::size_t>(git_blob_rawsize(blob.get())));
            if (auto p = read_blob_pointer(bytes)) keep.insert(p->sha256);
        }
    }
    auto removed = sweep_blob_cache(input.space, keep, now);
    if (removed > 0)
        watcher_log()->info("blob cache janitor: project {} dropped {} stale file(s)",
                            input.space_id.hyphenated(), removed);
}

std::map<std::string, git_oid> tree_files_under(git_repository* repo, const git_tree* tree,
                                                const std::string& folder) {
    std::map<std::string, git_oid> out;
    git::Tree sub;
    const git_tree* start = tree;
    std::string prefix;
    if (!folder.empty()) {
        git::TreeEntry entry;
        if (git_tree_entry_bypath(entry.out(), tree, folder.c_str()) != 0) return out;
        if (git_tree_entry_type(entry.get()) != GIT_OBJECT_TREE) return out;
        git::Object obj;
        git::check(git_tree_entry_to_object(obj.out(), repo, entry.get()));
        if (git_object_type(obj.get()) != GIT_OBJECT_TREE)
            throw Error(folder + " is not a folder at this moment");
        sub.reset(reinterpret_cast<git_tree*>(obj.release()));
        start = sub.get();
        prefix = folder + "/";
    }
    Walk w{[&](const std::string& root, const git_tree_entry* e) {
        if (git_tree_entry_type(e) != GIT_OBJECT_BLOB) return;
        std::string name = git_tree_entry_name(e);
        if (!text::is_valid_utf8(name)) return;
        out.emplace(prefix + root + name, *git_tree_entry_id(e));
    }};
    walk(start, w);
    return out;
}

std::vector<TreeEntryWithMode> tree_entries_with_modes(const git_tree* tree) {
    std::vector<TreeEntryWithMode> out;
    Walk w{[&](const std::string& root, const git_tree_entry* e) {
        if (git_tree_entry_type(e) == GIT_OBJECT_TREE) return;
        std::string name = git_tree_entry_name(e);
        if (!text::is_valid_utf8(name)) return;
        out.push_back({root + name, *git_tree_entry_id(e),
                       static_cast<std::uint32_t>(git_tree_entry_filemode(e))});
    }};
    walk(tree, w);
    return out;
}

}  // namespace halvo::watcher
