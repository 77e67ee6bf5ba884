// Test program: the application's start-up road reduced to the boot lock and the hand-over. A
// secondary forwards and exits 0; the primary leaves a "db-opened-<pid>" marker where the real
// application would start its database, serves second launches and exits 0 after the first deep
// link reaches its front end (recorded in HALVO_PROBE_EVENTS), or 3 after HALVO_PROBE_MAX_MS.
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "context/app_context.hpp"
#include "core/text.hpp"
#include "instance/boot_lock.hpp"
#include "instance/deep_link.hpp"
#include "instance/second_launch.hpp"
#include "paths/paths.hpp"
#include "paths/smoke.hpp"
#include "platform/env.hpp"
#include "shell/backend.hpp"

using namespace halvo;

int main() {
    if (instance::take_boot_lock()) instance::forward_launch_to_primary();

    auto dir = paths::app_data_dir_or_die();
    std::ofstream(dir / ("db-opened-" + std::to_string(::getpid()))) << "";
    auto max_ms =
        text::parse_u64(platform::env_var("HALVO_PROBE_MAX_MS").value_or("20000")).value_or(20000);
    auto ready = platform::env_var("HALVO_PROBE_READY");

    if (paths::smoke_boot_enabled()) {
        // Smoke-test mode runs without the single-instance facility.
        if (ready) std::ofstream(*ready) << "ready";
        std::this_thread::sleep_for(std::chrono::milliseconds(max_ms));
        return 3;
    }

    std::shared_ptr<instance::HandoverListener> listener;
    shell::Builder b;
    b.context(std::make_shared<context::AppContext>());
    b.window({.label = "main"}).setup([&](const shell::AppHandle& app) {
        context::of(app)->deep_links.set(std::make_shared<instance::DeepLinks>());
        listener = instance::start_single_instance_listener(app);
        instance::deliver_parked_deeplink(app);
    });
    auto app = b.build(shell::make_headless_backend());
    auto events = platform::env_var("HALVO_PROBE_EVENTS");
    app.listen([&](const std::string&, const std::string& event, const std::string& payload) {
        if (event != instance::kDeepLinkEvent) return;
        if (events) std::ofstream(*events, std::ios::app) << payload << "\n";
        app.request_exit(0);
    });
    if (ready) std::ofstream(*ready) << "ready";
    std::thread([app, max_ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(max_ms));
        app.request_exit(3);
    }).detach();
    int code = shell::run(app, [](const shell::AppHandle&, const shell::RunEvent&) {});
    std::fflush(nullptr);
    std::_Exit(code);
}
