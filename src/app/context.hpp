// The generated application context: the configuration (identifier, declared windows, content-security
// policy) and the table of embedded front-end assets. The full front end comes later; until then the
// table holds a small start page so the main window has something to serve.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace halvo::app {

struct Context {
    std::string identifier = "ai.halvo.desktop";
    std::vector<shell::WindowConfig> windows;
    std::string content_security_policy;
    shell::AssetResolver assets;
};

Context generate_context();

}  // namespace halvo::app
