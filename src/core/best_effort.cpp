// The log line of a failed best-effort step.
#include "core/best_effort.hpp"

#include "core/error.hpp"
#include "core/log.hpp"

namespace halvo {

void log_best_effort_failure(std::string_view target, std::string_view what) noexcept {
    try {
        auto err = std::current_exception();
        log::get(std::string(target))
            ->warn("{} failed: {}", what, err ? display_chain(err) : std::string("unknown error"));
    } catch (...) {
        // The log itself failed (out of memory); there is nowhere left to report it.
    }
}

}  // namespace halvo
