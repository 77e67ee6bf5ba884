// Folder moves and deletes: one commit for the whole folder under the Space's repository lock, the
// rows under it moved or forgotten by prefix, its derived rows rebuilt from the moved rows.
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "git/git.hpp"
#include "path_moves/moves.hpp"
#include "path_moves/steps.hpp"
#include "platform/fs.hpp"
#include "reindex/rebuild.hpp"
#include "vault/blob_pointers.hpp"
#include "vault/index_file.hpp"
#include "vault/path_helpers.hpp"
#include "vault/space_path.hpp"
#include "watcher/forget_path.hpp"
#include "watcher/indexing.hpp"
#include "watcher/path_gates.hpp"
#include "watcher/space_lookup.hpp"

namespace halvo::path_moves {
namespace fs = std::filesystem;

bool path_key_differs(const std::string& a, const std::string& b) {
    return vault::path_key(a) != vault::path_key(b);
}

void forget_deleted_path(const MoveContext& ctx, const std::string& rel_path) {
    watcher::forget_deleted_path(ctx.pool, ctx.workspace, ctx.space, ctx.identity, rel_path, false);
    notify_local_change(ctx);
}

namespace {

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// The files now under a Space folder's sub-folder as Space-relative paths ("sub/" and the path
// below it), listed the way the index sees a folder (`list_folder_files`).
std::vector<std::string> files_under(const fs::path& folder, const std::string& sub) {
    std::vector<std::string> out;
    for (const auto& rel : vault::list_space_files(folder / sub)) out.push_back(sub + "/" + rel);
    return out;
}

struct PointerEntry {
    std::string path, bytes;
};

// The blob pointers committed under `folder` in the head, with their bytes.
std::vector<PointerEntry> head_pointers_under(const git::Repository& repo,
                                              const std::string& folder) {
    std::vector<PointerEntry> out;
    git::Tree tree = git::head_tree(repo);
    if (!tree) return out;
    for (const auto& [path, pointer] : vault::head_blob_pointers(repo.get()))
        if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/')
            out.push_back({path, vault::blob_pointer_text(pointer)});
    return out;
}

// `commit_folder_rename`: the old folder's entries out, the new folder's files in (what the
// indexing would stage), the blob pointers carried over as pointers.
git::CommitResult commit_folder_rename(const fs::path& folder, const std::string& old_folder,
                                       const std::string& new_folder,
                                       const identity::LocalUser& who) {
    auto repo = open_space_repo(folder);
    const auto pointers = head_pointers_under(repo, old_folder);
    auto index = git::index_for_staging(repo);
    git::remove_dir(index, old_folder);
    for (const auto& path : files_under(folder, new_folder)) {
        if (watcher::kept_out_of_repository(folder, path)) continue;
        git::add_path(index, path);
    }
    for (const auto& p : pointers)
        git::add_from_buffer(
            index, git::index_entry_for_path(new_folder + p.path.substr(old_folder.size())),
            p.bytes);
    git::write_index(index);
    return git::commit_index(repo, "halvo: rename dir " + old_folder + " -> " + new_folder,
                             who.name.value_or(""), who.email.value_or(""));
}

void requeue_agent_data_for_move(const MoveContext& ctx, const std::string& old_folder,
                                 const std::string& new_folder) {
    const auto paths = vault::list_agent_data_under(ctx.pool, ctx.space.id, old_folder);
    const auto now = std::chrono::system_clock::now();
    const std::string old_prefix = trimmed(old_folder) + "/";
    const std::string new_prefix = trimmed(new_folder) + "/";
    for (const auto& p : paths) {
        if (p.compare(0, old_prefix.size(), old_prefix) != 0) continue;
        vault::queue_agent_data_delete(ctx.pool, ctx.space.id, p, now);
        vault::queue_agent_data_write(ctx.pool, ctx.space.id,
                                      new_prefix + p.substr(old_prefix.size()), now);
    }
}

}  // namespace

void move_folder_in_index(const MoveContext& ctx, const std::string& old_folder_in,
                          const std::string& new_folder) {
    const std::string old_folder = trimmed(old_folder_in);
    {
        // A folder a split of the General set aside belongs to the new project, not to this
        // Space: its move is not this Space's to commit.
        watcher::SplitPendingCache cache;
        if (watcher::split_pending_dirs_of(ctx.pool, ctx.space, old_folder, cache) ||
            watcher::split_pending_dirs_of(ctx.pool, ctx.space, trimmed(new_folder), cache)) {
            log::get("halvo_lib::watcher")
                ->warn(
                    "watcher: {} -> {} touches a folder the split set aside in project {}; not "
                    "committed (the folder is the project's, not this Space's)",
                    old_folder_in, new_folder, ctx.space.id.hyphenated());
            return;
        }
    }
    const fs::path folder = folder_of(ctx);
    if (watcher::rel_link_on_the_way(folder, new_folder)) {
        if (forget_move_onto_symlink(ctx, folder, old_folder, new_folder, true)) return;
        forget_deleted_folder(ctx, old_folder);
        return;
    }
    if (vault::crosses_symlink(folder, old_folder)) {
        vault::forget_rows_under(ctx.pool, ctx.space.id, old_folder);
        std::vector<std::string> paths;
        for (const auto& path : files_under(folder, new_folder))
            paths.push_back(ctx.space.slug + "/" + path);
        watcher::IndexContext ictx{ctx.pool, ctx.sync, nullptr};
        watcher::index_changed_paths(ictx, ctx.workspace, paths, ctx.identity, false);
        return;
    }
    {
        git::RepoGuard guard(ctx.space.id);
        const auto commit = commit_folder_rename(folder, old_folder, new_folder, ctx.identity);
        requeue_agent_data_for_move(ctx, old_folder, new_folder);
        vault::move_file_rows(ctx.pool, ctx.space.id, old_folder, new_folder);
        ctx.pool.execute(
            "update files set last_commit = $3 where project_id = $1 and rel_path like $2 escape "
            "'\\' and not local_only",
            {ctx.space.id, vault::escape_like_pattern(new_folder), commit.id});
        vault::move_tree_order_keys(ctx.pool, ctx.space.id, old_folder, new_folder);
        // Pages, collections, views and links under both folders derived again from the moved
        // rows; links elsewhere that name their targets by path are written again with them.
        reindex::rebuild_project_index(ctx.pool, ctx.workspace, ctx.space,
                                       {old_folder, trimmed(new_folder)});
        notify_local_change(ctx);
    }
}

void move_space_folder(const MoveContext& ctx, const std::string& old_folder,
                       const std::string& new_folder) {
    const fs::path folder = folder_of(ctx);
    std::error_code ec;
    if (!fs::is_directory(folder / old_folder, ec)) throw Error("the folder is not on this disk");
    with_context("rename the folder " + old_folder + " to " + new_folder,
                 [&] { platform::rename_no_replace(folder / old_folder, folder / new_folder); });
    move_folder_in_index(ctx, old_folder, new_folder);
}

void forget_deleted_folder(const MoveContext& ctx, const std::string& folder_in) {
    const std::string rel = trimmed(folder_in);
    const fs::path folder = folder_of(ctx);
    if (vault::crosses_symlink(folder, rel)) {
        vault::forget_rows_under(ctx.pool, ctx.space.id, rel);
        return;
    }
    git::RepoGuard guard(ctx.space.id);
    if (vault::crosses_symlink(folder, rel)) {
        vault::forget_rows_under(ctx.pool, ctx.space.id, rel);
        return;
    }
    {
        // `commit_folder_delete`: every entry under the folder out, one commit.
        auto repo = open_space_repo(folder);
        auto index = git::index_for_staging(repo);
        git::remove_dir(index, rel);
        git::write_index(index);
        git::commit_index(repo, "halvo: delete dir " + rel, ctx.identity.name.value_or(""),
                          ctx.identity.email.value_or(""));
    }
    const auto now = std::chrono::system_clock::now();
    for (const auto& p : vault::list_agent_data_under(ctx.pool, ctx.space.id, rel))
        vault::queue_agent_data_delete(ctx.pool, ctx.space.id, p, now);
    vault::forget_rows_under(ctx.pool, ctx.space.id, rel);
    notify_local_change(ctx);
}

}  // namespace halvo::path_moves
