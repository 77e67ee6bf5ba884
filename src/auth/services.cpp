// The cloud client's session access over the session stores and the session refresh.
#include "auth/services.hpp"

#include "auth/refresh.hpp"
#include "session/store.hpp"

namespace halvo::auth {
namespace {

class SignInSessionAccess : public cloud::StoredSessionAccess {
  public:
    std::string refresh(const std::string& client_id,
                        const std::optional<std::string>& org) override {
        return refresh_session(client_id, *session::session_store(org)).access_token;
    }
    std::string refresh_refused(const std::string& client_id, const std::optional<std::string>& org,
                                const std::string& refused_token) override {
        return refresh_session(client_id, *session::session_store(org), refused_token).access_token;
    }
};

}  // namespace

std::shared_ptr<cloud::SessionAccess> sign_in_session_access() {
    return std::make_shared<SignInSessionAccess>();
}

session::RefreshSessionFn sign_in_refresh() {
    return [](session::SessionStore& store, const std::string& client_id) {
        return refresh_session(client_id, store);
    };
}

}  // namespace halvo::auth
