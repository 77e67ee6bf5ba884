// Smoke-test finish and watchdog.
#include "app/smoke_boot.hpp"

#include <thread>

#include "core/runtime.hpp"
#include "paths/smoke.hpp"

namespace halvo::app {

void finish_smoke_boot(const shell::AppHandle& app) {
    paths::report_smoke_result(true, paths::kSmokeOkDetail);
    if (auto hold = paths::smoke_hold_ms()) {
        auto ms = *hold;
        rt::spawn("smoke_hold", [app, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            app.request_exit(0);
        });
        return;
    }
    app.request_exit(0);
}

void smoke_watchdog(const shell::AppHandle& app) {
    std::this_thread::sleep_for(std::chrono::seconds(180));
    paths::report_smoke_result(false, paths::kSmokeTimeoutDetail);
    app.request_exit(2);
}

}  // namespace halvo::app
