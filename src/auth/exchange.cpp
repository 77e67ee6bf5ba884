// Requests to the identity service's authenticate route, each on a client of its own.
#include "auth/exchange.hpp"

#include <nlohmann/json.hpp>

#include "auth/expiry.hpp"
#include "auth/settings.hpp"
#include "core/http_status.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "http/client.hpp"

namespace halvo::auth {
namespace {

struct Answer {
    int status = 0;
    http::Headers headers;
    std::string body;
};

bool ok_status(int status) {
    return status >= 200 && status <= 299;
}

// One POST of the grant's members (written compactly, keys in alphabetical order) on a new client.
Answer post_authenticate(const std::map<std::string, std::string>& members,
                         std::chrono::milliseconds timeout) {
    nlohmann::json body(nlohmann::json::value_t::object);
    for (const auto& [k, v] : members) body[k] = v;
    http::Request req;
    req.method = "POST";
    req.url = workos_api_url() + "/user_management/authenticate";
    req.headers.push_back({"Content-Type", "application/json"});
    req.body = body.dump();
    req.timeout = timeout;
    // A status whose body cannot be read still counts (a 429 is Throttled, an error status reads
    // as an empty body).
    req.keep_status_on_body_error = true;
    http::Client client;
    auto resp = client.send(req);
    if (resp.body_error && ok_status(resp.status))
        throw Error("error decoding response body: " + *resp.body_error);
    return {resp.status, std::move(resp.headers), std::move(resp.body)};
}

session::Session read_answer(const std::string& body) {
    try {
        return session::session_from_answer(rec::read<session::AuthenticateResponse>(body));
    } catch (const std::exception& e) {
        throw Error(std::string("error decoding response body: ") + e.what());
    }
}

Error status_error(const char* head, const Answer& a) {
    return Error(std::string(head) + http_status_text(a.status) + "): " + a.body);
}

std::string with_causes(const Error& e) {
    return text::join(e.chain(), ": ");
}

}  // namespace

std::optional<std::uint64_t> workos_retry_after(
    const std::vector<std::pair<std::string, std::string>>& headers) {
    for (const auto& [name, value] : headers) {
        if (text::ascii_lower(name) != "retry-after") continue;
        for (unsigned char c : value)
            if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return std::nullopt;
        auto v = text::trim(value);
        if (v.empty() || v == "+" || v == "-") return std::nullopt;
        if (v.front() == '+') v.remove_prefix(1);
        if (v.empty()) return std::nullopt;
        for (char c : v)
            if (c < '0' || c > '9') return std::nullopt;
        auto n = text::parse_u64(v);
        if (!n) return std::nullopt;
        return std::min<std::uint64_t>(*n, 300);
    }
    return std::nullopt;
}

session::Session workos_code_exchange(const std::string& client_id, const std::string& code,
                                      const std::string& code_verifier) {
    auto a = post_authenticate({{"client_id", client_id},
                                {"code", code},
                                {"code_verifier", code_verifier},
                                {"grant_type", "authorization_code"}},
                               sign_in_config().exchange_timeout);
    if (!ok_status(a.status)) throw status_error("WorkOS authenticate failed (", a);
    return read_answer(a.body);
}

session::Session workos_authenticate(const std::string& client_id, session::SessionStore& store,
                                     const session::Session& current) {
    const auto& config = sign_in_config();
    auto log = log::get("halvo_lib::auth");
    std::optional<session::Session> fresh;
    for (int attempt = 0;; ++attempt) {
        std::optional<Error> failure;
        try {
            auto a = post_authenticate({{"client_id", client_id},
                                        {"grant_type", "refresh_token"},
                                        {"refresh_token", current.refresh_token}},
                                       config.refresh_timeout);
            if (ok_status(a.status)) {
                fresh = read_answer(a.body);
            } else {
                auto wait = workos_retry_after(a.headers);
                auto err = status_error("WorkOS refresh failed (", a);
                if (a.status >= 400 && a.status <= 499 && a.status != 429 &&
                    a.body.find("invalid_grant") != std::string::npos)
                    throw RefreshError(RefreshError::Kind::dead, err);
                if (a.status == 429)
                    throw RefreshError(RefreshError::Kind::throttled, err,
                                       std::chrono::seconds(wait.value_or(60)));
                failure = err;
            }
        } catch (const RefreshError&) {
            throw;
        } catch (const Error& e) {
            failure = e;
        } catch (const std::exception& e) {
            failure = Error(e.what());
        }
        if (fresh) break;
        if (attempt >= 2) throw RefreshError(RefreshError::Kind::other, *failure);
        auto wait = config.retry_waits[attempt];
        log->warn(
            "auth: refresh attempt {} failed ({}); retrying in {} inside WorkOS's replay grace",
            attempt + 1, with_causes(*failure), attempt == 0 ? "1s" : "3s");
        rt::sleep_for(wait);
    }
    try {
        store.save(*fresh);
    } catch (const Error& e) {
        throw RefreshError(RefreshError::Kind::other, e);
    } catch (const std::exception& e) {
        throw RefreshError(RefreshError::Kind::other, Error(e.what()));
    }
    session_restored_event();
    return *fresh;
}

session::Session workos_org_authenticate(const std::string& client_id,
                                         const std::string& refresh_token,
                                         const std::string& org_id, session::SessionStore& store) {
    auto a = post_authenticate({{"client_id", client_id},
                                {"grant_type", "refresh_token"},
                                {"organization_id", org_id},
                                {"refresh_token", refresh_token}},
                               sign_in_config().exchange_timeout);
    if (!ok_status(a.status)) throw status_error("WorkOS org authentication failed (", a);
    auto s = read_answer(a.body);
    store.save(s);
    return s;
}

}  // namespace halvo::auth
