// The setup step: runs once on the main thread after the shell made its windows; registers the
// services in its fixed order and starts the background task roster. It never fails.
#pragma once

#include "db/local_index.hpp"
#include "shell/shell.hpp"

namespace halvo::app {

void setup(const shell::AppHandle& app, db::LocalIndex index);

// The page-load hook: in smoke-test mode, the main window's finished load ends the smoke boot.
void on_page_load(const shell::AppHandle& app, const std::string& label,
                  shell::PageLoadStage stage);

}  // namespace halvo::app
