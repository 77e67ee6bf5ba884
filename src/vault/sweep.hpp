// Bulk entry points: the sweep of a whole managed Space (index and commit every file, then clean
// the records of collections whose schema changed) and the indexing of one path. The indexing of
// changed paths itself (hashing, gates, batch commits) belongs to the indexing pipeline, which the
// application hands in as SweepServices.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/pool.hpp"
#include "identity/identity.hpp"
#include "spaces/workspaces.hpp"
#include "vault/file_rows.hpp"

namespace halvo::vault {

// The outcome of one path handed to the indexing of changed paths.
struct PathOutcome {
    enum class Kind { Changed, Unchanged, LocalOnly, Unstable, Skipped };
    Kind kind = Kind::Skipped;
    // Changed, Unchanged and LocalOnly: the file as indexed.
    std::optional<IndexedFile> file;
    // Unstable: the workspace-relative path to hand in again later.
    std::string path;
};

struct SweepServices {
    // `index_changed_paths`: indexes and commits the workspace-relative paths ("slug/rel");
    // one outcome per path. Throws for the whole list.
    std::function<std::vector<PathOutcome>(const db::Pool&, const spaces::Workspace&,
                                           const identity::LocalUser&,
                                           const std::vector<std::string>&, bool against_head)>
        index_changed_paths;
    // `revalidate_collection`: drops the field values the collection's schema no longer defines.
    std::function<void(const db::Pool&, const std::string& folder, const Uuid& project_id)>
        revalidate_collection;
};

// Indexes and commits every file of a managed Space; the files committed. A referenced Space, a
// missing local user or a missing Space folder give an empty list.
std::vector<IndexedFile> sweep_space_folder(const db::Pool& pool,
                                            const spaces::Workspace& workspace,
                                            const spaces::Project& space,
                                            const SweepServices& services);

// Indexes and commits one workspace-relative path; its last outcome, Skipped when none.
PathOutcome index_one_path(const db::Pool& pool, const spaces::Workspace& workspace,
                           const identity::LocalUser& identity, const std::string& path,
                           const SweepServices& services);

}  // namespace halvo::vault
