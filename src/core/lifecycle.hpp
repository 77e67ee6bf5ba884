// Process-wide flags set when the application begins to exit; never cleared once set.
#pragma once

#include <atomic>

namespace halvo::lifecycle {

// Engine drivers refuse to start new agent sessions once set.
inline std::atomic<bool>& shutting_down() {
    static std::atomic<bool> flag{false};
    return flag;
}

// The database supervisor ends and no longer restarts the server once set (also known as
// `app_exiting` where the supervisor is described).
inline std::atomic<bool>& db_supervisor_stop() {
    static std::atomic<bool> flag{false};
    return flag;
}

}  // namespace halvo::lifecycle
