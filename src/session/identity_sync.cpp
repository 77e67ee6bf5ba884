// Boot identity sync and the identity report request.
#include "session/identity_sync.hpp"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/http_status.hpp"
#include "core/text.hpp"
#include "halvo/build_settings.hpp"
#include "platform/env.hpp"

namespace halvo::session {
namespace {

std::mutex refresh_mu;
RefreshSessionFn installed_refresh;

size_t discard(char*, size_t size, size_t n, void*) {
    return size * n;
}

bool is_loopback_host(std::string host) {
    host = text::ascii_lower(host);
    if (!host.empty() && host.front() == '[') host = host.substr(1, host.size() - 2);
    return host == "localhost" || host == "::1" || text::starts_with(host, "127.");
}

// The scheme and host of a URL; throws when it does not parse.
std::pair<std::string, std::string> scheme_and_host(const std::string& url) {
    CURLU* u = curl_url();
    std::pair<std::string, std::string> out;
    char* part = nullptr;
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    if (ok && curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
        out.first = text::ascii_lower(part);
        curl_free(part);
    } else {
        ok = false;
    }
    if (ok && curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        out.second = part;
        curl_free(part);
    } else {
        ok = false;
    }
    curl_url_cleanup(u);
    if (!ok) throw Error("invalid cloud URL: " + url);
    return out;
}

}  // namespace

std::string identity_name(const WorkosUser& user) {
    if (!user.first_name) return user.email;
    if (!user.last_name) return *user.first_name;
    return *user.first_name + " " + *user.last_name;
}

std::string identity_report_json(const WorkosUser& user) {
    nlohmann::ordered_json body;
    body["name"] = identity_name(user);
    body["email"] = user.email;
    return body.dump();
}

void push_identity(const std::string& base_url, const Session& session) {
    std::string base = base_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string url = base + "/me";
    auto [scheme, host] = scheme_and_host(url);
    // The bearer token travels only over TLS, or to this machine.
    if (!(scheme == "https" || (scheme == "http" && is_loopback_host(host))))
        throw Error("refusing to send credentials to " + scheme + "://" + host);

    std::string body = identity_report_json(session.user);
    std::string auth = "Authorization: Bearer " + session.access_token;
    CURL* c = curl_easy_init();
    if (!c) throw Error("could not start an HTTP request");
    curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 30000L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    auto rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    if (rc != CURLE_OK)
        throw Error(std::string("error sending request for url (") + url +
                    "): " + curl_easy_strerror(rc));
    if (status < 200 || status > 299)
        throw Error("cloud /me returned " + http_status_text(static_cast<int>(status)));
}

void install_refresh_session(RefreshSessionFn fn) {
    std::lock_guard lk(refresh_mu);
    installed_refresh = std::move(fn);
}

IdentitySyncOps default_identity_sync_ops() {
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
    ops.refresh_session = [](SessionStore& store, const std::string& client_id) {
        RefreshSessionFn fn;
        {
            std::lock_guard lk(refresh_mu);
            fn = installed_refresh;
        }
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
