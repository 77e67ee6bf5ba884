// A loopback fake of the identity service over real HTTP: the hosted authorisation page (answers
// with the redirect a signed-in person would get), and the authenticate route with its three
// grants: authorisation code (S256 check), refresh (rotation; spent tokens are refused) and
// organisation. Tokens are unsigned JWT-shaped texts carrying "exp", "org_id" and "sid".
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fakes/cloud/fake_cloud.hpp"

namespace halvo::fakes {

struct IdentityUser {
    std::string id;
    std::string email;
    std::optional<std::string> first_name;
    std::optional<std::string> last_name;
    // Organisations the person belongs to; the organisation grant refuses any other with 403.
    std::vector<std::string> orgs;
};

// One issued session as the fake keeps it.
struct IssuedTokens {
    std::string access_token;
    std::string refresh_token;
    std::string user_id;
    std::optional<std::string> org_id;
    std::string sid;
};

struct AuthenticateCall {
    std::string grant_type;
    std::map<std::string, std::string> body;  // the request's members
    std::string raw_body;
    std::string content_type;
};

class FakeIdentity {
  public:
    // Starts listening on 127.0.0.1 at a port the OS chooses.
    FakeIdentity();
    ~FakeIdentity();
    FakeIdentity(const FakeIdentity&) = delete;
    FakeIdentity& operator=(const FakeIdentity&) = delete;

    // "http://127.0.0.1:<port>": the base address the sign-in code appends its routes to.
    std::string base_url() const;

    void add_user(IdentityUser user);
    // The person who completes the hosted sign-in page, and the organisation (if any) the issued
    // token is scoped to.
    void sign_in_as(const std::string& user_id, std::optional<std::string> org = std::nullopt);
    // The hosted page ends with this error instead (for example "access_denied").
    void deny_sign_in(std::optional<std::string> error);
    // Only this client id is accepted (refusals are 401 {"error":"invalid_client"}).
    void expect_client_id(std::string client_id);

    // Lifetime of issued access tokens (0 or negative: already stale when issued).
    void set_access_ttl(std::chrono::seconds ttl);
    // How long a spent refresh token is still accepted (the replay grace); 0 by default.
    void set_replay_grace(std::chrono::milliseconds grace);

    // An authorisation code for the person, bound to a PKCE challenge, as the hosted page issues.
    std::string issue_code(const std::string& user_id, const std::string& code_challenge,
                           std::optional<std::string> org = std::nullopt);
    // A session issued directly (as if by an earlier sign-in) whose refresh token is live.
    IssuedTokens mint(const std::string& user_id, std::optional<std::string> org = std::nullopt,
                      std::optional<std::chrono::seconds> ttl = std::nullopt);
    // Refuses the refresh token from now on (invalid_grant).
    void revoke(const std::string& refresh_token);

    // Answers played instead of the real behaviour by the next calls of the authenticate route, in
    // order (status, headers, body, delay, dropped connection).
    void script(std::vector<Answer> answers);
    // Drops scripted answers not yet played.
    void clear_script();

    // Calls of the authenticate route in arrival order, and their number per grant type
    // ("authorization_code", "refresh_token", "organization" for a refresh with an organisation).
    std::vector<AuthenticateCall> calls() const;
    int count(const std::string& grant) const;
    void clear_log();

    // JWT-shaped unsigned token with the given claims.
    static std::string make_token(long long exp, std::optional<std::string> org_id,
                                  const std::string& sid, const std::string& sub = "user");

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Canned error bodies of the authenticate route.
Answer invalid_grant_answer(int status = 400);
Answer throttled_answer(std::optional<std::string> retry_after);

}  // namespace halvo::fakes
