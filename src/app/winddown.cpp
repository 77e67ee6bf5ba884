// Run events and the stopping steps.
#include "app/winddown.hpp"

#include <future>
#include <thread>

#include "app/services.hpp"
#include "context/app_context.hpp"
#include "core/cancel.hpp"
#include "core/lifecycle.hpp"
#include "core/log.hpp"

namespace halvo::app {

using namespace std::chrono_literals;

std::shared_ptr<const Services> services_of(const shell::AppHandle& app) {
    if (auto* ctx = context::of(app))
        if (auto s = ctx->app_hooks.get()) return s;
    static const auto defaults = std::make_shared<const Services>();
    return defaults;
}

bool is_auxiliary_window(const std::string& label) {
    return label == "circle_hud" || label == "circle_ring" || label == "meeting_float" ||
           label == "meeting_notify";
}

bool other_primary_window_open(const std::vector<std::string>& open, const std::string& label) {
    for (auto& w : open)
        if (w != label && !is_auxiliary_window(w)) return true;
    return false;
}

bool is_last_primary_window(const std::string& label, const std::vector<std::string>& open) {
    return !is_auxiliary_window(label) && !other_primary_window_open(open, label);
}

void on_run_event(const shell::AppHandle& app, const shell::RunEvent& ev) {
    const auto s = services_of(app);
    switch (ev.kind) {
        case shell::RunEventKind::exit_requested:
            lifecycle::shutting_down() = true;
            lifecycle::db_supervisor_stop() = true;
            s->stop_all_engines(3s);
            s->stop_sync_scheduler(3s);
            break;
        case shell::RunEventKind::exit:
            s->stop_all_engines(3s);
            stop_managed_server(app, 10s);
            // Tasks that only wait for shutdown end now.
            process_token().cancel();
            break;
        case shell::RunEventKind::window_destroyed:
            if (is_last_primary_window(ev.window_label, app.window_labels()) &&
                !lifecycle::shutting_down().exchange(true))
                app.request_exit(0);
            break;
        default:
            break;
    }
}

void wind_down_steps(const shell::AppHandle& app) {
    lifecycle::shutting_down() = true;
    lifecycle::db_supervisor_stop() = true;
    const auto s = services_of(app);
    s->stop_all_engines(3s);
    s->stop_sync_scheduler(3s);
    stop_managed_server(app, 10s);
}

void wind_down(const shell::AppHandle& app) {
    auto start = std::chrono::steady_clock::now();
    auto done = std::make_shared<std::promise<bool>>();
    auto fut = done->get_future();
    std::thread([app, done] {
        try {
            wind_down_steps(app);
            done->set_value(true);
        } catch (...) {
            done->set_value(false);
        }
    }).detach();
    auto lg = log::get("halvo_lib");
    bool finished = fut.wait_for(20s) == std::future_status::ready;
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!finished)
        lg->warn("the wind-down did not finish within {}s; installing the update anyway", 20);
    else if (fut.get())
        lg->info("wind-down finished in {:.1f}s", secs);
    else
        lg->warn("the wind-down panicked after {:.1f}s; installing the update anyway", secs);
}

}  // namespace halvo::app
