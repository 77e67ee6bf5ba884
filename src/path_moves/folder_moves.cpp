// Folder moves and deletes: one commit for the whole folder under the Space's repository lock, the
// rows under it moved or forgotten by prefix, its documents re-indexed from disk.
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "git/git.hpp"
#include "path_moves/moves.hpp"
#include "path_moves/steps.hpp"
#include "platform/fs.hpp"
#include "vault/blob_pointers.hpp"
#include "vault/index_file.hpp"
#include "vault/path_helpers.hpp"
#include "vault/space_path.hpp"
#include "watcher/forget_path.hpp"
#include "watcher/indexing.hpp"
#include "watcher/path_gates.hpp"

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
    for (const auto& rel : vault::list_space_files(folder / new_folder)) {
        const std::string path = new_folder + "/" + rel;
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

// The documents now under the folder indexed from disk (their rows already moved).
void reindex_under(const MoveContext& ctx, const fs::path& folder, const std::string& sub) {
    std::vector<std::string> paths, bytes;
    for (const auto& rel : vault::list_space_files(folder / sub)) {
        const std::string path = sub + "/" + rel;
        if (!text::ends_with(path, ".md") && !text::ends_with(path, "_collection.yaml") &&
            vault::classify_path(folder, path).kind != vault::PathKind::Kind::ViewFile)
            continue;
        auto b = platform::read_file(folder / path);
        if (!b) continue;
        paths.push_back(path);
        bytes.push_back(std::move(*b));
    }
    std::vector<vault::FileToIndex> files;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto row = vault::get_indexed_file(ctx.pool, ctx.space.id, paths[i]);
        if (!row || row->local_only || row->blob_sha256) continue;
        files.push_back({paths[i], bytes[i], std::nullopt});
    }
    const auto head = [&]() -> std::optional<std::string> {
        if (files.empty()) return std::nullopt;
        return vault::get_indexed_file(ctx.pool, ctx.space.id, files.front().rel_path)->last_commit;
    }();
    vault::index_files(ctx.pool, ctx.space.id, folder, files, head);
}

}  // namespace

void move_folder_in_index(const MoveContext& ctx, const std::string& old_folder_in,
                          const std::string& new_folder) {
    const std::string old_folder = trimmed(old_folder_in);
    const fs::path folder = folder_of(ctx);
    if (watcher::rel_link_on_the_way(folder, new_folder)) {
        if (forget_move_onto_symlink(ctx, folder, old_folder, new_folder, true)) return;
        forget_deleted_folder(ctx, old_folder);
        return;
    }
    if (vault::crosses_symlink(folder, old_folder)) {
        vault::forget_rows_under(ctx.pool, ctx.space.id, old_folder);
        std::vector<std::string> paths;
        for (const auto& rel : vault::list_space_files(folder / new_folder))
            paths.push_back(ctx.space.slug + "/" + new_folder + "/" + rel);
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
        // The collection rows of the folder and below it follow, then the documents are read
        // again (the member pages find their collection, the links their new paths).
        ctx.pool.execute(
            "update collections set rel_path = $3 || substring(rel_path from $4) where project_id "
            "= $1 and (rel_path = $5 or rel_path like $2 escape '\\')",
            {ctx.space.id, vault::escape_like_pattern(old_folder), new_folder,
             static_cast<std::int32_t>(text::decode_utf8(old_folder).size() + 1),
             std::string(old_folder)});
        reindex_under(ctx, folder, new_folder);
        notify_local_change(ctx);
    }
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
