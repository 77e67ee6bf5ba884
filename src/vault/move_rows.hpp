// The index rows of path changes: a file row moved with its page, rows under a folder moved or
// forgotten, conflict rows following, tree-order keys renamed, and the search for the links that
// resolve to a moved document.
#pragma once

#include <string>
#include <vector>

#include "core/ids.hpp"
#include "db/pool.hpp"

namespace halvo::vault {

// `rename_file_row`: the `files` row at `old_path` (and the page at it) moved to `new_path` with
// `commit` as last_commit; a row already at `new_path` gives way. Ends with the conflict row.
void rename_file_row(const db::Pool& pool, const std::string& old_path, const std::string& new_path,
                     const std::string& commit, const Uuid& project_id);

// `follow_conflict_rename`: a conflict row at `old_path` moves to `new_path` (one standing there
// is dropped with a warning).
void follow_conflict_rename(const db::Pool& pool, const Uuid& project_id,
                            const std::string& old_path, const std::string& new_path);
// `forget_file_row`: the `files` row (its page goes with it) and the conflict row of one path.
void forget_file_row(const db::Pool& pool, const Uuid& project_id, const std::string& rel_path);
// `forget_rows_under`: the `files`, `collections` and conflict rows under a folder.
void forget_rows_under(const db::Pool& pool, const Uuid& project_id, const std::string& folder);

// `move_file_rows`: every `files` row strictly under `old_folder` moved under `new_folder` (one
// prefix update; the pages follow their files), then the conflict rows under it.
void move_file_rows(const db::Pool& pool, const Uuid& project_id, const std::string& old_folder,
                    const std::string& new_folder);
// `move_tree_order_keys`: "dir:", "coll:" and "file:" keys of the folder and below it renamed.
void move_tree_order_keys(const db::Pool& pool, const Uuid& project_id,
                          const std::string& old_folder, const std::string& new_folder);

// `list_agent_data_under` (also known as `agent_data_paths_under`): local-only agent-data rows
// strictly under a folder.
std::vector<std::string> list_agent_data_under(const db::Pool& pool, const Uuid& project_id,
                                               const std::string& folder);
// `queue_agent_data_delete` / `queue_agent_data_write_after_move` of the agent data store's queue.
void queue_agent_data_delete(const db::Pool& pool, const Uuid& project_id,
                             const std::string& rel_path, std::chrono::system_clock::time_point at);
void queue_agent_data_write(const db::Pool& pool, const Uuid& project_id,
                            const std::string& rel_path, std::chrono::system_clock::time_point at);

// One document that links to a moved document: its Space, its path, the target as written. Also
// known as `LinkToRetarget`.
struct LinkToMovedDoc {
    Uuid project_id;
    std::string rel_path;
    std::string raw_target;
};
// `links_to_moved_doc` (also known as `links_to_retarget`): the distinct linking documents of
// reachable Spaces, other than the document itself, whose links resolve to it, filtered by
// `extra_condition` (SQL over `l`, with `$3` bound to `parameter`).
std::vector<LinkToMovedDoc> links_to_moved_doc(const db::Pool& pool, const Uuid& project_id,
                                               const std::string& doc_id,
                                               const std::string& extra_condition,
                                               const std::string& parameter);

}  // namespace halvo::vault
