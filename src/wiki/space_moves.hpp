// A document, file or folder moved from one Space to the root of another: disk first, then the
// destination's index and commit, then the source's, then the links that named the moved
// documents re-pointed at the destination Space.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "core/ids.hpp"
#include "core/record.hpp"
#include "db/pool.hpp"
#include "wiki/doc_services.hpp"

namespace halvo::wiki {

// Where the item is after the move (the source and the path as given when nothing moved).
struct SpaceMoveResult {
    Uuid project_id;
    std::string rel_path;
};
HALVO_RECORD(SpaceMoveResult, HALVO_F("project_id", project_id), HALVO_F("rel_path", rel_path))

// `move_path_between_spaces`: the item keeps its last name (fitted, with a random suffix when the
// name is taken at the destination root; a rename never replaces an entry). A source folder that
// is a symbolic link is refused. With `hand_back` (a retired Space's folder handed to another
// Space) the source only forgets its rows and commits nothing. Throws the failing step's error.
SpaceMoveResult move_path_between_spaces(const DocServices& svc, const db::Pool& pool,
                                         const Uuid& from_space, const std::string& path,
                                         const Uuid& to_space, bool hand_back);

// `move_to_space`: the ordinary move (the command of the same name).
SpaceMoveResult move_to_space(const DocServices& svc, const db::Pool& pool, const Uuid& from_space,
                              const std::string& path, const Uuid& to_space);
// `hand_back_folder`: the hand-back of a retired Space's folder.
SpaceMoveResult hand_back_folder(const DocServices& svc, const db::Pool& pool,
                                 const Uuid& retired_space, const std::string& folder,
                                 const Uuid& to_space);

// What the conversion of a home project between Spaces tells the subsystems around it; each is
// wired by the application (empty: that step is skipped).
struct HomeProjectMoveHooks {
    // The engines' per-folder session stores follow the folder (old, new folder on disk).
    std::function<void(const std::filesystem::path&, const std::filesystem::path&)>
        migrate_engine_sessions;
    // The live agent sessions of the home project are told (`sessions_for_project`).
    std::function<void(const Uuid&)> notify_project_sessions;
    // The source Space is marked as waiting for sync (`mark_sync_pending`).
    std::function<void(const Uuid&)> mark_sync_pending;
};

// `move_home_project_between_spaces`: the folder moved with `move_to_space`, the hooks run, then a
// sync of the source and of the destination asked for with the trigger word "project-converted".
void move_home_project_between_spaces(const DocServices& svc, const db::Pool& pool,
                                      const Uuid& home_project_id,
                                      const std::filesystem::path& old_dir,
                                      const std::filesystem::path& new_dir,
                                      const std::string& rel_path, const Uuid& from_space,
                                      const Uuid& to_space, const HomeProjectMoveHooks& hooks);

}  // namespace halvo::wiki
