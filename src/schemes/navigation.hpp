// The navigation guard: which URLs a web view may navigate to (the application's own front end,
// previews, about:), and the refusal log that never names an outside host.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace halvo::schemes {

// The origins of the shell the guard admits. This shell serves its front end at its own scheme
// with the host localhost; a shell that serves it over http(s) (one shared host for the assets,
// and previews at "halvo-preview.localhost") sets the two optional members.
struct ShellOrigins {
    std::string asset_scheme = shell::kAppScheme;
    std::optional<std::string> http_asset_host;
    bool http_preview_origin = false;
};

// True lets the navigation go on. A URL the guard cannot place is refused.
bool navigation_allowed(std::string_view url, const ShellOrigins& origins = {});

// The URL without path, query or fragment; outside hosts replaced by "<host withheld>".
std::string navigation_summary(std::string_view url, const ShellOrigins& origins = {});

// The count of refused navigations: the first 20 log at warning level, later ones at debug.
class NavigationRefusals {
  public:
    static constexpr std::uint32_t kWarnCap = 20;
    void log(const std::string& label, std::string_view url, const ShellOrigins& origins = {});
    std::uint32_t count() const { return count_.load(); }

  private:
    std::atomic<std::uint32_t> count_{0};
};

// Logs one refusal through the process-wide counter (target "halvo_lib::protocol").
void log_navigation_refusal(const std::string& label, std::string_view url);

// The shell's navigation hook: the guard's answer, with the refusal logged first.
shell::NavigationHook navigation_guard_hook(ShellOrigins origins = {});

}  // namespace halvo::schemes
