// Steps the file and folder moves share: the Space folder and repository, the local-change signal,
// the roads for symbolic links, and the removal of a deleted file.
#pragma once

#include <filesystem>
#include <string>

#include "git/handles.hpp"
#include "path_moves/moves.hpp"

namespace halvo::path_moves {

std::filesystem::path folder_of(const MoveContext& ctx);
// The Space repository, a failure under "open the project repo".
git::Repository open_space_repo(const std::filesystem::path& folder);
// `notify_local_change` (also known as `notify_space_changed`): the Space changed here; sync
// decides when to push.
void notify_local_change(const MoveContext& ctx);
// `forget_move_onto_symlink` (also known as `skip_symlinked_path`): when the new path is itself a
// link, the old rows are forgotten, both paths go to the skipped-links list and sync is signalled
// (true); false otherwise.
bool forget_move_onto_symlink(const MoveContext& ctx, const std::filesystem::path& folder,
                              const std::string& old_path, const std::string& new_path,
                              bool folder_move);
// `index_move_out_of_symlink` (also known as `reindex_moved_path`): the old row forgotten, the new
// path indexed as a written file.
void index_move_out_of_symlink(const MoveContext& ctx, const std::string& old_path,
                               const std::string& new_path);
// `forget_deleted_path`: the removal of a file that left the Space, through the watcher's one
// (`watcher::forget_deleted_path`), then the local-change signal.
void forget_deleted_path(const MoveContext& ctx, const std::string& rel_path);
// The two paths name different rows (their keys differ).
bool path_key_differs(const std::string& a, const std::string& b);

}  // namespace halvo::path_moves
