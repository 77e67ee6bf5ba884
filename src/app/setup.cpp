// The setup step and the order of its state registrations and tasks.
#include "app/setup.hpp"

#include <git2.h>

#include "agent/manager.hpp"
#include "app/roster.hpp"
#include "app/smoke_boot.hpp"
#include "app/winddown.hpp"
#include "app_bridge/registries.hpp"
#include "blobs/download.hpp"
#include "blobs/report.hpp"
#include "blobs/transfer.hpp"
#include "channels/project_channel.hpp"
#include "cloud/session.hpp"
#include "context/app_context.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "db/app_state.hpp"
#include "focus/focus.hpp"
#include "instance/deep_link.hpp"
#include "instance/second_launch.hpp"
#include "pathfix/converge.hpp"
#include "paths/smoke.hpp"
#include "platform/power.hpp"
#include "schemes/db_space_directory.hpp"
#include "schemes/preview.hpp"
#include "shell/backend.hpp"
#include "sources/registry.hpp"
#include "updates/update_check.hpp"
#include "watcher/registry.hpp"
#include "watcher/wiki_context.hpp"

namespace halvo::app {

namespace {

void set_libgit2_share_mode() {
    // Windows-only option: files libgit2 opens stay shareable. Nothing to set on Linux, where files
    // are always shareable; the call is kept so the step reads the same on every platform.
#ifdef _WIN32
    int rc = git_libgit2_opts(GIT_OPT_SET_WINDOWS_SHAREMODE, 7);
    if (rc != 0)
        log::get("halvo_lib::file_holders")
            ->warn("sync: could not set libgit2's Windows share mode (rc={})", rc);
#endif
}

// The watcher's services from the subsystems of this build: the blob store heals and reports.
std::shared_ptr<watcher::WatcherServices> watcher_services(
    std::shared_ptr<cloud::SessionAccess> access) {
    auto s = std::make_shared<watcher::WatcherServices>();
    s->blobs.fetch_blob = [access](const spaces::Project& space,
                                   const std::filesystem::path& folder, const std::string& rel,
                                   const std::string& sha256, std::optional<std::uint64_t> size) {
        if (!access) throw Error("auth: no session");
        try {
            // Size 0 is the blob store's "not known".
            blobs::fetch_blob(*access, space.id, folder, rel,
                              watcher::BlobPointer{sha256, size.value_or(0)},
                              blobs::SyncProgress{});
        } catch (const std::exception& e) {
            auto status = blobs::status_in_chain(e);
            if (status == 0) throw;
            throw Error(display_chain(e)).with_payload(watcher::HttpStatus{status});
        }
    };
    s->blobs.blob_report = [access](const std::string& sha256, const Uuid& space) {
        if (access) blobs::blob_report(*access, space, sha256);
    };
    // The boot repair pass of the workspace whose context was just set up.
    // The sync trigger is read when the pass runs: it may be wired after these services.
    s->converge_path_names = [weak = std::weak_ptr<watcher::WatcherServices>(s)](
                                 const db::Pool& pool, const Uuid& workspace_id) {
        auto services = weak.lock();
        pathfix::boot_repair_pass(pool, workspace_id, services ? services->sync : nullptr);
    };
    return s;
}

}  // namespace

void stop_managed_server(const shell::AppHandle& app, std::chrono::milliseconds limit) {
    auto* ctx = context::of(app);
    if (auto embedded = ctx ? ctx->server.get() : nullptr)
        db::stop_embedded_postgres(embedded, limit);
}

void on_page_load(const shell::AppHandle& app, const std::string& label,
                  shell::PageLoadStage stage) {
    if (paths::smoke_boot_enabled() && label == "main" && stage == shell::PageLoadStage::finished)
        finish_smoke_boot(app);
}

void setup(const shell::AppHandle& app, db::LocalIndex index) {
    // Each service goes into the application context, the one way commands, schemes and tasks
    // reach it.
    context::AppContext none;
    context::AppContext& ctx = context::of(app) ? *context::of(app) : none;
    auto provide = [](auto& slot, auto value) { slot.set(std::move(value)); };
    set_libgit2_share_mode();  // 1
    // The deep-link facility (the shell's "deep-link" plugin) takes this launch's own link first.
    auto links = std::make_shared<instance::DeepLinks>();
    provide(ctx.deep_links, links);
    links->handle_args(app, instance::current_launch().args);
    instance::deliver_parked_deeplink(app);  // 2
    if (paths::smoke_boot_enabled())
        rt::spawn("smoke_watchdog", [app] { smoke_watchdog(app); });  // 3 (T1)
    // 4: the shell's own file-access scope is not widened to the Space root: Space files reach
    // pages only through the halvo-file scheme and its rules.
    if (index.embedded) {  // 5
        provide(ctx.server, index.embedded);
        start_task("db_supervisor_task", app);  // T2
    }
    provide(ctx.background, std::make_shared<db::BgPool>(db::BgPool{index.bg_pool}));  // 6
    // Storage of a home project that has no channel yet binds it first.
    provide(ctx.storage, std::make_shared<spaces::StorageServices>(
                             channels::storage_services(ctx.cloud_session.get())));
    start_task("min_version_gate_task", app);  // 7: T3
    start_task("update_nudge_task", app);      //    T4
    // 8: warn_read_only_install belongs to the update subsystem.
    start_task("boot_local_identity", app);  // 9: T5
    // 10: configure_git_transport belongs to the sync subsystem.
    start_task("maintenance_task", app);      // 11: T6
    start_task("boot_reresolve_links", app);  //     T7
    shell::set_global_app_handle(app);        // 12
    for (const char* name : {"load_notify_prefs", "boot_identity_sync", "calendar_sync_loop",  // 13
                             "event_reminder_loop", "email_sync_loop", "chat_event_stream",
                             "thread_heal_task", "repo_events_stream", "agent_data_due_loop",
                             "poll_server_notices", "sync_safety_poll", "chat_timer_task"})
        start_task(name, app);
    // 14 to 16: the MCP server, the agent manager's callbacks and engine lookup belong to their
    // subsystems.
    warm_blocking_pool();                                          // 17: T20
    start_task("audit_outbox_task", app);                          // 18: T21
    start_task("usage_outbox_task", app);                          //     T22
    start_task("health_ship_task", app);                           //     T23
    provide(ctx.agents, std::make_shared<agent::AgentManager>());  // 19
    provide(ctx.keep_awake, std::make_shared<platform::KeepAwake>());
    start_task("hibernation_sweep", app);                                          // 20: T25
    start_task("agent_boot_heal", app);                                            //     T26
    start_task("managed_engines_at_start", app);                                   //     T27
    provide(ctx.index, std::make_shared<db::AppState>(db::AppState{index.pool}));  // 21
    // What the URL schemes read of the Spaces (not part of the fixed order: only requests read it).
    provide(ctx.scheme_services,
            std::make_shared<schemes::SchemeServices>(schemes::SchemeServices{
                std::make_shared<schemes::DbSpaceDirectory>(index.pool), nullptr}));
    provide(ctx.preview_tokens, std::make_shared<schemes::PreviewTokens>());  // 22
    provide(ctx.focus, std::make_shared<focus::FocusStore>());
    provide(ctx.watchers, std::make_shared<watcher::WatcherRegistry>());
    provide(ctx.watcher_services, watcher_services(ctx.cloud_session.get()));
    provide(ctx.source_watchers, std::make_shared<sources::SourceWatcherRegistry>());
    // Services reached only by requests and commands (not part of the fixed order).
    auto update = std::make_shared<updates::UpdateServices>();
    update->wind_down = [](const shell::AppHandle& a) { wind_down(a); };
    provide(ctx.updates, update);
    provide(ctx.record_sessions, std::make_shared<app_bridge::RecordSessionRegistry>());
    provide(ctx.confirmations, std::make_shared<app_bridge::ConfirmationRegistry>());
    // 23, 24: dictation, meetings and the circle ring listener belong to their subsystems.
    rt::spawn("preload_hidden_windows", [app] { preload_hidden_windows(app); });  // 25: T28
    // 26: the main window's background follows the system theme (the GTK shell reads it itself).
}

}  // namespace halvo::app
