// boot_repair_pass: the path-identity report, then per managed Space the repository heal, the path
// convergence and the empty-index reseed, then the sweep of ghost repositories in the workspace's
// root folder.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "core/best_effort.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "git/repository.hpp"
#include "pathfix/converge.hpp"
#include "reindex/head_reindex.hpp"
#include "watcher/repo_jobs.hpp"

namespace halvo::pathfix {
namespace fs = std::filesystem;

namespace {

bool is_plain_dir(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Nothing below but folders (no file, no link), at most `budget` of them in all.
bool only_folders(const fs::path& dir, int depth, std::size_t& budget) {
    if (depth > 64) return false;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; it != end; it.increment(ec)) {
        if (ec || budget == 0) return false;
        --budget;
        if (!is_plain_dir(it->path()) || !only_folders(it->path(), depth + 1, budget)) return false;
    }
    return !ec;
}

bool is_ghost(const fs::path& dir, std::chrono::system_clock::time_point now) {
    if (!is_plain_dir(dir) || !is_plain_dir(dir / ".git")) return false;
    std::size_t budget = 10'000;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; it != end; it.increment(ec)) {
        if (ec) return false;
        if (it->path().filename() == ".git") continue;
        if (!is_plain_dir(it->path()) || !only_folders(it->path(), 1, budget)) return false;
    }
    if (ec) return false;
    {
        auto repo = git::try_open_exact(dir);
        if (!repo || git::head_commit(repo)) return false;
    }
    struct stat st {};
    if (::lstat((dir / ".git").c_str(), &st) != 0) return false;
    const auto modified = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
    // A modification time in the future is no age at all: a repository being made right now.
    return modified <= now && now - modified >= std::chrono::seconds(600);
}

}  // namespace

std::vector<std::string> remove_ghost_repos(const fs::path& root,
                                            const std::vector<std::string>& known_slugs,
                                            std::chrono::system_clock::time_point now) {
    std::vector<std::string> known;
    for (const auto& s : known_slugs) known.push_back(text::to_lower(s));
    std::vector<std::string> removed;
    auto lg = log::get("halvo_lib::spaces");
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || !text::is_valid_utf8(name)) continue;
        const std::string lower = text::to_lower(name);
        if (std::find(known.begin(), known.end(), lower) != known.end()) continue;
        if (!is_ghost(it->path(), now)) continue;
        std::error_code rm;
        fs::remove_all(it->path(), rm);  // removes links themselves, never what they point at
        if (rm) {
            lg->warn("spaces: could not remove the ghost repo {}: {}", name, rm.message());
            continue;
        }
        lg->warn(
            "spaces: removed the ghost repo {} \u2014 an empty .git with no commit, named by no "
            "project of this workspace",
            name);
        removed.push_back(it->path().string());
    }
    return removed;
}

std::size_t sweep_ghost_repos(const db::Pool& pool, const spaces::Workspace& workspace) {
    std::vector<std::string> slugs;
    try {
        const std::string root = text::to_lower(workspace.root_path);
        for (const auto& row :
             pool.query("select w.root_path, p.slug from projects p join workspaces w on w.id = "
                        "p.workspace_id"))
            if (text::to_lower(row.text("root_path")) == root) slugs.push_back(row.text("slug"));
    } catch (const std::exception& e) {
        log::get("halvo_lib::spaces")
            ->warn("spaces: ghost repo sweep skipped, the projects could not be listed: {}",
                   display_chain(e));
        return 0;
    }
    return remove_ghost_repos(workspace.root_path, slugs).size();
}

void boot_repair_pass(const db::Pool& pool, const Uuid& workspace_id,
                      const std::shared_ptr<watcher::SyncTrigger>& sync) {
    spaces::Workspace workspace;
    std::vector<spaces::Project> spaces_list;
    try {
        workspace = spaces::workspace_by_id(pool, workspace_id);
        spaces_list = spaces::workspace_spaces(pool, workspace_id);
    } catch (const std::exception&) {
        return;
    }
    auto lg = log::get("halvo_lib");
    try {
        for (const auto& row : pool.query(
                 "select table_name, kept, dropped from path_normalization_collisions order by "
                 "detected_at"))
            lg->warn(
                "path identity: {} carried {} and {} as two names for one document; kept the "
                "first (the other keeps its bytes in git)",
                row.text("table_name"), row.text("kept"), row.text("dropped"));
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::path_identity",
                                "reporting path normalisation collisions");
    }
    for (const auto& space : spaces_list) {
        if (space.mode != "managed") continue;
        const std::string id = space.id.hyphenated();
        try {
            if (auto reason = watcher::pin_space_repo_config(workspace, space)) {
                lg->warn("boot: healed project {} \u2014 {}; sync scheduled", id,
                         watcher::heal_reason_text(*reason));
                if (sync) sync->request_sync(space.id, "repo-heal");
            }
        } catch (const std::exception& e) {
            lg->warn("boot: repo heal of project {} skipped: {}", id, display_chain(e));
        }
        try {
            converge_path_names(pool, workspace, space, sync);
        } catch (const std::exception& e) {
            lg->warn("boot: path converge of project {} skipped: {}", id, display_chain(e));
        }
        try {
            if (reindex::reseed_if_empty(pool, workspace, space))
                std::fprintf(stderr,
                             "boot: re-seeded the empty file index of project %s from HEAD\n",
                             id.c_str());
        } catch (const Error& e) {
            std::fprintf(stderr, "warning: boot reseed of project %s failed: %s\n", id.c_str(),
                         e.outermost().c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "warning: boot reseed of project %s failed: %s\n", id.c_str(),
                         e.what());
        }
    }
    const auto removed = sweep_ghost_repos(pool, workspace);
    if (removed >= 1)
        lg->warn("boot: removed {} ghost repo(s) from workspace {}", removed,
                 workspace_id.hyphenated());
}

}  // namespace halvo::pathfix
