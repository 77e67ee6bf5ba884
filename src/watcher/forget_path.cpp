// The removal of one deleted path: split guard, local-only and agent-data rows, the link test
// before and under the Space's repository lock, the deletion commit, then the rows.
#include "watcher/forget_path.hpp"

#include "git/git.hpp"
#include "vault/file_rows.hpp"
#include "vault/path_helpers.hpp"
#include "watcher/batch_delete.hpp"
#include "watcher/space_lookup.hpp"

namespace halvo::watcher {

void forget_deleted_path(const db::Pool& pool, const spaces::Workspace& workspace,
                         const spaces::Project& space, const Author& identity,
                         const std::string& rel_path, bool queue_agent_data) {
    SplitPendingCache cache;
    if (split_pending_dirs_of(pool, space, rel_path, cache)) return;
    const auto folder = spaces::space_folder(workspace, space);
    auto row = vault::get_indexed_file(pool, space.id, rel_path);
    if (row && row->local_only) {
        if (queue_agent_data && vault::is_agent_data_file(pool, space.id, rel_path) &&
            !vault::crosses_symlink(folder, rel_path))
            queue_agent_data_delete(pool, space.id, rel_path, std::chrono::system_clock::now());
        forget_file_row(pool, space.id, rel_path);
        return;
    }
    if (vault::crosses_symlink(folder, rel_path)) {
        forget_file_row(pool, space.id, rel_path);
        return;
    }
    git::RepoGuard guard(space.id);
    if (vault::crosses_symlink(folder, rel_path)) {
        forget_file_row(pool, space.id, rel_path);
        return;
    }
    (void)commit_path_deletes(folder, {rel_path}, identity);
    forget_file_row(pool, space.id, rel_path);
}

}  // namespace halvo::watcher
