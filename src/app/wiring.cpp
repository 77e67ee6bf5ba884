// Fills the start-up's service hooks and roster entries with the subsystems this build contains.
#include "app/wiring.hpp"

#include <thread>

#include "app/db_supervisor_task.hpp"
#include "app/services.hpp"
#include "app/winddown.hpp"
#include "auth/services.hpp"
#include "cloud/boot_dialog.hpp"
#include "context/app_context.hpp"
#include "copy/language.hpp"
#include "db/app_state.hpp"
#include "db/recovery.hpp"
#include "health/health.hpp"
#include "maintenance/document_uploads.hpp"
#include "maintenance/maintenance.hpp"
#include "notices/check.hpp"
#include "session/identity_sync.hpp"
#include "vault_migration/vault_migration.hpp"
#include "watcher/boot_sweeps.hpp"

namespace halvo::app {

std::shared_ptr<Services> wire_services() {
    health::set_fatal_dialog([](const std::string& key, const std::string& title,
                                const std::string& body,
                                const std::optional<std::filesystem::path>& report) {
        // Nobody answering the box must not keep the process alive.
        std::thread([] { cloud::fatal_dialog_watchdog(); }).detach();
        cloud::fatal_boot_dialog(
            key, title, body, report ? std::optional<std::string>(report->string()) : std::nullopt);
    });
    db::set_ui_language_probe([] { return copy::ui_speaks_portuguese(); });
    auto hooks = std::make_shared<Services>();
    auto& s = *hooks;
    s.tasks["maintenance_task"] = [](const shell::AppHandle& app) {
        auto* ctx = context::of(app);
        if (auto bg = ctx ? ctx->background.get() : nullptr)
            maintenance::maintenance_task(bg->pool,
                                          maintenance::document_upload_store(ctx->storage.get()));
    };
    s.tasks["poll_server_notices"] = [](const shell::AppHandle& app) {
        auto* ctx = context::of(app);
        auto bg = ctx ? ctx->background.get() : nullptr;
        auto access = ctx ? ctx->cloud_session.get() : nullptr;
        if (bg && access)
            notices::poll_server_notices(app, *access, bg->pool, system_clock(),
                                         notices::notice_check_kick(), process_token());
    };
    s.tasks["db_supervisor_task"] = [](const shell::AppHandle& app) { db_supervisor_task(app); };
    s.run_vault_migration = [](db::Pool& pool) { vault_migration::run_vault_migration(pool); };
    s.tasks["boot_reresolve_links"] = [](const shell::AppHandle& app) {
        if (auto bg = context::of(app) ? context::of(app)->background.get() : nullptr)
            watcher::boot_reresolve_links(bg->pool);
    };
    s.tasks["boot_identity_sync"] = [](const shell::AppHandle&) {
        session::boot_identity_sync(session::default_identity_sync_ops(auth::sign_in_refresh()));
    };
    return hooks;
}

void wire_cloud_session(context::AppContext& ctx) {
    ctx.cloud_session.set(auth::sign_in_session_access());
}

}  // namespace halvo::app
