// The fake identity service on cpp-httplib: codes bound to PKCE challenges, rotating refresh
// tokens, organisation membership, scripted failures and a log of authenticate calls.
#include "fakes/identity/fake_identity.hpp"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "core/hash.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"

namespace halvo::fakes {
namespace {

using json = nlohmann::json;
using sys = std::chrono::system_clock;

std::string s256(const std::string& verifier) {
    auto hex = hash::sha256_hex(verifier);
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return text::base64_encode(bytes, true, false);
}

std::string token_text(std::size_t n) {
    return random_text(n, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
}

json error_body(const std::string& error, const std::string& description) {
    return json{{"error", error}, {"error_description", description}};
}

}  // namespace

Answer invalid_grant_answer(int status) {
    return Answer::json(
        status, R"({"error":"invalid_grant","error_description":"Invalid refresh token."})");
}

Answer throttled_answer(std::optional<std::string> retry_after) {
    auto a = Answer::json(429, R"({"message":"Too many requests"})");
    if (retry_after) a.header("Retry-After", *retry_after);
    return a;
}

struct FakeIdentity::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mu;
    std::condition_variable stopping_cv;
    bool stopping = false;

    std::map<std::string, IdentityUser> users;
    std::string signing_in_user;
    std::optional<std::string> signing_in_org;
    std::optional<std::string> deny_error;
    std::optional<std::string> client_id;
    std::chrono::seconds ttl{3600};
    std::chrono::milliseconds grace{0};

    struct Code {
        std::string user_id, challenge;
        std::optional<std::string> org;
    };
    std::map<std::string, Code> codes;
    struct Refresh {
        std::string user_id, sid;
        std::optional<std::string> org;
        std::optional<sys::time_point> spent_at;
        bool revoked = false;
    };
    std::map<std::string, Refresh> refresh_tokens;
    std::deque<Answer> scripted;
    std::vector<AuthenticateCall> log;

    IssuedTokens issue(const std::string& user_id, const std::optional<std::string>& org,
                       const std::string& sid, std::chrono::seconds life) {
        IssuedTokens t;
        auto exp =
            std::chrono::duration_cast<std::chrono::seconds>((sys::now() + life).time_since_epoch())
                .count();
        t.access_token = make_token(exp, org, sid, user_id);
        t.refresh_token = "rt_" + token_text(24);
        t.user_id = user_id;
        t.org_id = org;
        t.sid = sid;
        refresh_tokens[t.refresh_token] = Refresh{user_id, sid, org, std::nullopt, false};
        return t;
    }

    json answer_of(const IssuedTokens& t) {
        const auto& u = users.at(t.user_id);
        json user{{"object", "user"}, {"id", u.id}, {"email", u.email}, {"email_verified", true}};
        user["first_name"] = u.first_name ? json(*u.first_name) : json(nullptr);
        if (u.last_name) user["last_name"] = *u.last_name;
        json out{{"user", user},
                 {"access_token", t.access_token},
                 {"refresh_token", t.refresh_token},
                 {"authentication_method", "Password"}};
        if (t.org_id) out["organization_id"] = *t.org_id;
        return out;
    }

    void send(httplib::Response& res, int status, const json& body) {
        res.status = status;
        res.set_content(body.dump(), "application/json");
    }

    void authorize(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lk(mu);
        auto redirect = req.get_param_value("redirect_uri");
        auto state = req.get_param_value("state");
        std::string location = redirect + (redirect.find('?') == std::string::npos ? "?" : "&");
        if (deny_error) {
            location += "error=" + *deny_error + "&state=" + state;
        } else {
            auto code = "code_" + token_text(20);
            codes[code] =
                Code{signing_in_user, req.get_param_value("code_challenge"), signing_in_org};
            location += "code=" + code + "&state=" + state;
        }
        res.status = 302;
        res.set_header("Location", location);
    }

    void authenticate(const httplib::Request& req, httplib::Response& res) {
        std::optional<Answer> script;
        AuthenticateCall call;
        call.raw_body = req.body;
        call.content_type = req.get_header_value("Content-Type");
        auto body = json::parse(req.body, nullptr, false);
        if (body.is_object())
            for (auto& [k, v] : body.items())
                if (v.is_string()) call.body[k] = v.get<std::string>();
        call.grant_type = call.body["grant_type"];
        if (call.grant_type == "refresh_token" && call.body.count("organization_id"))
            call.grant_type = "organization";
        {
            std::lock_guard lk(mu);
            log.push_back(call);
            if (!scripted.empty()) {
                script = scripted.front();
                scripted.pop_front();
            }
        }
        if (script) return play(*script, res);
        std::lock_guard lk(mu);
        if (!body.is_object()) return send(res, 400, error_body("invalid_request", "not JSON"));
        if (client_id && call.body["client_id"] != *client_id)
            return send(res, 401, error_body("invalid_client", "Invalid client ID."));
        if (call.grant_type == "authorization_code") {
            auto it = codes.find(call.body["code"]);
            if (it == codes.end() || s256(call.body["code_verifier"]) != it->second.challenge) {
                if (it != codes.end()) codes.erase(it);
                return send(res, 400, error_body("invalid_grant", "The code is not valid."));
            }
            auto code = it->second;
            codes.erase(it);
            auto t = issue(code.user_id, code.org, "session_" + token_text(12), ttl);
            return send(res, 200, answer_of(t));
        }
        if (call.grant_type == "refresh_token" || call.grant_type == "organization") {
            auto it = refresh_tokens.find(call.body["refresh_token"]);
            bool usable = it != refresh_tokens.end() && !it->second.revoked &&
                          (!it->second.spent_at || sys::now() - *it->second.spent_at < grace);
            if (!usable)
                return send(res, 400, error_body("invalid_grant", "Invalid refresh token."));
            auto rec = it->second;
            auto org = rec.org;
            if (call.grant_type == "organization") {
                org = call.body["organization_id"];
                const auto& orgs = users.at(rec.user_id).orgs;
                if (std::find(orgs.begin(), orgs.end(), *org) == orgs.end())
                    return send(res, 403,
                                error_body("organization_membership_not_found",
                                           "The user is not a member of the organization."));
            }
            if (!it->second.spent_at) it->second.spent_at = sys::now();
            auto t = issue(rec.user_id, org, rec.sid, ttl);
            return send(res, 200, answer_of(t));
        }
        send(res, 400, error_body("unsupported_grant_type", "Unsupported grant type."));
    }

    void play(const Answer& a, httplib::Response& res) {
        if (a.delay.count() > 0) {
            std::unique_lock lk(mu);
            stopping_cv.wait_for(lk, a.delay, [&] { return stopping; });
        }
        res.status = a.status;
        for (const auto& [k, v] : a.headers) res.set_header(k, v);
        if (a.drop) {
            res.set_content_provider(std::max<std::size_t>(a.body.size(), 16), "application/json",
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        if (!a.body.empty() || !a.content_type.empty())
            res.set_content(a.body, a.content_type.c_str());
    }
};

FakeIdentity::FakeIdentity() : impl_(std::make_unique<Impl>()) {
    impl_->server.Get("/user_management/authorize",
                      [this](const httplib::Request& req, httplib::Response& res) {
                          impl_->authorize(req, res);
                      });
    impl_->server.Post("/user_management/authenticate",
                       [this](const httplib::Request& req, httplib::Response& res) {
                           impl_->authenticate(req, res);
                       });
    impl_->server.set_keep_alive_max_count(1);
    impl_->server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("fake identity: could not bind a loopback port");
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeIdentity::~FakeIdentity() {
    {
        std::lock_guard lk(impl_->mu);
        impl_->stopping = true;
    }
    impl_->stopping_cv.notify_all();
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeIdentity::base_url() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}

void FakeIdentity::add_user(IdentityUser user) {
    std::lock_guard lk(impl_->mu);
    auto id = user.id;
    impl_->users[id] = std::move(user);
    if (impl_->signing_in_user.empty()) impl_->signing_in_user = id;
}

void FakeIdentity::sign_in_as(const std::string& user_id, std::optional<std::string> org) {
    std::lock_guard lk(impl_->mu);
    impl_->signing_in_user = user_id;
    impl_->signing_in_org = std::move(org);
}

void FakeIdentity::deny_sign_in(std::optional<std::string> error) {
    std::lock_guard lk(impl_->mu);
    impl_->deny_error = std::move(error);
}

void FakeIdentity::expect_client_id(std::string client_id) {
    std::lock_guard lk(impl_->mu);
    impl_->client_id = std::move(client_id);
}

void FakeIdentity::set_access_ttl(std::chrono::seconds ttl) {
    std::lock_guard lk(impl_->mu);
    impl_->ttl = ttl;
}

void FakeIdentity::set_replay_grace(std::chrono::milliseconds grace) {
    std::lock_guard lk(impl_->mu);
    impl_->grace = grace;
}

std::string FakeIdentity::issue_code(const std::string& user_id, const std::string& challenge,
                                     std::optional<std::string> org) {
    std::lock_guard lk(impl_->mu);
    auto code = "code_" + token_text(20);
    impl_->codes[code] = Impl::Code{user_id, challenge, std::move(org)};
    return code;
}

IssuedTokens FakeIdentity::mint(const std::string& user_id, std::optional<std::string> org,
                                std::optional<std::chrono::seconds> ttl) {
    std::lock_guard lk(impl_->mu);
    return impl_->issue(user_id, org, "session_" + token_text(12), ttl.value_or(impl_->ttl));
}

void FakeIdentity::revoke(const std::string& refresh_token) {
    std::lock_guard lk(impl_->mu);
    impl_->refresh_tokens[refresh_token].revoked = true;
}

void FakeIdentity::script(std::vector<Answer> answers) {
    std::lock_guard lk(impl_->mu);
    for (auto& a : answers) impl_->scripted.push_back(std::move(a));
}

void FakeIdentity::clear_script() {
    std::lock_guard lk(impl_->mu);
    impl_->scripted.clear();
}

std::vector<AuthenticateCall> FakeIdentity::calls() const {
    std::lock_guard lk(impl_->mu);
    return impl_->log;
}

int FakeIdentity::count(const std::string& grant) const {
    std::lock_guard lk(impl_->mu);
    int n = 0;
    for (const auto& c : impl_->log)
        if (c.grant_type == grant) ++n;
    return n;
}

void FakeIdentity::clear_log() {
    std::lock_guard lk(impl_->mu);
    impl_->log.clear();
}

std::string FakeIdentity::make_token(long long exp, std::optional<std::string> org_id,
                                     const std::string& sid, const std::string& sub) {
    json claims{{"sub", sub}, {"sid", sid}, {"exp", exp}, {"jti", token_text(12)}};
    if (org_id) claims["org_id"] = *org_id;
    return text::base64_encode(R"({"alg":"RS256","typ":"JWT"})", true, false) + "." +
           text::base64_encode(claims.dump(), true, false) + ".unsigned";
}

}  // namespace halvo::fakes
