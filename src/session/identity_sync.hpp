// The boot identity sync: once per launch, report the signed-in person's display name and e-mail
// to the cloud's POST /me; on failure refresh the session once and report again.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "session/store.hpp"

namespace halvo::session {

// "first last", "first", or the e-mail address when there is no first name.
std::string identity_name(const WorkosUser& user);
// The request body {"name": ..., "email": ...}.
std::string identity_report_json(const WorkosUser& user);

// POST <base without trailing "/">/me with the bearer token and the identity report. Succeeds on
// 2xx; otherwise throws "cloud /me returned <status>", or the transport error. Plain http only to
// a loopback host.
void push_identity(const std::string& base_url, const Session& session);

// The sign-in module's session refresh: loads, refreshes with the identity service, stores and
// returns the new session; throws its error.
using RefreshSessionFn = std::function<Session(SessionStore& store, const std::string& client_id)>;

struct IdentitySyncOps {
    std::function<std::optional<std::string>()> read_active_org;
    std::function<std::shared_ptr<SessionStore>(const std::optional<std::string>&)> session_store;
    std::function<std::string()> cloud_base_url;
    std::function<void(const std::string&, const Session&)> push_identity;
    std::function<std::string()> workos_client_id;
    RefreshSessionFn refresh_session;
};
// The real operations, with the sign-in module's refresh (none: a refresh fails).
IdentitySyncOps default_identity_sync_ops(RefreshSessionFn refresh);

// Runs the sync to its end; prints one warning line only when the report after a refresh fails.
void boot_identity_sync(const IdentitySyncOps& ops);

}  // namespace halvo::session
