// The application's wiring: which subsystem fills which service hook and roster entry.
#pragma once

namespace halvo::app {

// Called once at the top of the start-up, before any hook is used.
void wire_services();

}  // namespace halvo::app
