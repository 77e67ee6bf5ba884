// The sign-in command's road: PKCE and state, the loopback listener, the browser, the code
// exchange, storing the session, and settling the organisation it is scoped to.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/session.hpp"
#include "session/session.hpp"

namespace halvo::auth {

// What the sign-in reaches outside itself; the defaults are the real ones.
struct LoginOps {
    // Opens the URL in the default browser; throws the reason when it cannot.
    std::function<void(const std::string& url)> open_url;
    // Emits an event with a JSON payload to every window (nothing before the app handle exists).
    std::function<void(const std::string& event, const std::string& payload)> emit;
    // The canonical organisations of the signed-in person from the cloud; throws the failure text.
    std::function<std::vector<std::string>()> resolve_orgs;
    // Keeps the organisation's person caches to this person's view; throws a database error.
    std::function<void(const std::string& org_id, const std::string& user_id)> person_caches;
};
// The real ones; the canonical organisations are asked of the cloud through `access`.
LoginOps default_login_ops(std::shared_ptr<cloud::SessionAccess> access);

// Runs the whole sign-in and returns the person. Throws halvo::Error whose outermost message is
// the command's display text; after the session is stored nothing fails it.
session::WorkosUser login(const LoginOps& ops);

// POST /me/resolve-org on the cloud: the organisation ids of a 2xx JSON array of strings; throws
// the request's error, "cloud /me/resolve-org returned <status>: <body>" or the reader's error.
std::vector<std::string> resolve_canonical_orgs(cloud::SessionAccess& access);

}  // namespace halvo::auth
