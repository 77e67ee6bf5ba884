// Path changes the application makes in a Space, carried into the Space's repository (one commit
// each) and the index, and the retargeting of the links in other documents that named the path.
// One implementation for the operations that are also spelled `index_at_head`,
// `commit_staged_index` and `links_to_retarget`.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "db/pool.hpp"
#include "identity/identity.hpp"
#include "spaces/workspaces.hpp"
#include "vault/move_rows.hpp"
#include "watcher/services.hpp"

namespace halvo::path_moves {

// What every path change runs with. `sync` receives the local-change signal (may be empty).
struct MoveContext {
    const db::Pool& pool;
    spaces::Workspace workspace;
    spaces::Project space;
    identity::LocalUser identity;
    std::shared_ptr<watcher::SyncTrigger> sync;
};

// `index_file_rename`: a document written under a new path (the old file already gone): the
// conflict row, the `files` row, one commit "halvo: move {old} -> {new}", the page, then the links
// that name it by anything but its title rewritten to "[[title]]".
void index_file_rename(const MoveContext& ctx, const std::string& old_path,
                       const std::string& new_path);

// `apply_file_move` (also known as `retarget_links_on_move` for a whole move): one file moved on
// disk: the commit, the rows, the page, then the path links in other documents retargeted.
void apply_file_move(const MoveContext& ctx, const std::string& old_path,
                     const std::string& new_path);

// `move_folder_in_index`: a folder moved on disk: one commit "halvo: rename dir {old} -> {new}",
// the file rows, conflict rows and tree-order keys under it, the derived rows under both folders
// rebuilt, the local-change signal. A folder a split of the General set aside is left alone (a
// warning), a move onto or under a link forgets the old folder, a move out of a linked folder
// indexes the new one afresh.
void move_folder_in_index(const MoveContext& ctx, const std::string& old_folder,
                          const std::string& new_folder);

// `move_space_folder`: the folder renamed on disk inside the Space folder (one rename that never
// replaces what stands at the new path), then `move_folder_in_index`. Throws "the folder is not on
// this disk" when the old folder is not a folder there, and the rename's error under "rename the
// folder {old} to {new}" (nothing changed then).
void move_space_folder(const MoveContext& ctx, const std::string& old_folder,
                       const std::string& new_folder);

// `forget_deleted_folder`: a folder removed: one commit "halvo: delete dir {folder}", the
// agent-data deletions queued (one time stamp for all), its rows forgotten, the local-change
// signal. A folder behind a symbolic link only has its rows forgotten (the link is recorded).
void forget_deleted_folder(const MoveContext& ctx, const std::string& folder);

// `retarget_links_to_title`: every link of another document that resolves to the document and is
// not written as its title becomes "[[title]]" (label kept). Per-document failures are logged.
void retarget_links_to_title(const MoveContext& ctx, const std::filesystem::path& space_folder,
                             const std::string& doc_id, const std::string& title);

// `retarget_links_on_move` (the link step): every path link ("/" in its target) that names the old
// path is rewritten to the new path without ".md".
void retarget_links_on_move(const MoveContext& ctx, const std::filesystem::path& space_folder,
                            const std::string& doc_id, const std::string& old_path,
                            const std::string& new_path);

// `rewrite_links_in_doc` (also known as `rewrite_links_in_document`): one linking document
// rewritten from the row's target to `new_target`, under its Space's repository lock, through the
// guarded write (landed only while the file still holds the text it was made from), committed
// "halvo: update {path}" and re-indexed. A document that is missing, unreadable or unchanged is
// left alone.
void rewrite_links_in_doc(const MoveContext& ctx, const vault::LinkToMovedDoc& row,
                          const std::filesystem::path& space_folder, const std::string& new_target);

// The commits of the moves; each returns the commit id (the head's when nothing changed). A blob
// pointer at the old path moves as its pointer text (also known as `commit_pointer_move`).
std::string commit_file_move(const std::filesystem::path& folder, const std::string& old_path,
                             const std::string& new_path, const identity::LocalUser& who);
std::string commit_file_update(const std::filesystem::path& folder, const std::string& rel_path,
                               const identity::LocalUser& who);

}  // namespace halvo::path_moves
