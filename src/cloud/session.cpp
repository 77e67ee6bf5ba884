// The installed session access and the token, organisation and scope-key operations on it.
#include "cloud/session.hpp"

#include <mutex>

#include "cloud/endpoint.hpp"
#include "core/error.hpp"
#include "session/session.hpp"
#include "session/store.hpp"

namespace halvo::cloud {
namespace {

// Sessions straight from the stores, until the sign-in module installs its refresh.
class StoreSessionAccess : public SessionAccess {
  public:
    std::optional<SessionView> load(const std::optional<std::string>& org) override {
        auto s = session::session_store(org)->load();
        if (!s) return std::nullopt;
        return SessionView{s->access_token, s->user.id};
    }
    std::string refresh(const std::string&, const std::optional<std::string>& org) override {
        if (!session::session_store(org)->load()) throw Error("no session to refresh");
        throw Error("session refresh is not available");
    }
};

std::mutex access_mu;
std::shared_ptr<SessionAccess> installed;

std::optional<SessionView> load_current() {
    return session_access()->load(session::read_active_org());
}

}  // namespace

void install_session_access(std::shared_ptr<SessionAccess> access) {
    std::lock_guard lk(access_mu);
    installed = std::move(access);
}

std::shared_ptr<SessionAccess> session_access() {
    std::lock_guard lk(access_mu);
    if (!installed) installed = std::make_shared<StoreSessionAccess>();
    return installed;
}

std::string cloud_access_token() {
    auto session = load_current();
    if (!session) throw Error("auth: no session");
    return session->access_token;
}

std::string fresh_access_token(const std::optional<std::string>& refused_token) {
    auto client_id = workos_client_id();
    auto org = session::read_active_org();
    try {
        auto access = session_access();
        if (refused_token) return access->refresh_refused(client_id, org, *refused_token);
        return access->refresh(client_id, org);
    } catch (const Error& e) {
        // Only the outermost message travels on; the refresh error is not kept as a cause.
        throw Error("auth: " + e.outermost());
    } catch (const std::exception& e) {
        throw Error(std::string("auth: ") + e.what());
    }
}

std::optional<std::string> current_org_id() {
    auto session = load_current();
    if (!session) return std::nullopt;
    return session::token_org_id(session->access_token);
}

std::string current_org_id_or_empty() {
    try {
        return current_org_id().value_or("");
    } catch (const std::exception&) {
        return "";
    }
}

std::optional<std::string> current_scope_key() {
    try {
        auto session = load_current();
        if (!session) return std::nullopt;
        if (auto org = session::token_org_id(session->access_token)) return "org:" + *org;
        return "user:" + session->user_id;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace halvo::cloud
