// The sign-in test world and the browser stand-in.
#include "auth_fixture.hpp"

#include <httplib.h>

#include <thread>

#include "auth/expiry.hpp"
#include "auth/services.hpp"
#include "auth/settings.hpp"
#include "cloud/request.hpp"
#include "live/live.hpp"
#include "shell/backend.hpp"
#include "shell/shell.hpp"

namespace halvo::test {

void AuthWorld::SetUp() {
    idp_ = std::make_unique<fakes::FakeIdentity>();
    cloud_ = std::make_unique<fakes::FakeCloud>();
    idp_->add_user(ada_);
    idp_->add_user(bob_);
    idp_->sign_in_as(ada_.id);
    idp_->expect_client_id("client_test");
    env_ = std::make_unique<ScopedEnv>();
    env_->set("HALVO_UNSAFE_ENV", "1");
    env_->set("HALVO_SESSION_STORE", "file:" + session_file().string());
    env_->set("WORKOS_API_URL", idp_->base_url());
    env_->set("WORKOS_CLIENT_ID", "client_test");
    env_->set("WORKOS_REDIRECT_URI", std::nullopt);
    env_->set("CLOUD_URL", cloud_->base_url());
    env_->set("XDG_DATA_HOME", (dir_.path() / "data").string());
    env_->set("KADDIS_SMOKE_BOOT", std::nullopt);
    auto& config = auth::sign_in_config();
    config.retry_waits[0] = std::chrono::milliseconds(10);
    config.retry_waits[1] = std::chrono::milliseconds(30);
    config.refresh_timeout = std::chrono::milliseconds(2000);
    session::clear_session_cache();
    auth::reset_expiry_state();
    live::reset_for_tests();

    // One application per process (its handle is set once); its events go to the running test.
    static std::mutex current_mu;
    static AuthWorld* current = nullptr;
    static bool built = [] {
        shell::Builder b;
        b.window({.label = "main"});
        auto app = b.build(shell::make_headless_backend());
        app.listen([](const std::string&, const std::string& event, const std::string& payload) {
            std::lock_guard lk(current_mu);
            if (!current) return;
            std::lock_guard lk2(current->mu_);
            current->events_.push_back({event, payload});
        });
        shell::set_global_app_handle(app);
        return true;
    }();
    (void)built;
    {
        std::lock_guard lk(current_mu);
        current = this;
    }
    detach_ = [] {
        std::lock_guard lk(current_mu);
        current = nullptr;
    };
    cloud_->on("POST", "/me", fakes::Answer::json(200, "{}"));
}

void AuthWorld::TearDown() {
    if (detach_) detach_();
    cloud_.reset();
    idp_.reset();
    env_.reset();
}

std::shared_ptr<session::CachedSessionStore> AuthWorld::store(
    std::optional<std::string> org) const {
    return session::session_store(org);
}

session::Session AuthWorld::session_of(const fakes::IssuedTokens& t) const {
    const auto& u = t.user_id == ada_.id ? ada_ : bob_;
    return session::Session{t.access_token, t.refresh_token,
                            session::WorkosUser{u.id, u.email, u.first_name, u.last_name}};
}

session::Session AuthWorld::seed(const std::string& user_id, std::optional<std::string> org,
                                 std::optional<std::chrono::seconds> ttl,
                                 std::optional<std::string> into_store_of) {
    auto s = session_of(idp_->mint(user_id, org, ttl));
    store(into_store_of)->save(s);
    return s;
}

std::vector<RecordedEvent> AuthWorld::events() const {
    std::lock_guard lk(mu_);
    return events_;
}

void AuthWorld::clear_events() {
    std::lock_guard lk(mu_);
    events_.clear();
}

int AuthWorld::event_count(const std::string& name) const {
    std::lock_guard lk(mu_);
    int n = 0;
    for (const auto& e : events_)
        if (e.event == name) ++n;
    return n;
}

std::optional<std::string> AuthWorld::wait_event(const std::string& name) const {
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard lk(mu_);
            for (const auto& e : events_)
                if (e.event == name) return e.payload;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

std::pair<int, std::string> http_get(int port, const std::string& target) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(5);
    c.set_read_timeout(10);
    auto res = c.Get(target.c_str());
    if (!res) return {0, ""};
    return {res->status, res->body};
}

std::pair<int, std::string> browse_sign_in(const std::string& authorize_url) {
    // http://127.0.0.1:<port>/user_management/authorize?...
    auto rest = authorize_url.substr(std::string("http://127.0.0.1:").size());
    auto slash = rest.find('/');
    int idp_port = std::stoi(rest.substr(0, slash));
    httplib::Client idp("127.0.0.1", idp_port);
    auto res = idp.Get(rest.substr(slash).c_str());
    if (!res || res->status != 302) return {0, ""};
    auto location = res->get_header_value("Location");
    auto loc = location.substr(std::string("http://127.0.0.1:").size());
    auto loc_slash = loc.find('/');
    return http_get(std::stoi(loc.substr(0, loc_slash)), loc.substr(loc_slash));
}

}  // namespace halvo::test
