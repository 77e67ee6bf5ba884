// Sign-in settings: build values and the gated developer overrides.
#include "auth/settings.hpp"

#include "halvo/build_settings.hpp"
#include "platform/env.hpp"

namespace halvo::auth {

std::string workos_api_url() {
    return platform::env_override("WORKOS_API_URL").value_or(build::kWorkosApiUrl);
}

std::string workos_client_id() {
    return platform::env_override("WORKOS_CLIENT_ID").value_or(build::kWorkosClientId);
}

std::string workos_redirect_uri() {
    return platform::env_override("WORKOS_REDIRECT_URI").value_or(kDefaultRedirectUri);
}

std::string cloud_base_url() {
    return platform::env_override("CLOUD_URL").value_or(build::kCloudUrl);
}

SignInConfig& sign_in_config() {
    static SignInConfig config;
    return config;
}

}  // namespace halvo::auth
