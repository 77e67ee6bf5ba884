// The process start-up sequence: from the first instruction to the event loop.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/shell.hpp"

namespace halvo::app {

// The endpoint guard's view of the resolved endpoints.
struct Endpoints {
    std::string workos_client_id;
    std::string cloud_url;
};
Endpoints resolve_endpoints();
// The console lines of the endpoint guard; nothing when the resolved values are the production ones.
// Returns false when the start-up must refuse (a non-production endpoint without HALVO_UNSAFE_ENV).
bool endpoint_guard(const Endpoints& e, std::string& warning_line);
std::string config_line();

// Installs the panic hook (std::terminate handler) that writes the panic log first.
void install_panic_hook();

// Called with the application once it is built, before the event loop runs (an executable that
// adds a transport of its own registers it before run_main).
void add_started_hook(std::function<void(const shell::AppHandle&)> hook);

// Runs the whole start-up and the event loop; returns only the process's exit code.
int run_main(int argc, char** argv);

}  // namespace halvo::app
