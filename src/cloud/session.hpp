// The bearer token seen from the cloud client: a small interface over the stored sessions (load
// the session of an organisation scope; run the session refresh), built once by app and handed to
// every cloud call, and the token, organisation and scope-key operations built on it.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace halvo::cloud {

// What the cloud client needs of a stored session.
struct SessionView {
    std::string access_token;
    std::string user_id;
};

class SessionAccess {
  public:
    virtual ~SessionAccess() = default;
    // The session stored for the organisation scope (none: the unscoped store), through the
    // session cache. Nothing when no session is stored; throws the store's error.
    virtual std::optional<SessionView> load(const std::optional<std::string>& org) = 0;
    // Runs the serialised session refresh for that scope with the client id and returns the access
    // token of the session it yields; throws the refresh's error.
    virtual std::string refresh(const std::string& client_id,
                                const std::optional<std::string>& org) = 0;
    // The same after the cloud answered 401 to `refused_token`: that token counts as stale even
    // when its expiry claim says otherwise.
    virtual std::string refresh_refused(const std::string& client_id,
                                        const std::optional<std::string>& org,
                                        const std::string& refused_token) {
        (void)refused_token;
        return refresh(client_id, org);
    }
};

// The sessions as they are stored, without a refresh (the sign-in module adds the refresh).
class StoredSessionAccess : public SessionAccess {
  public:
    std::optional<SessionView> load(const std::optional<std::string>& org) override;
    // Fails: "no session to refresh" without a stored session, else "session refresh is not
    // available".
    std::string refresh(const std::string& client_id,
                        const std::optional<std::string>& org) override;
};

// The stored session's access token for the pinned organisation, unrefreshed, without network:
// "auth: no session" when none is stored; a store error passes unchanged.
std::string cloud_access_token(SessionAccess& access);
// The access token after the session refresh; failures read "auth: " and the refresh error's
// outermost message.
// `refused_token` is the token the cloud has just answered 401 to, when the caller has one.
std::string fresh_access_token(SessionAccess& access,
                               const std::optional<std::string>& refused_token = std::nullopt);

// The organisation claim of the current session's token; nothing when no session is stored or the
// token has no claim; throws the store's error.
std::optional<std::string> current_org_id(SessionAccess& access);
std::string current_org_id_or_empty(SessionAccess& access);

// "org:" and the organisation claim, else "user:" and the user id; nothing without a session or
// when the store fails.
std::optional<std::string> current_scope_key(SessionAccess& access);

}  // namespace halvo::cloud
