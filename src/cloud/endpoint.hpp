// Where the cloud is and which organisation we act for: the base URL (built in, or CLOUD_URL behind
// the developer gate), the identity-service client id, the pinned organisation and the token's
// claim.
#pragma once

#include <string>

namespace halvo::cloud {

// The build's own values.
std::string builtin_cloud_base_url();
std::string builtin_workos_client_id();

// CLOUD_URL's override, else the built-in base; returned as it stands (no slash added or removed).
// Read afresh at every call. Also the command `cloud_base_url`.
std::string cloud_base_url();
// WORKOS_CLIENT_ID's override, else the built-in client id.
std::string workos_client_id();

// The pinned organisation (read_active_org) and the organisation claim of a token (token_org_id)
// belong to the session module: session/session.hpp.

}  // namespace halvo::cloud
