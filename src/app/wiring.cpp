// Fills the start-up's service hooks and roster entries with the subsystems this build contains.
#include "app/wiring.hpp"

#include "app/services.hpp"
#include "db/app_state.hpp"
#include "maintenance/maintenance.hpp"
#include "session/identity_sync.hpp"

namespace halvo::app {

void wire_services() {
    auto& s = services();
    s.tasks["maintenance_task"] = [](const shell::AppHandle& app) {
        if (auto bg = app.try_state<db::BgPool>()) maintenance::maintenance_task(bg->pool, nullptr);
    };
    s.tasks["boot_identity_sync"] = [](const shell::AppHandle&) { session::boot_identity_sync(); };
}

}  // namespace halvo::app
