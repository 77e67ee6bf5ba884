// xdg-open as the default handler; the browser it starts is not tied to our lifetime.
#include "platform/open.hpp"

#include <unistd.h>

#include "core/error.hpp"
#include "core/text.hpp"
#include "platform/env.hpp"
#include "platform/process.hpp"

namespace halvo::platform {
namespace {

std::filesystem::path find_on_path(const std::string& name) {
    auto path = env_var("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    for (const auto& dir : text::split(path, ':')) {
        if (dir.empty()) continue;
        auto candidate = std::filesystem::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    throw Error(name + " was not found on PATH");
}

}  // namespace

void shell_open_path(const std::string& target) {
    ChildSpec spec;
    spec.program = find_on_path("xdg-open");
    // "--" is not understood by xdg-open; a target starting with "-" would read as an option.
    if (!target.empty() && target.front() == '-') throw Error("refusing to open " + target);
    spec.args = {target};
    spec.out = Stdio::null;
    spec.err = Stdio::null;
    spec.parent_death_signal = 0;
    auto child = spawn(spec);
    // xdg-open hands over and exits; one still running after a moment is taken as opened.
    if (auto status = child.wait_for(std::chrono::seconds(5)); status && *status != 0)
        throw Error("xdg-open exited with status " + std::to_string(*status));
}

}  // namespace halvo::platform
