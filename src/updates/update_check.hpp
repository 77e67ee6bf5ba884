// Installing the newest release: `run_update_check` (check, optional progress dialog, download,
// install, restart), the before-exit hook `update_wind_down`, and the services they lean on that
// the application sets in its context.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/shell.hpp"
#include "updates/updater.hpp"

namespace halvo::updates {

inline constexpr const char* kNoNewerBuild = "the release feed offers no newer build";

struct UpdateServices {
    // The updater's settings; tests point them at their own feed and install folder.
    std::function<UpdaterSettings()> settings = default_updater_settings;
    // The application's wind-down (stopping engines, sync and the database, at most 20 s). Until
    // the application wires it, only the process-wide exiting flags are set.
    std::function<void(const shell::AppHandle&)> wind_down;
    // The desktop shell's own clean-up before the process exits.
    std::function<void(const shell::AppHandle&)> shell_cleanup = [](const shell::AppHandle&) {};
    // Starts the installed executable in place of this process with the same arguments; returns
    // only in tests. Throws halvo::Error when the executable cannot be started.
    std::function<void(const std::filesystem::path& executable)> restart;
};

// The services in the application's context, or the defaults when it holds none.
std::shared_ptr<const UpdateServices> update_services(const shell::AppHandle& app);

// Installs the feed's newer release and restarts the application. Nothing when it returned without
// error (the restart normally never returns); otherwise the error text. With `show_progress` a
// dialog naming the version is shown without waiting.
std::optional<std::string> run_update_check(const shell::AppHandle& app, bool show_progress);

// The before-exit hook: closes every window and winds the application down before the new build
// takes over.
void update_wind_down(const shell::AppHandle& app);

// The progress dialog's title and message for a version, in the user's language.
std::pair<std::string, std::string> progress_dialog_texts(const std::string& version);

// Replaces this process with `executable`, keeping its arguments.
[[noreturn]] void exec_restart(const std::filesystem::path& executable);

}  // namespace halvo::updates
