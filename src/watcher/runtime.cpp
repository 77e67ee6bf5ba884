// The production wiring of the watcher runtime: hooks that hold their own copy of the pool, the
// workspace and the identity, and the registry step of the workspace context bootstrap.
#include "watcher/runtime.hpp"

#include <iostream>

#include "context/app_context.hpp"
#include "core/best_effort.hpp"
#include "core/runtime.hpp"
#include "dispatch/error_text.hpp"
#include "identity/identity.hpp"
#include "shell/backend.hpp"
#include "watcher/batch_events.hpp"
#include "watcher/boot_sweeps.hpp"
#include "watcher/single_flight.hpp"
#include "watcher/workspace_watch.hpp"

namespace halvo::watcher {

WeakApp::WeakApp(const shell::AppHandle& app) {
    if (app.valid()) core_ = app.core().weak_from_this();
}

shell::AppHandle WeakApp::lock() const {
    if (auto core = core_.lock()) return shell::AppHandle(std::move(core));
    return {};
}

EmitFn app_emitter(const shell::AppHandle& app) {
    return [weak = WeakApp(app)](const std::string& event, const std::string& payload) {
        auto app = weak.lock();
        if (!app.valid()) return;
        try {
            app.emit(event, payload);
        } catch (const std::exception&) {
            log_best_effort_failure("halvo_lib::watcher", "emitting a watcher event");
        }
    };
}

std::shared_ptr<WatcherServices> watcher_services(const shell::AppHandle& app) {
    if (auto* ctx = context::of(app))
        if (auto s = ctx->watcher_services.get()) return s;
    static auto fallback = std::make_shared<WatcherServices>();
    return fallback;
}

ReconcileContext reconcile_context(const shell::AppHandle& app, const db::Pool& pool,
                                   const spaces::Workspace& workspace,
                                   const std::shared_ptr<WatcherServices>& services) {
    return ReconcileContext{IndexContext{pool, services->sync, services->held.get()}, workspace,
                            app_emitter(app), services->sweeps, services->blobs};
}

namespace {

// A workspace's reconciles never overlap: one asked for while another runs follows it once.
SingleFlight& reconciles() {
    static SingleFlight flights;
    return flights;
}

void spawn_reconcile(const shell::AppHandle& app, db::Pool pool, spaces::Workspace workspace,
                     std::shared_ptr<WatcherServices> services) {
    rt::spawn("startup_reconcile", [emit = app_emitter(app), pool, workspace, services] {
        reconciles().run(workspace.id, [&] {
            startup_reconcile(
                ReconcileContext{IndexContext{pool, services->sync, services->held.get()},
                                 workspace, emit, services->sweeps, services->blobs});
        });
    });
}

// The hooks live as long as the watch, which the application's registry holds: they keep the
// application only weakly, or the two would keep each other alive for ever.
CoalescerHooks coalescer_hooks(const shell::AppHandle& app, db::Pool pool,
                               const spaces::Workspace& workspace, const Author& author,
                               std::shared_ptr<WatcherServices> services) {
    CoalescerHooks hooks;
    hooks.clock = services->clock;
    auto emit = app_emitter(app);
    hooks.apply_batch = [pool, workspace, author, services, emit](const ChangeBatch& batch) {
        IndexContext ctx{pool, services->sync, services->held.get()};
        return process_event_batch(batch, ctx, workspace, author, emit, services->sweeps);
    };
    hooks.spawn_reconcile = [weak = WeakApp(app), pool, workspace, services] {
        auto app = weak.lock();
        if (app.valid()) spawn_reconcile(app, pool, workspace, services);
    };
    return hooks;
}

}  // namespace

void ensure_workspace_watcher(const shell::AppHandle& app, const db::Pool& bg_pool,
                              const Uuid& workspace_id) {
    auto* ctx = context::of(app);
    auto registry = ctx ? ctx->watchers.get() : nullptr;
    if (!registry || registry->contains(workspace_id)) return;
    auto services = watcher_services(app);
    try {
        auto identity = identity::local_identity(bg_pool);
        if (!identity) return;
        auto workspace = spaces::workspace_by_id(bg_pool, workspace_id);
        std::shared_ptr<WorkspaceWatch> watch = start_workspace_watch(
            workspace, coalescer_hooks(app, bg_pool, workspace, *identity, services));
        // A watch started meanwhile by another call stays; this one is dropped.
        registry->insert(workspace_id, std::move(watch));
        spawn_reconcile(app, bg_pool, workspace, services);
        db::Pool pool = bg_pool;
        rt::spawn("backfill_body_search",
                  [pool, workspace] { backfill_body_search(pool, workspace); });
        rt::spawn("scrub_orphan_docs", [pool, workspace] { scrub_orphan_docs(pool, workspace); });
    } catch (const std::exception& e) {
        std::cerr << "warning: workspace watcher not started: " << dispatch::error_message(e)
                  << std::endl;
    }
}

}  // namespace halvo::watcher
