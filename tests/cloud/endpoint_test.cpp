// The base URL and its gate, the active-org pin, the organisation claim, the scope key and the two
// token operations.
#include <gtest/gtest.h>

#include "cloud/endpoint.hpp"
#include "cloud/session.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "fakes/cloud/fake_sessions.hpp"
#include "session/session.hpp"
#include "session/store.hpp"
#include "support/test_support.hpp"

namespace halvo::test {
namespace {

using test::make_jwt;

TEST(CloudEndpoint, BaseUrlFollowsTheGate) {
    struct Case {
        std::optional<std::string> gate;
        std::optional<std::string> url;
        std::string expected;
    };
    auto builtin = cloud::builtin_cloud_base_url();
    std::vector<Case> cases{
        {std::nullopt, "http://127.0.0.1:9", builtin},
        {"0", "http://127.0.0.1:9", "http://127.0.0.1:9"},
        {"   ", "http://127.0.0.1:9", builtin},
        {"1", "  http://127.0.0.1:9/  ", "http://127.0.0.1:9/"},
        {"1", "   ", builtin},
        {"1", std::nullopt, builtin},
    };
    for (const auto& c : cases) {
        ScopedEnv env{{"HALVO_UNSAFE_ENV", c.gate}, {"CLOUD_URL", c.url}};
        EXPECT_EQ(cloud::cloud_base_url(), c.expected)
            << c.gate.value_or("<unset>") << " " << c.url.value_or("<unset>");
    }
    EXPECT_TRUE(builtin.rfind("https://", 0) == 0);
    EXPECT_NE(builtin.back(), '/');
}

TEST(CloudEndpoint, ClientIdOverrideNeedsTheGate) {
    ScopedEnv env{{"HALVO_UNSAFE_ENV", std::nullopt}, {"WORKOS_CLIENT_ID", "client_OTHER"}};
    EXPECT_EQ(cloud::workos_client_id(), cloud::builtin_workos_client_id());
    env.set("HALVO_UNSAFE_ENV", "yes");
    EXPECT_EQ(cloud::workos_client_id(), "client_OTHER");
}

TEST(CloudEndpoint, TokenOrgClaim) {
    struct Case {
        std::string token;
        std::optional<std::string> org;
    };
    auto payload = [](const std::string& p) { return text::base64_encode(p, true, false); };
    std::vector<Case> cases{
        {make_jwt(R"({"org_id":"org_1","exp":1})"), "org_1"},
        {make_jwt(R"({"org_id":7})"), std::nullopt},
        {make_jwt(R"({"sub":"u"})"), std::nullopt},
        {"h." + payload(R"({"org_id":"org_2"})"), "org_2"},  // no third segment
        {"no-dots-at-all", std::nullopt},
        {"h." + text::base64_encode(R"({"org_id":"o"})", true, true) + ".s",
         std::nullopt},                              // padded
        {"h.eyJvcmdfaWQiOiJvIn0+.s", std::nullopt},  // "+"
        {"h.bm90IGpzb24.s", std::nullopt},           // not JSON
    };
    for (const auto& c : cases) EXPECT_EQ(session::token_org_id(c.token), c.org) << c.token;
}

class CloudSession : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("HALVO_UNSAFE_ENV", "1");
        env.set("HALVO_SESSION_STORE", "file:" + (dir / "dev.json").string());
        env.set("WORKOS_CLIENT_ID", std::nullopt);
    }
    void pin(const std::string& content) { write_text(dir / "dev.active-org", content); }

    TempDir dir{"halvo-cloud-session"};
    ScopedEnv env;
    std::shared_ptr<fakes::FakeSessions> sessions = std::make_shared<fakes::FakeSessions>();
};

TEST_F(CloudSession, ActiveOrgPinSelectsTheStore) {
    EXPECT_EQ(session::read_active_org(), std::nullopt);
    for (const auto* blank : {"", "\n", "  \t "}) {
        pin(blank);
        EXPECT_EQ(session::read_active_org(), std::nullopt);
    }
    pin("org_9\n");
    EXPECT_EQ(session::read_active_org(), "org_9");
    pin(std::string("org\xff"));
    EXPECT_EQ(session::read_active_org(), std::nullopt);

    sessions->store(std::nullopt, {make_jwt(R"({"org_id":"org_a"})"), "user_1"});
    sessions->store("org_9", {make_jwt(R"({"org_id":"org_b"})"), "user_1"});
    pin("org_9\n");
    // The id comes from the pinned session's token, not from the pin.
    EXPECT_EQ(cloud::current_org_id(*sessions), "org_b");
    EXPECT_EQ(cloud::current_scope_key(*sessions), "org:org_b");
    pin("");
    EXPECT_EQ(cloud::current_org_id(*sessions), "org_a");
    EXPECT_EQ(sessions->loaded_orgs().back(), std::nullopt);
    pin("org_10");
    EXPECT_EQ(cloud::current_org_id(*sessions), std::nullopt);  // nothing stored for that pin
    EXPECT_EQ(cloud::current_org_id_or_empty(*sessions), "");
    EXPECT_EQ(cloud::current_scope_key(*sessions), std::nullopt);
}

TEST_F(CloudSession, ScopeKeyFallsBackToTheUser) {
    sessions->store(std::nullopt, {make_jwt(R"({"sub":"u"})"), "user_7"});
    EXPECT_EQ(cloud::current_scope_key(*sessions), "user:user_7");
    sessions->fail_loads("store broken");
    EXPECT_EQ(cloud::current_scope_key(*sessions), std::nullopt);
    EXPECT_THROW(cloud::current_org_id(*sessions), Error);
    EXPECT_EQ(cloud::current_org_id_or_empty(*sessions), "");
}

TEST_F(CloudSession, AccessTokenAndFreshToken) {
    try {
        cloud::cloud_access_token(*sessions);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.display(), "auth: no session");
    }
    try {
        cloud::fresh_access_token(*sessions);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.display(), "auth: no session to refresh");
    }
    sessions->store(std::nullopt, {"expired-token", "u"});
    EXPECT_EQ(cloud::cloud_access_token(*sessions), "expired-token");  // never checked for expiry
    EXPECT_EQ(sessions->refreshes(), 1);                               // only the failed one above
    EXPECT_EQ(cloud::fresh_access_token(*sessions), "expired-token-refreshed");
    EXPECT_EQ(sessions->refresh_client_ids().back(), cloud::builtin_workos_client_id());
    env.set("WORKOS_CLIENT_ID", " client_DEV ");
    cloud::fresh_access_token(*sessions);
    EXPECT_EQ(sessions->refresh_client_ids().back(), "client_DEV");
    sessions->on_refresh([](const std::string&, const std::optional<std::string>&) -> std::string {
        throw Error("invalid_grant")
            .context("token exchange failed")
            .context("session expired; sign in again");
    });
    try {
        cloud::fresh_access_token(*sessions);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.display(), "auth: session expired; sign in again");
    }
    // Changing the pin between two calls reads the other organisation's session.
    sessions->store("org_2", {"org2-token", "u"});
    pin("org_2");
    EXPECT_EQ(cloud::cloud_access_token(*sessions), "org2-token");
}

TEST(CloudActiveOrg, FileStorePathsAndDataDirectory) {
    TempDir dir("halvo-cloud-org");
    ScopedEnv env{{"HALVO_UNSAFE_ENV", "1"},
                  {"HALVO_SESSION_STORE", "file:" + (dir / "noext").string()}};
    write_text(dir / "noext.active-org", "org_x");
    EXPECT_EQ(session::read_active_org(), "org_x");
    env.set("HALVO_SESSION_STORE", std::nullopt);
    env.set("XDG_DATA_HOME", (dir / "data").string());
    std::filesystem::create_directories(dir / "data" / "ai.halvo.desktop");
    write_text(dir / "data" / "ai.halvo.desktop" / "active-org", " org_y ");
    EXPECT_EQ(session::read_active_org(), "org_y");
}

TEST(CloudStoredSession, TheStoredAccessReadsTheStoresAndCannotRefresh) {
    TempDir dir("halvo-cloud-store");
    ScopedEnv env{{"HALVO_UNSAFE_ENV", "1"},
                  {"HALVO_SESSION_STORE", "file:" + (dir / "dev.json").string()}};
    cloud::StoredSessionAccess access;
    try {
        cloud::cloud_access_token(access);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.display(), "auth: no session");
    }
    session::session_store("org_5")->save(
        {make_jwt(R"({"org_id":"org_5"})"), "refresh", {"user_5", "a@b.c"}});
    write_text(dir / "dev.active-org", "org_5\n");
    EXPECT_EQ(cloud::cloud_access_token(access), make_jwt(R"({"org_id":"org_5"})"));
    EXPECT_EQ(cloud::current_org_id(access), "org_5");
    EXPECT_EQ(cloud::current_scope_key(access), "org:org_5");
    try {
        cloud::fresh_access_token(access);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.display(), "auth: session refresh is not available");
    }
}

}  // namespace
}  // namespace halvo::test
