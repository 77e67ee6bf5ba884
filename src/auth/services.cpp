// The cloud client's session access over the session stores and the session refresh.
#include "auth/services.hpp"

#include <memory>

#include "auth/refresh.hpp"
#include "cloud/session.hpp"
#include "session/identity_sync.hpp"
#include "session/store.hpp"

namespace halvo::auth {
namespace {

class StoreSessionAccess : public cloud::SessionAccess {
  public:
    std::optional<cloud::SessionView> load(const std::optional<std::string>& org) override {
        auto s = session::session_store(org)->load();
        if (!s) return std::nullopt;
        return cloud::SessionView{s->access_token, s->user.id};
    }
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

void install_sign_in_services() {
    cloud::install_session_access(std::make_shared<StoreSessionAccess>());
    session::install_refresh_session(
        [](session::SessionStore& store, const std::string& client_id) {
            return refresh_session(client_id, store);
        });
}

}  // namespace halvo::auth
