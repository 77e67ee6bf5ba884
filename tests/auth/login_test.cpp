// The sign-in command end to end over real loopback HTTP: the test reads the authorisation URL
// from the "auth://url" event and answers as the browser at 127.0.0.1:4280.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <future>
#include <nlohmann/json.hpp>

#include "auth/login.hpp"
#include "auth/loopback.hpp"
#include "auth/org.hpp"
#include "auth/refresh.hpp"
#include "auth/settings.hpp"
#include "auth_fixture.hpp"
#include "cloud/call.hpp"
#include "cloud/session.hpp"
#include "paths/paths.hpp"

using namespace halvo;
using namespace halvo::auth;
using fakes::Answer;

namespace {

// Port 4280 is fixed: sign-in tests of every build on this machine take turns.
class PortLock {
  public:
    PortLock() {
        fd_ = ::open("/tmp/halvo-loopback-4280.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~PortLock() {
        if (fd_ >= 0) ::close(fd_);
    }

  private:
    int fd_ = -1;
};

class Login : public test::AuthWorld {
  protected:
    void SetUp() override {
        AuthWorld::SetUp();
        ops_ = default_login_ops(access_);
        ops_.open_url = [](const std::string&) { throw Error("no display to open a browser on"); };
        cloud_->on("POST", "/me/resolve-org", Answer::json(200, R"(["org_A"])"));
    }
    std::future<session::WorkosUser> start() {
        return std::async(std::launch::async, [this] { return login(ops_); });
    }
    std::string authorize_url() {
        auto payload = wait_event("auth://url");
        if (!payload) return "";
        return nlohmann::json::parse(*payload).get<std::string>();
    }
    static std::string failure_of(std::future<session::WorkosUser>& f) {
        try {
            f.get();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "<no failure>";
    }
    std::optional<std::string> pinned() const {
        auto text = platform_read(paths::active_org_path());
        return text;
    }
    static std::optional<std::string> platform_read(const std::filesystem::path& p) {
        if (!std::filesystem::exists(p)) return std::nullopt;
        return test::read_text(p);
    }

    PortLock lock_;
    LoginOps ops_;
};

}  // namespace

TEST_F(Login, SignsInScopesToTheOrganisationAndRefreshesOnExpiry) {
    idp_->set_access_ttl(std::chrono::seconds(0));  // every token issued now is already stale
    auto running = start();
    auto url = authorize_url();
    ASSERT_FALSE(url.empty()) << failure_of(running);
    EXPECT_NE(url.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A4280%2Fcallback"), std::string::npos);
    EXPECT_EQ(event_count("auth://open-failed"), 1);
    auto [status, page] = test::browse_sign_in(url);
    EXPECT_EQ(status, 200);
    EXPECT_NE(page.find("You're signed in"), std::string::npos);
    auto user = running.get();
    EXPECT_EQ(user.id, ada_.id);
    EXPECT_EQ(user.first_name, "Ada");

    // The code exchange carried the verifier (the fake checks it against the challenge).
    EXPECT_EQ(idp_->count("authorization_code"), 1);
    EXPECT_EQ(idp_->count("organization"), 1);
    auto unscoped = store()->load_fresh();
    ASSERT_TRUE(unscoped);
    EXPECT_EQ(session::token_org_id(unscoped->access_token), std::nullopt);
    auto scoped = store("org_A")->load_fresh();
    ASSERT_TRUE(scoped);
    EXPECT_EQ(session::token_org_id(scoped->access_token), "org_A");
    EXPECT_EQ(pinned(), "org_A");
    EXPECT_EQ(cloud::current_org_id(*access_), "org_A");
    // The profile went to the cloud with the scoped token.
    ASSERT_EQ(cloud_->count("POST", "/me"), 1u);
    for (const auto& r : cloud_->requests())
        if (r.target == "/me") {
            EXPECT_EQ(r.header("Authorization"), "Bearer " + scoped->access_token);
            EXPECT_EQ(nlohmann::json::parse(r.body)["name"], "Ada Lovelace");
        }
    // The session file is owner-only.
    auto perms =
        std::filesystem::status(session_file().parent_path() / "session.org_A.json").permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Expired: the next fresh token comes from one refresh of the organisation's session.
    idp_->set_access_ttl(std::chrono::seconds(3600));
    ASSERT_TRUE(token_is_stale(scoped->access_token));
    auto fresh = cloud::fresh_access_token(*access_);
    EXPECT_EQ(idp_->count("refresh_token"), 1);
    EXPECT_FALSE(token_is_stale(fresh));
    EXPECT_EQ(session::token_org_id(fresh), "org_A");
    EXPECT_EQ(store("org_A")->load_fresh()->access_token, fresh);

    // The cloud refuses the token renewed moments ago: it is not renewed again (a 401 for another
    // reason must not rotate the refresh token on every call); the resend carries it unchanged.
    cloud_->script("GET", "/things", fakes::FakeCloud::unauthorized_then(Answer::json(200, "[]")));
    EXPECT_EQ(cloud::detail::authorized_call_text(*access_, "GET", "/things", nullptr, {}), "[]");
    EXPECT_EQ(idp_->count("refresh_token"), 1);
    auto requests = cloud_->requests();
    EXPECT_EQ(requests.back().header("Authorization"), "Bearer " + fresh);
    EXPECT_EQ(store("org_A")->load()->access_token, fresh);
}

TEST_F(Login, ScopingFollowsTheTokenAndTheResolvedOrganisations) {
    struct Case {
        std::optional<std::string> token_org;
        Answer resolved;
        std::optional<std::string> pinned;
        int org_grants;
    };
    std::vector<Case> cases = {
        {"org_B", Answer::json(200, R"(["org_A","org_B"])"), "org_B", 0},
        {"org_B", Answer::json(200, R"(["org_A"])"), "org_A", 1},
        {"org_B", Answer::json(500, R"({"message":"down"})"), "org_B", 0},
        {std::nullopt, Answer::json(200, "[]"), std::nullopt, 0},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(paths::active_org_path());
        idp_->clear_log();
        idp_->sign_in_as(ada_.id, c.token_org);
        cloud_->on("POST", "/me/resolve-org", c.resolved);
        auto running = start();
        test::browse_sign_in(authorize_url());
        EXPECT_EQ(running.get().id, ada_.id);
        EXPECT_EQ(pinned(), c.pinned) << c.resolved.body;
        EXPECT_EQ(idp_->count("organization"), c.org_grants) << c.resolved.body;
        if (c.pinned) {
            EXPECT_EQ(session::token_org_id(store(c.pinned)->load_fresh()->access_token), c.pinned);
        }
        clear_events();
    }
}

TEST_F(Login, BadCallbacksAndRefusalsStoreNothing) {
    struct Case {
        std::string answer;  // what the browser sends back; "" plays the identity service's 400
        std::string failure;
    };
    std::vector<Case> cases = {
        {"/callback?code=A&state=forged", "invalid state (possible CSRF)"},
        {"/callback?code=A", "invalid state (possible CSRF)"},
        {"/callback?error=access_denied", "Google returned an error: access_denied"},
        {"",
         "WorkOS authenticate failed (400 Bad Request): {\"error\":\"invalid_grant\","
         "\"error_description\":\"The code is not valid.\"}"},
    };
    for (const auto& c : cases) {
        auto running = start();
        auto url = authorize_url();
        if (c.answer.empty()) {
            auto state = url.substr(url.rfind("state=") + 6);
            // A code bound to another challenge: the S256 check refuses it.
            auto code = idp_->issue_code(ada_.id, "not-the-challenge");
            test::http_get(kLoopbackPort, "/callback?code=" + code + "&state=" + state);
        } else {
            test::http_get(kLoopbackPort, c.answer);
        }
        EXPECT_EQ(failure_of(running), c.failure);
        EXPECT_EQ(store()->load_fresh(), std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(session_file()));
        EXPECT_EQ(event_count("session://restored"), 0);
        clear_events();
    }
}

TEST_F(Login, APortAlreadyTakenFailsAtOnceWithoutEvents) {
    auto holder = LoopbackListener::bind(kLoopbackPort);
    auto running = start();
    EXPECT_EQ(failure_of(running),
              "failed to bring up the loopback at 127.0.0.1:4280: Address already in use");
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(store()->load_fresh(), std::nullopt);
}

TEST_F(Login, ARedirectOverrideIsSentButTheListenerStaysOn4280) {
    test::ScopedEnv env{{"WORKOS_REDIRECT_URI", "http://127.0.0.1:5000/callback"}};
    auto running = start();
    auto url = authorize_url();
    EXPECT_NE(url.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2Fcallback"), std::string::npos);
    // A second sign-in while this one waits cannot bind the port.
    EXPECT_EQ(failure_of(*std::make_unique<std::future<session::WorkosUser>>(start())),
              "failed to bring up the loopback at 127.0.0.1:4280: Address already in use");
    test::http_get(kLoopbackPort, "/callback?error=access_denied");
    EXPECT_EQ(failure_of(running), "Google returned an error: access_denied");
}
