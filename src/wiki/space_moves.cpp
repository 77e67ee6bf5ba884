// The move between Spaces: the free-name search at the destination root, the rename that never
// replaces (a name taken meanwhile draws a new suffix), the index steps of both Spaces one after
// the other, the sub-page promotion of a single moved document and the links re-pointed.
#include "wiki/space_moves.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "db/array_param.hpp"
#include "path_moves/moves.hpp"
#include "platform/fs_rename.hpp"
#include "reindex/rebuild.hpp"
#include "sync/trigger.hpp"
#include "vault/move_rows.hpp"
#include "vault/path_helpers.hpp"
#include "vault/space_path.hpp"
#include "watcher/indexing.hpp"
#include "watcher/space_write.hpp"
#include "wiki/folder_moves.hpp"
#include "wiki/space_context.hpp"
#include "wiki/tree_ops.hpp"
#include "wiki/tree_paths.hpp"

namespace halvo::wiki {
namespace fs = std::filesystem;

namespace {

// Attempts of the free-name search before it gives up (each draws four random characters).
constexpr int kMaxNameAttempts = 1000;

bool taken(const fs::path& p) {
    // Following links: a link whose target is missing counts as free here; the rename that never
    // replaces still refuses it.
    // A failed query other than "not found" also counts as free.
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

// Renames `src` to a free name under `dest_folder`, starting with `fitted`; a name that turns out
// to be taken at the rename draws a new suffixed candidate. Answers the name used.
std::string rename_to_free_name(const fs::path& src, const fs::path& dest_folder,
                                const std::string& fitted) {
    std::string candidate = fitted;
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        if (attempt > 0 || taken(dest_folder / candidate)) {
            candidate = suffixed_rel_path(fitted);
            if (taken(dest_folder / candidate)) continue;
        }
        const int err = platform::try_rename_no_replace(src, dest_folder / candidate);
        if (err == 0) return candidate;
        if (err != EEXIST && err != ENOTEMPTY)
            throw Error("rename " + src.string() + " to " + (dest_folder / candidate).string() +
                        ": " + std::strerror(err));
    }
    throw Error("no free name for " + text::debug_quoted(fitted) + " in the destination Space");
}

std::vector<std::string> doc_ids_at(const db::Pool& pool, const Uuid& space,
                                    const std::string& path, bool folder) {
    std::vector<std::string> ids;
    auto rows = folder ? pool.query(
                             "select doc_id from pages where project_id = $1 and (rel_path "
                             "= $2 or rel_path like $3 escape '\\')",
                             {space, path, vault::escape_like_pattern(path)})
                       : pool.query(
                             "select doc_id from pages where project_id = $1 and rel_path "
                             "= $2",
                             {space, path});
    for (const auto& row : rows) ids.push_back(row.text("doc_id"));
    return ids;
}

std::string rest_after(const std::string& path, const std::string& prefix) {
    std::string_view rest = path;
    if (text::starts_with(rest, prefix)) rest.remove_prefix(prefix.size());
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    return std::string(rest);
}

}  // namespace

SpaceMoveResult move_path_between_spaces(const DocServices& svc, const db::Pool& pool,
                                         const Uuid& from_space, const std::string& raw_path,
                                         const Uuid& to_space, bool hand_back) {
    const auto path = vault::normalize_rel_path(raw_path);
    if (path.empty()) throw Error("path must not be empty: " + text::debug_quoted(raw_path));
    if (from_space == to_space) return {from_space, path};
    const auto src_ctx = load_space_context(pool, from_space);
    const auto dst_ctx = load_space_context(pool, to_space);
    const auto src = src_ctx.folder / path;
    struct stat lst {};
    if (::lstat(src.c_str(), &lst) != 0) return {from_space, path};
    struct stat st {};
    if (::stat(src.c_str(), &st) != 0) return {from_space, path};
    const auto person = require_local_identity(pool);
    const bool folder = S_ISDIR(st.st_mode);
    // A folder reached through a link is another place on disk: moving the link would carry none
    // of what the index holds under the path, and walking it would index files outside the Space.
    if (folder && S_ISLNK(lst.st_mode))
        throw Error("cannot move " + text::debug_quoted(path) + ": the folder is a link");
    // Likewise an item reached through a linked folder lies outside the Space's own tree.
    if (watcher::find_link_on_way(src_ctx.folder, src).kind == watcher::LinkWalk::Kind::FolderLink)
        throw Error("cannot move " + text::debug_quoted(path) + ": it lies behind a link");
    if (hand_back && !folder)
        throw Error("a hand-back moves a folder; " + text::debug_quoted(path) + " is a file");

    const auto slash = path.rfind('/');
    const auto name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto fitted = folder ? fit_folder_path(name) : fit_name_in_folder("", name);
    const auto ids = doc_ids_at(pool, from_space, path, folder);
    const path_moves::MoveContext src_mctx{pool, src_ctx.workspace, src_ctx.space, person,
                                           svc.sync};
    std::string candidate;

    if (folder) {
        std::vector<std::string> listed;
        collect_files_under(src, src_ctx.folder, listed);
        candidate = rename_to_free_name(src, dst_ctx.folder, fitted);
        std::vector<std::string> moved;
        for (const auto& old : listed) {
            auto rest = rest_after(old, path);
            moved.push_back(dst_ctx.space.slug + "/" + candidate +
                            (rest.empty() ? "" : "/" + rest));
        }
        watcher::IndexContext ictx{pool, svc.sync, svc.held.get()};
        watcher::index_changed_paths(ictx, dst_ctx.workspace, moved, person, false);
        log::get("halvo_lib::wiki")
            ->info("wiki: moved {} ({} file(s)) from Space {} to {} as {}",
                   text::debug_quoted(path), listed.size(), from_space.hyphenated(),
                   to_space.hyphenated(), text::debug_quoted(candidate));
        if (!hand_back) {
            path_moves::forget_deleted_folder(src_mctx, path);
        } else {
            vault::forget_rows_under(pool, from_space, path);
            log::get("halvo_lib::wiki")
                ->info(
                    "wiki: the removal of {} was NOT committed in Space {}: it is retired, and "
                    "nothing a hand-back does may reach the cloud",
                    text::debug_quoted(path), from_space.hyphenated());
        }
        reindex::rebuild_project_index(pool, dst_ctx.workspace, dst_ctx.space, {candidate});
        reindex::rebuild_project_index(pool, src_ctx.workspace, src_ctx.space, {path});
    } else {
        candidate = rename_to_free_name(src, dst_ctx.folder, fitted);
        index_written(svc, pool, dst_ctx, person, candidate);
        if (!ids.empty()) orphan_proof_children(svc, pool, from_space, ids.front());
        forget_vanished_path(svc, pool, src_ctx, person, path);
    }

    if (!ids.empty())
        pool.execute(
            "update links set dst_project_id = $1 where dst_doc_id = any($2::text[]) and "
            "coalesce(dst_project_id, project_id) = $3",
            {to_space, db::array_literal(ids), from_space});
    return {to_space, candidate};
}

SpaceMoveResult move_to_space(const DocServices& svc, const db::Pool& pool, const Uuid& from_space,
                              const std::string& path, const Uuid& to_space) {
    return move_path_between_spaces(svc, pool, from_space, path, to_space, false);
}

SpaceMoveResult hand_back_folder(const DocServices& svc, const db::Pool& pool,
                                 const Uuid& retired_space, const std::string& folder,
                                 const Uuid& to_space) {
    return move_path_between_spaces(svc, pool, retired_space, folder, to_space, true);
}

void move_home_project_between_spaces(const DocServices& svc, const db::Pool& pool,
                                      const Uuid& home_project_id, const fs::path& old_dir,
                                      const fs::path& new_dir, const std::string& rel_path,
                                      const Uuid& from_space, const Uuid& to_space,
                                      const HomeProjectMoveHooks& hooks) {
    move_to_space(svc, pool, from_space, rel_path, to_space);
    if (hooks.migrate_engine_sessions) hooks.migrate_engine_sessions(old_dir, new_dir);
    if (hooks.notify_project_sessions) hooks.notify_project_sessions(home_project_id);
    if (hooks.mark_sync_pending) hooks.mark_sync_pending(from_space);
    sync::request_sync(from_space, "project-converted");
    sync::request_sync(to_space, "project-converted");
}

}  // namespace halvo::wiki
