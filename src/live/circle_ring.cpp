// Circle ring hide step.
#include "live/circle_ring.hpp"

namespace halvo::live {

void hide_circle_ring_window(const shell::AppHandle& app) {
    if (!app.has_window(kCircleRingWindow)) return;
    try {
        app.hide_window(kCircleRingWindow);
    } catch (const std::exception&) {
    }
}

}  // namespace halvo::live
