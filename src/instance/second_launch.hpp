// A second launch: the secondary forwards its launch to the primary (or parks its deep link) and
// exits 0 without touching the database; the primary listens and brings its main window forward.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "instance/handover.hpp"
#include "shell/shell.hpp"

namespace halvo::instance {

// This process's launch: working directory (lossy UTF-8, empty when unreadable) and arguments.
Launch current_launch();

enum class ForwardOutcome {
    taken,            // the primary took the launch
    not_taken,        // the primary received the launch but did not confirm it in time; it
                      // delivers it once its window is free
    parked,           // no primary listened, or it never received the launch; the deep link
                      // waits in "pending-deeplink"
    park_failed,      // ... and could not be written
    nothing_to_park,  // no primary listened and there was nothing besides the program path
};

struct ForwardOptions {
    int attempts = 50;
    std::chrono::milliseconds interval{200};
    std::chrono::milliseconds send_timeout = kHandoverTimeout;
};

// The hand-over without exiting (writes the specified lines to standard error).
ForwardOutcome forward_launch(const std::filesystem::path& data_dir, const Launch& launch,
                              const ForwardOptions& opt = {});

// Run by the start-up instead of everything else when take_boot_lock() returned true. Exits 0.
[[noreturn]] void forward_launch_to_primary();

// The primary's answer to a second launch; runs on the main thread.
void on_second_launch(const shell::AppHandle& app, const std::vector<std::string>& args,
                      const std::string& cwd);

using SecondLaunchFn = std::function<void(const shell::AppHandle&, const std::vector<std::string>&,
                                          const std::string&)>;

// Starts the primary's hand-over listener in the data directory; each launch runs `callback` on the
// main thread and is acknowledged once it has run. When another live instance already listens
// there (two instances after a failed boot lock), this launch is forwarded to it and the process
// exits 0. Throws halvo::Error when the socket cannot be bound. Keep the result for the process's
// life.
std::shared_ptr<HandoverListener> start_single_instance_listener(
    const shell::AppHandle& app, SecondLaunchFn callback = on_second_launch);
std::shared_ptr<HandoverListener> start_single_instance_listener_in(
    const std::filesystem::path& data_dir, const shell::AppHandle& app,
    SecondLaunchFn callback = on_second_launch);

}  // namespace halvo::instance
