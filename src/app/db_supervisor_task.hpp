// The database supervisor started from the application: the managed EmbeddedServer and the
// events of the shell's handle. Kept in app so that the db module does not depend on the shell.
#pragma once

#include "core/runtime.hpp"
#include "db/supervisor.hpp"
#include "shell/shell.hpp"
#include "context/app_context.hpp"

namespace halvo::app {

// The task body spawned once by the setup step (under the name "db_supervisor_task").
inline void db_supervisor_task(const shell::AppHandle& app) {
    db::SupervisorContext ctx;
    ctx.lookup = [app]() -> std::shared_ptr<db::EmbeddedServer> {
        auto* services = context::of(app);
        return services ? services->server.get() : nullptr;
    };
    ctx.emit = [app](const std::string& event) { app.emit(event, "null"); };
    db::run_db_supervisor(std::move(ctx));
}

}  // namespace halvo::app
