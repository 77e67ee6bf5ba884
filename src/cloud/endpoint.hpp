// Where the cloud is and which organisation we act for: the base URL (built in, or CLOUD_URL behind
// the developer gate), the identity-service client id, the pinned organisation and the token's
// claim.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvo::cloud {

// The build's own values.
std::string builtin_cloud_base_url();
std::string builtin_workos_client_id();

// CLOUD_URL's override, else the built-in base; returned as it stands (no slash added or removed).
// Read afresh at every call. Also the command `cloud_base_url`.
std::string cloud_base_url();
// WORKOS_CLIENT_ID's override, else the built-in client id.
std::string workos_client_id();

// The organisation id pinned in the active-org file, trimmed; nothing on any failure or when blank.
std::optional<std::string> read_active_org();

// The `org_id` claim of a JSON Web Token (second segment, base64url without padding), when it is a
// JSON string. Also known as token_org_id.
std::optional<std::string> token_org_id(std::string_view access_token);

}  // namespace halvo::cloud
