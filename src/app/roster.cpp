// Roster entries and the placeholder for entries whose subsystem is not built yet.
#include "app/roster.hpp"

#include <mutex>

#include "app/services.hpp"
#include "core/cancel.hpp"
#include "core/runtime.hpp"

namespace halvo::app {
namespace {
std::mutex started_mu;
std::vector<std::string> started;
}  // namespace

void start_task(const std::string& name, const shell::AppHandle& app) {
    {
        std::lock_guard lk(started_mu);
        started.push_back(name);
    }
    const auto s = services_of(app);
    auto it = s->tasks.find(name);
    if (it != s->tasks.end() && it->second) {
        auto fn = it->second;
        rt::spawn(name, [fn, app] { fn(app); });
        return;
    }
    rt::spawn(name, [] { process_token().wait(); });
}

std::vector<std::string> started_tasks() {
    std::lock_guard lk(started_mu);
    return started;
}

void warm_blocking_pool() {
    rt::submit([] {});
}

void preload_hidden_windows(const shell::AppHandle& app) {
    if (!rt::sleep_for(std::chrono::seconds(3))) return;
    // The windows' own creators (meetings, circles) set sizes and contents when they are built;
    // until then they are created hidden with their pages.
    app.create_window({.label = "meeting_float",
                       .title = "Kaddis",
                       .url = "src/meetings/float/index.html",
                       .visible = false});
    app.create_window({.label = "circle_hud",
                       .title = "Kaddis",
                       .url = "src/circles/hud/index.html",
                       .visible = false});
    app.create_window({.label = "circle_ring",
                       .title = "Kaddis",
                       .url = "src/circles/ring/index.html",
                       .visible = false});
}

}  // namespace halvo::app
