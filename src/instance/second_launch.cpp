// Second launch: forwarding, parking and the primary's side.
#include "instance/second_launch.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "core/log.hpp"
#include "core/text.hpp"
#include "instance/deep_link.hpp"
#include "paths/paths.hpp"
#include "paths/smoke.hpp"
#include "platform/fs.hpp"
#include "shell/backend.hpp"

namespace halvo::instance {
namespace {

void err_line(const std::string& s) {
    std::fputs((s + "\n").c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

Launch current_launch() {
    Launch l;
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (!ec) l.cwd = text::utf8_lossy(cwd.string());
    if (auto cmd = platform::read_file("/proc/self/cmdline")) {
        if (!cmd->empty() && cmd->back() == '\0') cmd->pop_back();
        for (auto& a : text::split(*cmd, '\0')) l.args.push_back(text::utf8_lossy(a));
    }
    return l;
}

ForwardOutcome forward_launch(const std::filesystem::path& data_dir, const Launch& launch,
                              const ForwardOptions& opt) {
    auto socket = handover_socket_path(data_dir);
    auto payload = build_launch_payload(launch);
    for (int i = 0; i < opt.attempts; ++i) {
        auto r = send_launch(socket, kLaunchMessage, payload, opt.send_timeout);
        if (r == SendResult::taken) return ForwardOutcome::taken;
        if (r == SendResult::received) {
            // The primary holds the launch and delivers it once its window is free again.
            err_line("halvo: the primary did not take the forwarded launch within " +
                     std::to_string(opt.send_timeout.count()) + "ms");
            return ForwardOutcome::not_taken;
        }
        if (r == SendResult::not_taken) {
            // The primary never received it: park the deep link rather than drop it.
            err_line("halvo: the primary did not take the forwarded launch within " +
                     std::to_string(opt.send_timeout.count()) + "ms");
            break;
        }
        if (i + 1 < opt.attempts) std::this_thread::sleep_for(opt.interval);
    }
    if (launch.args.size() <= 1) return ForwardOutcome::nothing_to_park;
    auto file = data_dir / kParkedDeepLinkFile;
    try {
        park_deeplink(file, unix_now_seconds().value_or(0), launch.args);
    } catch (const std::exception& e) {
        err_line("halvo: could not park the deep link (" + display_chain(e) + "); it is lost");
        return ForwardOutcome::park_failed;
    }
    err_line("halvo: the primary showed no window in 10s; parked this launch's deep link at " +
             file.string());
    return ForwardOutcome::parked;
}

void forward_launch_to_primary() {
    err_line("halvo: another Kaddis holds the boot lock; exiting without touching the database");
    if (paths::smoke_boot_enabled()) {
        paths::report_smoke_secondary();
        std::exit(0);
    }
    forward_launch(paths::app_data_dir_or_die(), current_launch());
    std::exit(0);
}

void on_second_launch(const shell::AppHandle& app, const std::vector<std::string>& args,
                      const std::string&) {
    ensure_deep_links(app)->handle_args(app, args);
    if (app.has_window("main")) {
        // Restores, shows and focuses the window.
        app.show_window("main");
        return;
    }
    auto lg = log::get("halvo_lib");
    lg->warn(
        "single-instance: a launch arrived while this process held the lock with no main window — "
        "rebuilding it "
        "(before this, the launch was swallowed silently)");
    try {
        shell::WindowConfig cfg;
        const auto& declared = app.core().declared_windows();
        if (!declared.empty()) {
            cfg = declared.front();
        } else {
            cfg.label = "main";
            cfg.url = "index.html";
            cfg.title = "Kaddis";
            cfg.width = 1100;
            cfg.height = 720;
        }
        app.create_window(cfg);
        app.show_window(cfg.label);
    } catch (const std::exception& e) {
        lg->error("single-instance: could not rebuild the main window: {}", display_chain(e));
    }
}

std::shared_ptr<HandoverListener> start_single_instance_listener_in(
    const std::filesystem::path& data_dir, const shell::AppHandle& app, SecondLaunchFn callback) {
    auto socket = handover_socket_path(data_dir);
    // Another live instance on this data directory (possible only when a boot lock failed open):
    // hand it this launch and end, as a secondary would.
    if (send_launch(socket, 0, {}, std::chrono::milliseconds(1000)) != SendResult::no_primary) {
        forward_launch(data_dir, current_launch(), ForwardOptions{.attempts = 1});
        std::exit(0);
    }
    return HandoverListener::start(socket, [app, callback, data_dir](const Launch& launch) {
        auto done = std::make_shared<std::promise<void>>();
        auto fut = done->get_future();
        app.run_on_main([app, callback, launch, done, data_dir] {
            try {
                // A launch that could not be handed over earlier parked its deep link: it comes
                // first.
                deliver_parked_deeplink_from(app, data_dir / kParkedDeepLinkFile,
                                             unix_now_seconds());
                callback(app, launch.args, launch.cwd);
            } catch (const std::exception& e) {
                log::get("halvo_lib")
                    ->error("single-instance: second launch failed: {}", display_chain(e));
            }
            done->set_value();
        });
        return fut.wait_for(kHandoverTimeout) == std::future_status::ready;
    });
}

std::shared_ptr<HandoverListener> start_single_instance_listener(const shell::AppHandle& app,
                                                                 SecondLaunchFn callback) {
    return start_single_instance_listener_in(paths::app_data_dir_or_die(), app,
                                             std::move(callback));
}

}  // namespace halvo::instance
