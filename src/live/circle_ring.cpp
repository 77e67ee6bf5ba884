// Circle ring hide step.
#include "live/circle_ring.hpp"

#include "core/best_effort.hpp"

namespace halvo::live {

void hide_circle_ring_window(const shell::AppHandle& app) {
    if (!app.has_window(kCircleRingWindow)) return;
    try {
        app.hide_window(kCircleRingWindow);
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::live", "hiding the circle ring window");
    }
}

}  // namespace halvo::live
