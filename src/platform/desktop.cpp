// Default handlers through xdg-open.
#include "platform/desktop.hpp"

#include <unistd.h>

#include <thread>

#include "platform/env.hpp"
#include "platform/process.hpp"

namespace halvo::platform {

std::optional<std::filesystem::path> find_program(const std::string& name) {
    auto path = env_var("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    std::string_view rest(*path);
    for (;;) {
        auto colon = rest.find(':');
        auto dir = rest.substr(0, colon);
        if (!dir.empty()) {
            auto candidate = std::filesystem::path(std::string(dir)) / name;
            std::error_code ec;
            if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

bool open_with_system(const std::string& target) {
    auto program = find_program("xdg-open");
    if (!program) return false;
    try {
        ChildSpec spec;
        spec.program = *program;
        spec.args = {target};
        spec.out = Stdio::null;
        spec.err = Stdio::null;
        // The opened program belongs to the user's session, not to us.
        spec.parent_death_signal = 0;
        auto child = std::make_shared<Child>(spawn(spec));
        std::thread([child] { child->wait(); }).detach();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace halvo::platform
