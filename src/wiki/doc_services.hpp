// What the document store needs from the subsystems around it, wired by `app` (managed state) and
// stood in for until their owners fill it: the indexing's sync trigger and held paths, the
// index's rename carry-over, the removal of a vanished path, and the pull-landing registry.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "identity/identity.hpp"
#include "watcher/path_gates.hpp"
#include "watcher/services.hpp"
#include "wiki/space_context.hpp"

namespace halvo::wiki {

struct DocServices {
    // None: sync touches are dropped.
    std::shared_ptr<watcher::SyncTrigger> sync;
    // The sync engine's held paths; none: nothing is held.
    std::shared_ptr<const watcher::HeldPaths> held;
    // `index_file_rename`: carries a move made on disk through the index and the repository.
    // Empty: the stand-in below.
    std::function<void(const db::Pool&, const SpaceContext&, const identity::LocalUser&,
                       const std::string& old_rel, const std::string& new_rel)>
        index_file_rename;
    // `forget_deleted_path`: drops a vanished path's rows and records its removal. Empty: the
    // stand-in below.
    std::function<void(const db::Pool&, const SpaceContext&, const identity::LocalUser&,
                       const std::string& rel)>
        forget_deleted_path;
    // Whether a pull is landing in the Space right now (the delete converge then treats missing
    // files as arriving). Empty: no landing.
    std::function<bool(const Uuid&)> pull_landing;
    // Where the kept copies of Spaces with a folder of their own go (a folder per Space below it);
    // none: the application data directory's "kaddis-overwritten".
    std::optional<std::filesystem::path> external_kept_copies;
};

// The managed services of the application, or the stand-ins when `app` manages none.
const DocServices& default_doc_services();

// What `index_written_path` made of a written file.
enum class IndexResult { Changed, Unchanged, LocalOnly, Unstable, Skipped };

// `index_written_path` for a Space file (index path: slug, "/", rel).
IndexResult index_written(const DocServices& svc, const db::Pool& pool, const SpaceContext& ctx,
                          const identity::LocalUser& person, const std::string& rel);

// The rename carry-over: the service when wired, else the stand-in: the old path leaves the
// repository's index and the `files` rows, and the new file is indexed (one commit).
void carry_rename(const DocServices& svc, const db::Pool& pool, const SpaceContext& ctx,
                  const identity::LocalUser& person, const std::string& old_rel,
                  const std::string& new_rel);

// The vanished-path removal: the service when wired, else the stand-in: the path's `files` and
// `sync_conflicts` rows go and its removal is committed, under the Space's repository lock.
void forget_vanished_path(const DocServices& svc, const db::Pool& pool, const SpaceContext& ctx,
                          const identity::LocalUser& person, const std::string& rel);

}  // namespace halvo::wiki
