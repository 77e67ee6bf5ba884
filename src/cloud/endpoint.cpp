// Base URL and client id: build settings, replaced by their overrides behind the gate.
#include "cloud/endpoint.hpp"

#include "halvo/build_settings.hpp"
#include "platform/env.hpp"

namespace halvo::cloud {

std::string builtin_cloud_base_url() {
    return build::kCloudUrl;
}
std::string builtin_workos_client_id() {
    return build::kWorkosClientId;
}

std::string cloud_base_url() {
    if (auto v = platform::env_override("CLOUD_URL")) return *v;
    return builtin_cloud_base_url();
}

std::string workos_client_id() {
    if (auto v = platform::env_override("WORKOS_CLIENT_ID")) return *v;
    return builtin_workos_client_id();
}

}  // namespace halvo::cloud
