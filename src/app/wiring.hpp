// The application's wiring: which subsystem fills which service hook and roster entry.
#pragma once

#include <memory>

#include "app/services.hpp"

namespace halvo::context {
class AppContext;
}

namespace halvo::app {

// Called once at the top of the start-up, before any hook is used: sets the process-wide hooks of
// lower modules and answers the start-up's own hooks and roster entries (for the context).
std::shared_ptr<Services> wire_services();

// Puts the cloud client's session access (the stored sessions, the sign-in module's refresh) into
// the context.
void wire_cloud_session(context::AppContext& ctx);

}  // namespace halvo::app
