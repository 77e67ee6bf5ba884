// The cloud client's commands: the base URL in use and whether the cloud is degraded.
#include "cloud/endpoint.hpp"
#include "cloud/health.hpp"
#include "dispatch/commands/shell_commands.hpp"
#include "dispatch/error_text.hpp"

namespace halvo::dispatch::cmd {

std::string cloud_base_url(Call&) {
    return json_string(cloud::cloud_base_url());
}

std::string cloud_degraded(Call&) {
    return cloud::cloud_degraded() ? "true" : "false";
}

}  // namespace halvo::dispatch::cmd
