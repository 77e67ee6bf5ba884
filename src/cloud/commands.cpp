// The cloud client's commands: the base URL in use and whether the cloud is degraded.
#include "cloud/commands.hpp"

#include "cloud/endpoint.hpp"
#include "cloud/health.hpp"
#include "dispatch/error_text.hpp"

namespace halvo::cloud::cmd {

using namespace halvo::dispatch;

std::string cloud_base_url(Call&) {
    return json_string(cloud::cloud_base_url());
}

std::string cloud_degraded(Call&) {
    return cloud::cloud_degraded() ? "true" : "false";
}

}  // namespace halvo::cloud::cmd

namespace halvo::cloud {

void register_commands(dispatch::Registry& registry) {
    registry.add("cloud_base_url", &cmd::cloud_base_url);
    registry.add("cloud_degraded", &cmd::cloud_degraded);
}

}  // namespace halvo::cloud
