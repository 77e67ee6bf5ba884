// The watcher runtime as the application runs it: a workspace's watch with its coalescer, batch
// application and loss reconcile wired to the application's events and background pool, and the
// start-up sweeps spawned when a workspace is first watched.
#pragma once

#include <memory>

#include "shell/shell.hpp"
#include "watcher/reconcile.hpp"
#include "watcher/registry.hpp"
#include "watcher/wiki_context.hpp"

namespace halvo::watcher {

// An application handle that does not keep the application alive (what long-lived parts of the
// application, such as a watch in its registry, keep of it).
class WeakApp {
  public:
    WeakApp() = default;
    explicit WeakApp(const shell::AppHandle& app);
    // The application, or an empty handle once it is gone.
    shell::AppHandle lock() const;

  private:
    std::weak_ptr<shell::AppCore> core_;
};

// Emits to every window of the application while it lives; failures are ignored. Keeps the
// application only weakly.
EmitFn app_emitter(const shell::AppHandle& app);

// The services the application registered, or the least ones.
std::shared_ptr<WatcherServices> watcher_services(const shell::AppHandle& app);

// A reconcile context over the pool for one workspace.
ReconcileContext reconcile_context(const shell::AppHandle& app, const db::Pool& pool,
                                   const spaces::Workspace& workspace,
                                   const std::shared_ptr<WatcherServices>& services);

// `ensure_workspace_watcher`: the first call for a workspace starts its watch and spawns the
// start-up reconcile, the body backfill and the orphan scrub; later calls do nothing. Problems are
// the line "warning: workspace watcher not started: ..." on standard error.
void ensure_workspace_watcher(const shell::AppHandle& app, const db::Pool& bg_pool,
                              const Uuid& workspace_id);

}  // namespace halvo::watcher
