// Organisation scoping of the session: the active-organisation pin and its generation, the pin
// fallback, the choice of the organisation a sign-in scopes to, the organisation switch and the
// profile report to the cloud.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "session/session.hpp"

namespace halvo::auth {

// Writes the id as the active-org file's whole content (creating its folders) and advances the
// generation. Throws the file system's error.
void write_active_org(const std::string& org_id);
// `clear_active_org`: removes the active-org file (a missing file is no failure) and advances the
// generation. Never fails.
void clear_active_org();
// Advanced by every successful write_active_org and clear_active_org; watchers compare it with the value they began
// with.
std::uint64_t active_org_generation();

// The organisation a sign-in could not pin, guarded by one lock.
std::optional<std::string> pinned_org_fallback();
void set_pinned_org_fallback(std::optional<std::string> org_id);

// With no claim the list's first entry; with a claim, the claim when the list is empty or holds
// it, else the list's first entry.
std::optional<std::string> choose_scope_org(const std::optional<std::string>& token_org,
                                            const std::vector<std::string>& orgs);

// The session in the organisation's own store, only when it is this person's and its token carries
// that organisation; nothing on any failure or mismatch.
std::optional<session::Session> stored_org_session(const std::string& user_id,
                                                   const std::string& org_id);

// The organisation switch: reuse or refresh the target's own session, else exchange the active
// session's refresh token for one scoped to the target; then pin the target. Throws halvo::Error
// whose outermost message is the display text.
void rescope_session_to_org(const std::string& org_id);

// POST <cloud>/me with the person's display name and e-mail address. Throws the transport error or
// "cloud /me returned <status>".
void push_profile_to_cloud(const std::string& cloud_base_url, const session::Session& s);

}  // namespace halvo::auth
