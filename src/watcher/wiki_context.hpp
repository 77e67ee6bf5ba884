// The workspace context of an organisation's views: its workspace row, the signed-in person's
// registered Personal Space, the first home project "general", and the services of the subsystems
// around it that the bootstrap and the sweeps call.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cloud/session.hpp"
#include "core/clock.hpp"
#include "records/org.hpp"
#include "shell/shell.hpp"
#include "spaces/workspaces.hpp"
#include "watcher/batch_events.hpp"
#include "watcher/path_gates.hpp"
#include "watcher/reconcile.hpp"
#include "watcher/services.hpp"

namespace halvo::watcher {

// `WikiContext`: the answer of `ensure_wiki_context`.
struct WikiContext {
    Uuid workspace_id;
    Uuid project_id;
    std::string project_name;
};

// What the watcher runtime needs of other subsystems, set by `app` in the application context. Each
// hook left empty does the least its callers rely on.
struct WatcherServices {
    Clock* clock = &system_clock();
    std::shared_ptr<SyncTrigger> sync;
    std::shared_ptr<HeldPaths> held;
    SweepHooks sweeps;
    BlobServices blobs;
    // `converge_personal_space`: folds the local Personal into the cloud's; none while the cloud's
    // has no local row. Empty: always none (the converge waits for the Spaces reconcile).
    std::function<std::optional<spaces::Project>(const db::Pool&, const spaces::Project& local,
                                                 const Uuid& cloud_personal)>
        converge_personal_space;
    // `start_source_watchers` and `converge_path_names`: spawned on every bootstrap call.
    std::function<void(const shell::AppHandle&, const db::Pool&, const Uuid& workspace_id)>
        start_source_watchers;
    std::function<void(const db::Pool&, const Uuid& workspace_id)> converge_path_names;
    // `adopt_personal_space_cloud`: the Space the cloud holds as the person's Personal after
    // asking it to adopt the project. Empty: the cloud service's own route.
    std::function<records::Space(const std::string& project_id, const std::string& name)>
        adopt_personal_space_cloud;
};

// `ensure_org_workspace`: the organisation's oldest workspace, else a new one named "Workspace"
// whose root is the vault folder joined with the organisation id (no folder is made).
spaces::Workspace ensure_org_workspace(const db::Pool& pool, const Uuid& organization_id);

// `ensure_registered_personal`: the signed-in person's Personal Space, adopted by the cloud when
// it is not registered yet. Fails with "sign in to open your Personal space" when nobody is signed
// in, or with the local resolution's error.
spaces::Project ensure_registered_personal(cloud::SessionAccess& access, const db::Pool& pool,
                                           const Uuid& workspace_id,
                                           const WatcherServices& services);

// `seed_general_home_project`: a workspace without home projects gets "general" unless the
// organisation's general channel is known. Writes warnings; never fails.
void seed_general_home_project(cloud::SessionAccess& access, const db::Pool& pool,
                               const Uuid& workspace_id);

// `ensure_context`: the workspace, the Personal and the seed.
WikiContext ensure_context(cloud::SessionAccess& access, const db::Pool& pool,
                           const Uuid& organization_id, const WatcherServices& services);

// `WikiContext` as JSON text (keys "workspace_id", "project_id", "project_name").
std::string write_wiki_context(const WikiContext& context);

}  // namespace halvo::watcher
