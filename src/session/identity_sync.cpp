// Boot identity sync and the identity report request.
#include "session/identity_sync.hpp"

#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/http_status.hpp"
#include "core/text.hpp"
#include "halvo/build_settings.hpp"
#include "http/client.hpp"
#include "platform/env.hpp"

namespace halvo::session {
std::string identity_name(const WorkosUser& user) {
    if (!user.first_name) return user.email;
    if (!user.last_name) return *user.first_name;
    return *user.first_name + " " + *user.last_name;
}

std::string identity_report_json(const WorkosUser& user) {
    nlohmann::json body;  // keys in alphabetical order
    body["name"] = identity_name(user);
    body["email"] = user.email;
    return body.dump();
}

void push_identity(const std::string& base_url, const Session& session) {
    std::string base = base_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    http::Request req;
    req.method = "POST";
    req.url = base + "/me";
    // The shared client checks the header (a token with a line break never goes out), keeps the
    // credential out of its error texts, and sends plain http only to this machine.
    req.headers.push_back({"Authorization", "Bearer " + session.access_token, true});
    req.headers.push_back({"Content-Type", "application/json"});
    req.body = identity_report_json(session.user);
    req.timeout = std::chrono::milliseconds(30'000);
    http::ClientSettings settings;
    settings.connect_timeout = std::chrono::milliseconds(10'000);
    http::Client client(std::move(settings));
    auto resp = client.send(req);
    if (resp.status < 200 || resp.status > 299)
        throw Error("cloud /me returned " + http_status_text(resp.status));
}

IdentitySyncOps default_identity_sync_ops(RefreshSessionFn refresh) {
    IdentitySyncOps ops;
    ops.read_active_org = [] { return read_active_org(); };
    ops.session_store = [](const std::optional<std::string>& org) -> std::shared_ptr<SessionStore> {
        return session_store(org);
    };
    ops.cloud_base_url = [] {
        return platform::env_override("CLOUD_URL").value_or(build::kCloudUrl);
    };
    ops.push_identity = push_identity;
    ops.workos_client_id = [] {
        return platform::env_override("WORKOS_CLIENT_ID").value_or(build::kWorkosClientId);
    };
    ops.refresh_session = [fn = std::move(refresh)](SessionStore& store,
                                                    const std::string& client_id) {
        if (!fn) throw Error("session refresh is not available");
        return fn(store, client_id);
    };
    return ops;
}

void boot_identity_sync(const IdentitySyncOps& ops) {
    auto store = ops.session_store(ops.read_active_org());
    std::optional<Session> session;
    try {
        session = store->load();
    } catch (const std::exception&) {
        return;
    }
    if (!session) return;
    try {
        ops.push_identity(ops.cloud_base_url(), *session);
        return;
    } catch (const std::exception&) {
        // Typically an expired access token: refresh once and try again.
    }
    Session fresh;
    try {
        fresh = ops.refresh_session(*store, ops.workos_client_id());
    } catch (const std::exception&) {
        return;
    }
    try {
        ops.push_identity(ops.cloud_base_url(), fresh);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "warning: boot identity sync failed: %s\n", display_chain(e).c_str());
        std::fflush(stderr);
    }
}

}  // namespace halvo::session
