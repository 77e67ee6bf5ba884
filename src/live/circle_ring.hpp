// The step that hides the incoming-circle ring window (labelled "circle_ring"); posted to the main
// thread by the ring's hide operation after it has told the ring window "circle://ring-hidden".
#pragma once

#include "shell/shell.hpp"

namespace halvo::live {

inline constexpr const char* kCircleRingWindow = "circle_ring";

// Nothing when the ring window does not exist; a failure to hide is dropped.
void hide_circle_ring_window(const shell::AppHandle& app);

}  // namespace halvo::live
