// Best-effort work: a step whose failure must not stop its caller is still reported, in the log
// with what was being done, instead of vanishing in an empty catch block.
#pragma once

#include <exception>
#include <string_view>

namespace halvo {

// Inside a catch block: logs the exception being handled at warning level under `target` as
// "{what} failed: {error chain}". Never throws.
void log_best_effort_failure(std::string_view target, std::string_view what) noexcept;

// Runs fn; an exception leaving it is logged as above and swallowed. True when fn finished.
template <class F>
bool best_effort(std::string_view target, std::string_view what, F&& fn) noexcept {
    try {
        fn();
        return true;
    } catch (...) {
        log_best_effort_failure(target, what);
        return false;
    }
}

}  // namespace halvo
