// The stored session access and the token, organisation and scope-key operations on it.
#include "cloud/session.hpp"

#include "cloud/endpoint.hpp"
#include "core/error.hpp"
#include "session/session.hpp"
#include "session/store.hpp"

namespace halvo::cloud {
namespace {

std::optional<SessionView> load_current(SessionAccess& access) {
    return access.load(session::read_active_org());
}

}  // namespace

std::optional<SessionView> StoredSessionAccess::load(const std::optional<std::string>& org) {
    auto s = session::session_store(org)->load();
    if (!s) return std::nullopt;
    return SessionView{s->access_token, s->user.id};
}

std::string StoredSessionAccess::refresh(const std::string&,
                                         const std::optional<std::string>& org) {
    if (!session::session_store(org)->load()) throw Error("no session to refresh");
    throw Error("session refresh is not available");
}

std::string cloud_access_token(SessionAccess& access) {
    auto session = load_current(access);
    if (!session) throw Error("auth: no session");
    return session->access_token;
}

std::string fresh_access_token(SessionAccess& access,
                               const std::optional<std::string>& refused_token) {
    auto client_id = workos_client_id();
    auto org = session::read_active_org();
    try {
        if (refused_token) return access.refresh_refused(client_id, org, *refused_token);
        return access.refresh(client_id, org);
    } catch (const Error& e) {
        // Only the outermost message travels on; the refresh error is not kept as a cause.
        throw Error("auth: " + e.outermost());
    } catch (const std::exception& e) {
        throw Error(std::string("auth: ") + e.what());
    }
}

std::optional<std::string> current_org_id(SessionAccess& access) {
    auto session = load_current(access);
    if (!session) return std::nullopt;
    return session::token_org_id(session->access_token);
}

std::string current_org_id_or_empty(SessionAccess& access) {
    try {
        return current_org_id(access).value_or("");
    } catch (const std::exception&) {
        return "";
    }
}

std::optional<std::string> current_scope_key(SessionAccess& access) {
    try {
        auto session = load_current(access);
        if (!session) return std::nullopt;
        if (auto org = session::token_org_id(session->access_token)) return "org:" + *org;
        return "user:" + session->user_id;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace halvo::cloud
