// What the document store needs from the subsystems around it, wired by `app` (the context's
// `documents` slot) and stood in for until their owners fill it: the indexing's sync trigger and
// held paths; the rename carry-over and the vanished-path removal are the path moves'. Whether a
// pull is landing is the watcher's one registry (`watcher::pull_is_landing`).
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

namespace halvo::context {
class AppContext;
}

namespace halvo::wiki {

struct DocServices {
    // None: sync touches are dropped.
    std::shared_ptr<watcher::SyncTrigger> sync;
    // The sync engine's held paths; none: nothing is held.
    std::shared_ptr<const watcher::HeldPaths> held;
    // Where the kept copies of Spaces with a folder of their own go (a folder per Space below it);
    // none: the application data directory's "kaddis-overwritten".
    std::optional<std::filesystem::path> external_kept_copies;
};

// The stand-ins, used when the application context carries no document services.
const DocServices& default_doc_services();
// The document services the application wired into its context, else the stand-ins: what every
// wiki command hands to the store.
std::shared_ptr<const DocServices> doc_services_in(const context::AppContext& ctx);

// What `index_written_path` made of a written file.
enum class IndexResult { Changed, Unchanged, LocalOnly, Unstable, Skipped };

// `index_written_path` for a Space file (index path: slug, "/", rel).
IndexResult index_written(const DocServices& svc, const db::Pool& pool, const SpaceContext& ctx,
                          const identity::LocalUser& person, const std::string& rel);

// The rename carry-over (`path_moves::index_file_rename`): one "halvo: move" commit, the rows and
// the page moved, and the links retargeted.
void carry_rename(const DocServices& svc, const db::Pool& pool, const SpaceContext& ctx,
                  const identity::LocalUser& person, const std::string& old_rel,
                  const std::string& new_rel);

// The vanished-path removal (`path_moves::forget_deleted_path`): its removal committed and its
// `files` and `sync_conflicts` rows forgotten, under the Space's repository lock.
void forget_vanished_path(const DocServices& svc, const db::Pool& pool, const SpaceContext& ctx,
                          const identity::LocalUser& person, const std::string& rel);

}  // namespace halvo::wiki
